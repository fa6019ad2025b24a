// Sound files through libsndfile.
#include "SoundFile.h"

#include <sndfile.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <vector>

#include <unistd.h>

namespace vorpelix::host {

namespace fs = std::filesystem;

struct SoundFileSource::File {
    SNDFILE* handle = nullptr;
    SF_INFO info{};
    std::string path;
    ~File() {
        if (handle)
            sf_close(handle);
    }
};

std::unique_ptr<SoundFileSource> SoundFileSource::open(const std::string& path, std::string& error) {
    std::error_code ec;
    if (!fs::exists(path, ec)) {
        error = "cannot read '" + path + "': no such file";
        return nullptr;
    }
    if (fs::is_directory(path, ec)) {
        error = "cannot read '" + path + "': it is a directory";
        return nullptr;
    }
    // libsndfile reports every failure to open as a format problem; ask the system first.
    if (std::FILE* probe = std::fopen(path.c_str(), "rb")) {
        std::fclose(probe);
    } else {
        error = "cannot read '" + path + "': " + std::strerror(errno);
        return nullptr;
    }
    auto file = std::make_unique<File>();
    file->path = path;
    file->handle = sf_open(path.c_str(), SFM_READ, &file->info);
    if (!file->handle) {
        error = "'" + path + "' is not an audio file that can be read (" + sf_strerror(nullptr) + ")";
        return nullptr;
    }
    return std::unique_ptr<SoundFileSource>(new SoundFileSource(std::move(file)));
}

SoundFileSource::SoundFileSource(std::unique_ptr<File> f) : file(std::move(f)) {}
SoundFileSource::~SoundFileSource() = default;

int SoundFileSource::channels() const { return file->info.channels; }
int SoundFileSource::sampleRate() const { return file->info.samplerate; }
std::int64_t SoundFileSource::frames() const { return file->info.frames; }
int SoundFileSource::format() const { return file->info.format; }

std::int64_t SoundFileSource::read(float* interleaved, std::int64_t count) {
    const sf_count_t got = sf_readf_float(file->handle, interleaved, count);
    if (got < count && sf_error(file->handle) != SF_ERR_NO_ERROR)
        failure = "cannot read '" + file->path + "': " + sf_strerror(file->handle);
    return got;
}

namespace {

// Bytes per sample of an uncompressed sample type; 0 for the compressed ones.
int bytesPerSample(int format) {
    switch (format & SF_FORMAT_SUBMASK) {
    case SF_FORMAT_PCM_S8:
    case SF_FORMAT_PCM_U8:
    case SF_FORMAT_ULAW:
    case SF_FORMAT_ALAW:
        return 1;
    case SF_FORMAT_PCM_16:
        return 2;
    case SF_FORMAT_PCM_24:
        return 3;
    case SF_FORMAT_PCM_32:
    case SF_FORMAT_FLOAT:
        return 4;
    case SF_FORMAT_DOUBLE:
        return 8;
    default:
        return 0;
    }
}

// Major formats with 64-bit sizes, or none to overflow.
bool holdsAnyLength(int format) {
    switch (format & SF_FORMAT_TYPEMASK) {
    case SF_FORMAT_RF64:
    case SF_FORMAT_W64:
    case SF_FORMAT_CAF:
    case SF_FORMAT_RAW:
    case SF_FORMAT_FLAC:
    case SF_FORMAT_OGG:
    case SF_FORMAT_MPEG:
        return true;
    default:
        return false;
    }
}

// Formats that libsndfile writes from start to end, with nothing rewritten that a reader needs.
bool streamsAsWritten(int format) {
    const int major = format & SF_FORMAT_TYPEMASK;
    return major == SF_FORMAT_FLAC || major == SF_FORMAT_OGG || major == SF_FORMAT_MPEG;
}

// The audio of a file with 32-bit sizes leaves this much room for the header and chunk sizes.
constexpr std::uint64_t kSmallFileAudio = 0xffffffffull - (1u << 20);

bool lengthKnown(std::int64_t frames) { return frames >= 0 && frames < SF_COUNT_MAX / 16; }

// libsndfile's file operations, on the output's descriptor. On a disk they go through as asked.
// Into a FIFO or terminal the bytes go out once and in order: libsndfile writes headers of
// other lengths while it is set up and the final one only at the end, so nothing goes out until
// the audio does, then first the header a dry run over the known length ends with; rewrites of
// what has gone are dropped. A dry run has no descriptor and keeps only the start of the file.
struct Stream {
    enum class Kind { disk, pipe, dryRun };
    Kind kind = Kind::disk;
    int fd = -1;
    sf_count_t position = 0;
    sf_count_t length = 0;
    int failure = 0;  // errno of the first failed operation

    std::vector<unsigned char> header;  // pipe: what goes first; dry run: the file's start
    sf_count_t headerLength = 0;
    bool holding = false;  // pipe: the audio has not started yet
    sf_count_t sent = 0;
    sf_count_t promised = -1;  // pipe: the length of the file whose header went first

