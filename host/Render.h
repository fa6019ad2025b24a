// Running audio through a loaded effect block by block, and the built-in test signal.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "PluginHost.h"

namespace vorpelix::host {

// Frames as a sound file holds them: interleaved, one or two channels.
class FrameSource {
public:
    virtual ~FrameSource() = default;
    virtual int channels() const = 0;
    virtual int sampleRate() const = 0;
    virtual std::int64_t frames() const = 0;
    // Reads up to `count` frames; fewer only at the end or on a read error.
    virtual std::int64_t read(float* interleaved, std::int64_t count) = 0;
    // Empty unless a read failed.
    virtual std::string readError() const { return {}; }
};

class FrameSink {
public:
    virtual ~FrameSink() = default;
    // False when the frames could not all be written.
    virtual bool write(const float* interleaved, std::int64_t count) = 0;
    // Why the last write failed.
    virtual std::string writeError() const { return "writing the output failed"; }
};

// The start-up of a host that has just learnt the stream's rate: open, sample rate, block size,
// mains on, then mains off and on again so that the effect takes the new rate.
void startAtRate(PluginHost& host, float sampleRate, VstInt32 blockSize);

// Called after each block with the frames done so far.
using Progress = std::function<void(std::int64_t done)>;

// Processes the whole source through the started effect in blocks of `blockSize` frames (the
// last one shorter) and writes the result to the sink with the source's channel count: a mono
// source feeds both inputs and gets the left output back. Returns an empty string, or what
// went wrong.
std::string renderBlocks(PluginHost& host, FrameSource& source, FrameSink& sink, VstInt32 blockSize,
                         const Progress& progress = {});

// A few seconds of stereo that shows the effect: two decaying chords, each followed by digital
// silence long enough for the gate to close.
class DemoSignal : public FrameSource {
public:
    static constexpr int kRate = 44100;

    DemoSignal();
    int channels() const override { return 2; }
    int sampleRate() const override { return kRate; }
    std::int64_t frames() const override { return static_cast<std::int64_t>(samples.size() / 2); }
    std::int64_t read(float* interleaved, std::int64_t count) override;

private:
    std::vector<float> samples;  // interleaved
    std::int64_t position = 0;
};

}  // namespace vorpelix::host
