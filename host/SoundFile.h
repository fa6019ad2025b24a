// Sound files through libsndfile: a frame source that reads one, and a sink that writes one in
// full or not at all.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "OutputFile.h"
#include "Render.h"

namespace vorpelix::host {

class SoundFileSource : public FrameSource {
public:
    // Null with the reason in `error` when the file is missing, unreadable or not audio.
    static std::unique_ptr<SoundFileSource> open(const std::string& path, std::string& error);
    ~SoundFileSource() override;

    int channels() const override;
    int sampleRate() const override;
    std::int64_t frames() const override;
    std::int64_t read(float* interleaved, std::int64_t count) override;
    std::string readError() const override { return failure; }
    // libsndfile's format code (major format and subtype) of the file.
    int format() const;

private:
    struct File;
    explicit SoundFileSource(std::unique_ptr<File> file);
    std::unique_ptr<File> file;
    std::string failure;
};

// Writes the output file through libsndfile: to a temporary file that commit() puts in the
// target's place (a sink destroyed without a commit leaves no partial file behind), or in place
// into a device, FIFO or terminal.
class SoundFileSink : public FrameSink {
public:
    // The format for output from a source of this format: the same major format, with 32-bit
    // float samples where that format holds them and the source's own sample type elsewhere.
    static int outputFormat(int sourceFormat);
    static int demoFormat();  // WAV with 32-bit float samples

    // Makes `format` hold `frames` frames of `channels` (negative frames: not known): a WAV file
    // whose audio would pass its 4 GiB becomes RF64, and one of unknown length RF64 that turns
    // back into WAV when it stays small (`downgrade`). False with the reason in `error` when the
    // format cannot hold that much.
    static bool fitLength(int& format, bool& downgrade, int channels, std::int64_t frames, const std::string& path,
                          std::string& error);

    // `frames` is the length the source gives, which a FIFO's header announces ahead.
    static std::unique_ptr<SoundFileSink> create(std::unique_ptr<OutputFile> output, int format, bool downgrade,
                                                 int channels, int sampleRate, std::int64_t frames,
                                                 std::string& error);
    ~SoundFileSink() override;

    bool write(const float* interleaved, std::int64_t count) override;
    std::string writeError() const override;
    // Finishes the file and puts it in the target's place; false with the reason in `error`.
    bool commit(std::string& error);

private:
    struct File;
    explicit SoundFileSink(std::unique_ptr<File> file);
    std::unique_ptr<File> file;
};

}  // namespace vorpelix::host