    static constexpr std::size_t kHeaderRoom = 1 << 16;

    bool send(const unsigned char* bytes, sf_count_t count) {
        while (count > 0) {
            const ssize_t n = ::write(fd, bytes, static_cast<std::size_t>(count));
            if (n < 0 && errno == EINTR)
                continue;
            if (n <= 0) {
                failure = n < 0 ? errno : EIO;
                return false;
            }
            bytes += n;
            count -= n;
        }
        return true;
    }

    sf_count_t write(const void* data, sf_count_t count) {
        auto bytes = static_cast<const unsigned char*>(data);
        sf_count_t start = position;
        const sf_count_t end = position + count;
        switch (kind) {
        case Kind::disk:
            if (!send(bytes, count))
                return 0;
            break;
        case Kind::dryRun:
            if (start < static_cast<sf_count_t>(kHeaderRoom)) {
                const auto upTo = std::min<sf_count_t>(end, kHeaderRoom);
                if (header.size() < static_cast<std::size_t>(upTo))
                    header.resize(static_cast<std::size_t>(upTo));
                std::copy(bytes, bytes + (upTo - start), header.begin() + start);
            }
            break;
        case Kind::pipe: {
            const sf_count_t floor = sent == 0 ? headerLength : sent;
            if (!holding && end > floor) {
                if (start < floor) {
                    bytes += floor - start;
                    start = floor;
                }
                if (start != floor) {
                    failure = ESPIPE;
                    return 0;
                }
                if (sent == 0 && headerLength > 0 && !send(header.data(), headerLength))
                    return 0;
                if (!send(bytes, end - start))
                    return 0;
                sent = end;
            }
            break;
        }
        }
        position = end;
        length = std::max(length, end);
        return count;
    }

    sf_count_t seek(sf_count_t offset, int whence) {
        const sf_count_t to = whence == SEEK_SET ? offset : whence == SEEK_CUR ? position + offset : length + offset;
        if (kind == Kind::disk && ::lseek(fd, to, SEEK_SET) < 0) {
            failure = failure ? failure : errno;
            return -1;
        }
        position = to;
        return position;
    }

