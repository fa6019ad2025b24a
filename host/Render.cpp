// Running audio through a loaded effect block by block, and the built-in test signal.
#include "Render.h"

#include <algorithm>
#include <cmath>
#include <numbers>

namespace vorpelix::host {

void startAtRate(PluginHost& host, float sampleRate, VstInt32 blockSize) {
    host.start(sampleRate, blockSize);
    // Only the mains messages are repeated here, because calling start() again would also send the
    // open request again. The effect is left switched on, ready for renderBlocks.
    host.stop();
    host.dispatch(effMainsChanged, 0, 1);
}

std::string renderBlocks(PluginHost& host, FrameSource& source, FrameSink& sink, VstInt32 blockSize,
                         const Progress& progress) {
    const int channels = source.channels();
    if (channels != 1 && channels != 2)
        return "only mono and stereo are supported, not " + std::to_string(channels) + " channels";
    if (blockSize < 1)
        return "the block size must be at least 1";

    const auto block = static_cast<std::size_t>(blockSize);
    // Every buffer has room for two channels even when the source is mono, since the effect is
    // handed two inputs and two outputs in either case.
    std::vector<float> interleaved(block * 2);
    std::vector<float> in(block * 2);
    std::vector<float> out(block * 2);
    float* inputs[2] = {in.data(), in.data() + block};
    float* outputs[2] = {out.data(), out.data() + block};

    std::int64_t done = 0;
    for (;;) {
        const std::int64_t got = source.read(interleaved.data(), blockSize);
        // Zero frames and a failed read both end the loop here; the readError() returned at the
        // end tells them apart.
        if (got <= 0)
            break;
        const auto n = static_cast<std::size_t>(got);
        for (std::size_t i = 0; i < n; ++i) {
            inputs[0][i] = interleaved[i * channels];
            // For mono the index is i * 1 + 1 - 1 = i, the same sample as the left input; for
            // stereo it is i * 2 + 1.
            inputs[1][i] = interleaved[i * channels + channels - 1];
        }
        host.processReplacing(inputs, outputs, static_cast<VstInt32>(got));
        // The input has already been copied out, so the interleaved buffer can be reused for the
        // result.
        for (std::size_t i = 0; i < n; ++i)
            for (int c = 0; c < channels; ++c)
                interleaved[i * channels + c] = outputs[c][i];
        if (!sink.write(interleaved.data(), got))
            return sink.writeError();
        done += got;
        if (progress)
            progress(done);
        // A short block is processed and written first, then ends the loop, because a source gives
        // fewer frames only at its end or on an error.
        if (got < blockSize)
            break;
    }
    return source.readError();
}

namespace {

// One note of a chord: a sine with a few weaker harmonics.
double voice(double hz, double t) {
    const double w = 2.0 * std::numbers::pi * hz * t;
    return std::sin(w) + 0.3 * std::sin(2.0 * w) + 0.12 * std::sin(3.0 * w);
}

// Struck and decaying, reaching exactly zero at `length` seconds.
double envelope(double t, double length) {
    // The exact zero matters: the caller compares with 0.0 to skip a chord that has not begun or
    // is over.
    if (t < 0.0 || t >= length)
        return 0.0;
    const double attack = std::min(1.0, t / 0.005);
    return attack * std::exp(-3.0 * t) * (1.0 - t / length);
}

}  // namespace

DemoSignal::DemoSignal() {
    struct Chord {
        double start, length;
        double left[3], right[3];
    };
    // A minor, then F major, voiced a little differently on each side; silence after each.
    constexpr Chord chords[] = {
        {0.0, 1.6, {220.00, 261.63, 329.63}, {110.00, 329.63, 440.00}},
        {2.2, 1.6, {174.61, 220.00, 261.63}, {87.31, 261.63, 349.23}},
    };
    constexpr double seconds = 4.4;
    // The chords never overlap (the first ends at 1.6 s, the second starts at 2.2 s), so at most
    // three voices sum on each side: 3 * 1.42 * level = 0.5.
    constexpr double level = 0.5 / 3.0 / 1.42;  // three voices of peak 1.42 stay under -6 dBFS
    const auto count = static_cast<std::size_t>(seconds * kRate);
    samples.assign(count * 2, 0.0f);
    for (std::size_t i = 0; i < count; ++i) {
        const double t = static_cast<double>(i) / kRate;
        double l = 0.0;
        double r = 0.0;
        for (const Chord& c : chords) {
            const double e = envelope(t - c.start, c.length);
            if (e == 0.0)
                continue;
            for (int v = 0; v < 3; ++v) {
                l += e * voice(c.left[v], t);
                r += e * voice(c.right[v], t);
            }
        }
        samples[i * 2] = static_cast<float>(l * level);
        samples[i * 2 + 1] = static_cast<float>(r * level);
    }
}

std::int64_t DemoSignal::read(float* interleaved, std::int64_t count) {
    // With blocks of 512, the 194040 frames give 378 full reads and a last one of 504; after that
    // the result is 0.
    const std::int64_t n = std::min(count, frames() - position);
    std::copy_n(samples.begin() + position * 2, n * 2, interleaved);
    position += n;
    return n;
}

}  // namespace vorpelix::host
