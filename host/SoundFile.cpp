// Sound files through libsndfile.
#include "SoundFile.h"

#include <sndfile.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>

namespace vorpelix::host {

namespace fs = std::filesystem;

struct SoundFileSource::File {
    SNDFILE* handle = nullptr;
    SF_INFO info{};
    ~File() {
        if (handle)
            sf_close(handle);
    }
};

struct SoundFileSink::File {
    SNDFILE* handle = nullptr;
    ~File() { close(); }
    int close() {
        const int result = handle ? sf_close(handle) : 0;
        handle = nullptr;
        return result;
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
        failure = std::string("reading the input failed: ") + sf_strerror(file->handle);
    return got;
}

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

std::unique_ptr<SoundFileSink> SoundFileSink::create(const std::string& path, int format, int channels,
                                                     int sampleRate, std::string& error) {
    const std::string temporary = path + ".partial";
    SF_INFO info{};
    info.samplerate = sampleRate;
    info.channels = channels;
    info.format = format;
    auto file = std::make_unique<File>();
    file->handle = sf_open(temporary.c_str(), SFM_WRITE, &info);
    if (!file->handle) {
        error = "cannot write '" + path + "': " + sf_strerror(nullptr);
        return nullptr;
    }
    // Integer samples clip at full scale instead of wrapping around; no time-stamped PEAK chunk,
    // so the same render gives the same file.
    sf_command(file->handle, SFC_SET_CLIPPING, nullptr, SF_TRUE);
    sf_command(file->handle, SFC_SET_ADD_PEAK_CHUNK, nullptr, SF_FALSE);
    return std::unique_ptr<SoundFileSink>(new SoundFileSink(std::move(file), path, temporary));
}

SoundFileSink::SoundFileSink(std::unique_ptr<File> f, std::string t, std::string tmp)
    : file(std::move(f)), target(std::move(t)), temporary(std::move(tmp)) {}

SoundFileSink::~SoundFileSink() {
    if (file->handle) {
        file->close();
        std::error_code ec;
        fs::remove(temporary, ec);
    }
}

bool SoundFileSink::write(const float* interleaved, std::int64_t count) {
    return sf_writef_float(file->handle, interleaved, count) == count;
}

bool SoundFileSink::commit(std::string& error) {
    std::error_code ec;
    if (file->close() != 0) {
        error = "cannot finish writing '" + target + "'";
    } else {
        fs::rename(temporary, target, ec);
        if (!ec)
            return true;
        error = "cannot write '" + target + "': " + ec.message();
    }
    fs::remove(temporary, ec);
    return false;
}

}  // namespace vorpelix::host