    static SF_VIRTUAL_IO& io() {
        static SF_VIRTUAL_IO table = {
            [](void* s) { return static_cast<Stream*>(s)->length; },
            [](sf_count_t offset, int whence, void* s) { return static_cast<Stream*>(s)->seek(offset, whence); },
            [](void*, sf_count_t, void*) -> sf_count_t { return 0; },
            [](const void* data, sf_count_t count, void* s) { return static_cast<Stream*>(s)->write(data, count); },
            [](void* s) { return static_cast<Stream*>(s)->position; },
        };
        return table;
    }
};

// Opens a libsndfile writer on the stream, set up as every output is.
SNDFILE* openWriter(Stream& stream, int format, bool downgrade, int channels, int sampleRate) {
    SF_INFO info{};
    info.samplerate = sampleRate;
    info.channels = channels;
    info.format = format;
    SNDFILE* handle = sf_open_virtual(&Stream::io(), SFM_WRITE, &info, &stream);
    if (!handle)
        return nullptr;
    // Integer samples clip at full scale instead of wrapping around; no time-stamped PEAK chunk,
    // so the same render gives the same file.
    sf_command(handle, SFC_SET_CLIPPING, nullptr, SF_TRUE);
    sf_command(handle, SFC_SET_ADD_PEAK_CHUNK, nullptr, SF_FALSE);
    if (downgrade)
        sf_command(handle, SFC_RF64_AUTO_DOWNGRADE, nullptr, SF_TRUE);
    return handle;
}

// The header libsndfile ends with for `frames` frames: what a FIFO must receive first.
bool dryRunHeader(Stream& pipe, int format, int channels, int sampleRate, std::int64_t frames) {
    Stream dry;
    dry.kind = Stream::Kind::dryRun;
    SNDFILE* handle = openWriter(dry, format, false, channels, sampleRate);
    if (!handle)
        return false;
    constexpr sf_count_t kChunk = 1 << 16;
    const std::vector<float> silence(static_cast<std::size_t>(kChunk * channels), 0.0f);
    for (std::int64_t left = frames; left > 0;) {
        const sf_count_t n = std::min<std::int64_t>(left, kChunk);
        if (sf_writef_float(handle, silence.data(), n) != n)
            break;
        left -= n;
    }
    if (sf_close(handle) != 0)
        return false;
    const auto audio = static_cast<sf_count_t>(frames) * channels * bytesPerSample(format);
    pipe.headerLength = dry.length - audio;
    if (pipe.headerLength < 0 || pipe.headerLength > static_cast<sf_count_t>(dry.header.size()))
        return false;
    pipe.header.assign(dry.header.begin(), dry.header.begin() + pipe.headerLength);
    pipe.promised = dry.length;
    pipe.holding = true;
    return true;
}

}  // namespace

struct SoundFileSink::File {
    std::unique_ptr<OutputFile> output;
    Stream stream;
    SNDFILE* handle = nullptr;
    ~File() {
        if (handle)
            sf_close(handle);
    }
    std::string failed(const char* libraryText) const {
        return "cannot write '" + output->target().given +
               "': " + (stream.failure ? std::strerror(stream.failure) : libraryText);
    }
};

int SoundFileSink::outputFormat(int sourceFormat) {
    const int major = sourceFormat & SF_FORMAT_TYPEMASK;
    SF_INFO probe{};
    probe.samplerate = 44100;
    probe.channels = 2;
    probe.format = major | SF_FORMAT_FLOAT;
    if (sf_format_check(&probe))
        return probe.format;
    return sourceFormat;
}

int SoundFileSink::demoFormat() { return SF_FORMAT_WAV | SF_FORMAT_FLOAT; }

bool SoundFileSink::fitLength(int& format, bool& downgrade, int channels, std::int64_t frames,
                              const std::string& path, std::string& error) {
    downgrade = false;
    const int major = format & SF_FORMAT_TYPEMASK;
    const bool wav = major == SF_FORMAT_WAV || major == SF_FORMAT_WAVEX;
    const std::uint64_t perFrame = static_cast<std::uint64_t>(channels) * static_cast<std::uint64_t>(bytesPerSample(format));
    if (!lengthKnown(frames) || perFrame == 0) {
        // RF64 holds any length and goes back to plain WAV when it stays small.
        if (wav) {
            format = SF_FORMAT_RF64 | (format & SF_FORMAT_SUBMASK);
            downgrade = true;
        }
        return true;
    }
    if (holdsAnyLength(format) || static_cast<std::uint64_t>(frames) <= kSmallFileAudio / perFrame)
        return true;
    if (wav) {
        format = SF_FORMAT_RF64 | (format & SF_FORMAT_SUBMASK);
        return true;
    }
    SF_FORMAT_INFO name{};
    name.format = major;
    sf_command(nullptr, SFC_GET_FORMAT_INFO, &name, sizeof name);
    error = "cannot write '" + path + "': " + std::to_string(frames) + " frames need " +
            std::to_string(static_cast<std::uint64_t>(frames) * perFrame) + " bytes of audio, more than " +
            (name.name ? name.name : "this format") + " can hold (4 GiB); convert the input to WAV, W64, CAF or FLAC";
    return false;
}

std::unique_ptr<SoundFileSink> SoundFileSink::create(std::unique_ptr<OutputFile> output, int format, bool downgrade,
                                                     int channels, int sampleRate, std::int64_t frames,
                                                     std::string& error) {
    auto file = std::make_unique<File>();
    file->output = std::move(output);
    file->stream.fd = file->output->fd();
    if (!file->output->seekable()) {
        file->stream.kind = Stream::Kind::pipe;
        if (!streamsAsWritten(format)) {
            if (downgrade || !lengthKnown(frames) || bytesPerSample(format) == 0 ||
                !dryRunHeader(file->stream, format, channels, sampleRate, frames)) {
                error = "cannot write '" + file->output->target().given +
                        "': this format cannot be streamed into a pipe or terminal unless its length is known";
                return nullptr;
            }
        }
    }
    file->handle = openWriter(file->stream, format, downgrade, channels, sampleRate);
    if (!file->handle) {
        error = file->failed(sf_strerror(nullptr));
        return nullptr;
    }
    return std::unique_ptr<SoundFileSink>(new SoundFileSink(std::move(file)));
}

SoundFileSink::SoundFileSink(std::unique_ptr<File> f) : file(std::move(f)) {}

SoundFileSink::~SoundFileSink() = default;

bool SoundFileSink::write(const float* interleaved, std::int64_t count) {
    file->stream.holding = false;
    return sf_writef_float(file->handle, interleaved, count) == count && sf_error(file->handle) == SF_ERR_NO_ERROR;
}

std::string SoundFileSink::writeError() const { return file->failed(sf_strerror(file->handle)); }

bool SoundFileSink::commit(std::string& error) {
    if (sf_error(file->handle) != SF_ERR_NO_ERROR) {
        error = writeError();
        return false;
    }
    const int closed = sf_close(file->handle);
    file->handle = nullptr;
    if (closed != 0 || file->stream.failure) {
        error = file->failed(sf_error_number(closed));
        return false;
    }
    // The header sent ahead gave the length the input promised.
    if (file->stream.promised >= 0 && file->stream.length != file->stream.promised) {
        error = "cannot write '" + file->output->target().given +
                "': the input ended before the length its header gives, which the output's header has already announced";
        return false;
    }
    return file->output->commit(error);
}

}  // namespace vorpelix::host
