// Sound files through libsndfile: a frame source that reads one, and a sink that writes one in
// full or not at all.
#pragma once

#include <memory>
#include <string>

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

// Writes to a temporary file next to the target; commit() puts it in the target's place, and a
// sink destroyed without a commit removes it, so a failed render leaves no partial file behind.
class SoundFileSink : public FrameSink {
public:
    // The format for output from a source of this format: the same major format, with 32-bit
    // float samples where that format holds them and the source's own sample type elsewhere.
    static int outputFormat(int sourceFormat);
    static int demoFormat();  // WAV with 32-bit float samples

    static std::unique_ptr<SoundFileSink> create(const std::string& path, int format, int channels,
                                                 int sampleRate, std::string& error);
    ~SoundFileSink() override;

    bool write(const float* interleaved, std::int64_t count) override;
    // Closes the file and moves it to the target; false with the reason in `error`.
    bool commit(std::string& error);

private:
    struct File;
    SoundFileSink(std::unique_ptr<File> file, std::string target, std::string temporary);
    std::unique_ptr<File> file;
    std::string target;
    std::string temporary;
};

}  // namespace vorpelix::host
