// Cost of the effect's processReplacing per stereo frame, called through the AEffect record of
// the built module as a host calls it, beside a plain copy of the same block as the floor.
//
// The input never repeats within what a branch predictor could learn: 2^18 distinct frames
// (about 6 seconds at 44.1 kHz, 2 MiB per direction), generated once and walked through block
// by block as a host walks through a stream, wrapping at the end. Two signals: noise over two
// sines, and a music-like one of decaying chords with a little noise and short rests between
// them. A setting is the program "Init" with a few parameters changed.
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <unistd.h>

#include <cmath>
#include <cstdio>
#include <cstring>
#include <random>
#include <string>
#include <utility>
#include <vector>

#include "Modules.h"
#include "PluginHost.h"
#include "source/Parameters.h"

namespace {

using vorpelix::host::PluginHost;

constexpr std::size_t kFrames = std::size_t{1} << 18;

enum class Signal { Noise, Music, Silence };

struct Setting {
    const char* name;
    std::vector<std::pair<int, float>> parameters;  // applied over the program "Init"
};

const Setting kSettings[] = {
    {"Init", {}},
    {"LoFi", {{kParamSRate, 0.25f}, {kParamBits, 0.5f}, {kParamLinIntrp, 1.0f}, {kParamConstant, 0.0f}}},
    // The lo-fi setting with a decision on every sample.
    {"LoFiHold0", {{kParamSRate, 0.0f}, {kParamBits, 0.5f}, {kParamLinIntrp, 1.0f}, {kParamConstant, 0.0f}}},
};

// Noise at -18 dBFS over two sines, -6 dBFS peak.
void noise(std::vector<float>& l, std::vector<float>& r) {
    std::mt19937 random(1);
    std::uniform_real_distribution<float> spread(-0.125f, 0.125f);
    for (std::size_t i = 0; i < kFrames; ++i) {
        const float t = static_cast<float>(i);
        l[i] = 0.375f * std::sin(t * 0.0627f) + spread(random);
        r[i] = 0.375f * std::sin(t * 0.0411f) + spread(random);
    }
}

// Chords of three to five partials every 0.4 s, each decaying over 0.3 s, then a rest of digital
// silence (the gate's work); a little noise on top while a chord sounds.
void music(std::vector<float>& l, std::vector<float>& r) {
    std::mt19937 random(2);
    std::uniform_real_distribution<float> pitch(110.0f, 880.0f);
    std::uniform_real_distribution<float> spread(-0.01f, 0.01f);
    std::uniform_int_distribution<int> partials(3, 5);
    constexpr std::size_t kChord = 17640;  // 0.4 s at 44.1 kHz
    constexpr std::size_t kSounding = 13230;
    constexpr float kTwoPi = 6.2831853f;
    for (std::size_t start = 0; start < kFrames; start += kChord) {
        float freq[5];
        const int n = partials(random);
        for (int p = 0; p < n; ++p)
            freq[p] = pitch(random) / 44100.0f;
        for (std::size_t i = start; i < std::min(start + kChord, kFrames); ++i) {
            const std::size_t k = i - start;
            if (k >= kSounding) {
                l[i] = r[i] = 0.0f;
                continue;
            }
            const float t = static_cast<float>(k);
            const float envelope = 0.6f * std::exp(-t / 4000.0f);
            float left = 0.0f;
            float right = 0.0f;
            for (int p = 0; p < n; ++p) {
                left += std::sin(kTwoPi * freq[p] * t) / static_cast<float>(n);
                right += std::sin(kTwoPi * freq[p] * 1.003f * t + 0.5f) / static_cast<float>(n);
            }
            l[i] = envelope * left + spread(random);
            r[i] = envelope * right + spread(random);
        }
    }
}

struct Buffers {
    explicit Buffers(Signal signal) : inL(kFrames), inR(kFrames), outL(kFrames), outR(kFrames) {
        if (signal == Signal::Noise)
            noise(inL, inR);
        else if (signal == Signal::Music)
            music(inL, inR);
    }
    std::vector<float> inL, inR, outL, outR;
};

// Generated once per signal; every case walks through the same frames.
Buffers& buffers(Signal signal) {
    static Buffers noiseBuffers(Signal::Noise);
    static Buffers musicBuffers(Signal::Music);
    static Buffers silentBuffers(Signal::Silence);
    return signal == Signal::Noise ? noiseBuffers : signal == Signal::Music ? musicBuffers : silentBuffers;
}

void countFrames(benchmark::State& state, std::int64_t block) {
    state.SetItemsProcessed(state.iterations() * block);
    state.counters["ns_per_frame"] =
        benchmark::Counter(static_cast<double>(block), benchmark::Counter::kIsIterationInvariantRate |
                                                           benchmark::Counter::kInvert);
}

// Walks through the buffers block by block, as a host walks through a stream.
template <typename Process>
void walk(benchmark::State& state, Buffers& b, Process process) {
    const auto block = static_cast<std::size_t>(state.range(0));
    std::size_t at = 0;
    for (auto _ : state) {
        float* inputs[2] = {b.inL.data() + at, b.inR.data() + at};
        float* outputs[2] = {b.outL.data() + at, b.outR.data() + at};
        process(inputs, outputs, static_cast<VstInt32>(block));
        benchmark::ClobberMemory();
        at += block;
        if (at + block > kFrames)
            at = 0;
    }
    countFrames(state, static_cast<std::int64_t>(block));
}

// Loads the module without its start-up banner in the report.
bool quietLoad(PluginHost& host, const char* path) {
    std::fflush(stderr);
    const int saved = dup(STDERR_FILENO);
    const int null = open("/dev/null", O_WRONLY);
    dup2(null, STDERR_FILENO);
    const bool loaded = host.load(path);
    std::fflush(stderr);
    dup2(saved, STDERR_FILENO);
    close(null);
    close(saved);
    return loaded;
}

void processBench(benchmark::State& state, const Module& module, const Setting& setting, Signal signal) {
    PluginHost host;
    if (!quietLoad(host, module.path)) {
        state.SkipWithError(host.error().c_str());
        return;
    }
    host.start(44100.0f, static_cast<VstInt32>(state.range(0)));
    for (const auto& [index, value] : setting.parameters)
        host.setParameter(index, value);
    AEffect* effect = host.effect();
    walk(state, buffers(signal), [effect](float** in, float** out, VstInt32 frames) {
        effect->processReplacing(effect, in, out, frames);
    });
}

void copyBench(benchmark::State& state) {
    walk(state, buffers(Signal::Noise), [](float** in, float** out, VstInt32 frames) {
        const std::size_t bytes = static_cast<std::size_t>(frames) * sizeof(float);
        std::memcpy(out[0], in[0], bytes);
        std::memcpy(out[1], in[1], bytes);
    });
}

void blockSizes(benchmark::internal::Benchmark* b) { b->Arg(32)->Arg(512)->Arg(4096); }

}  // namespace

int main(int argc, char** argv) {
    for (const Module& module : kModules) {
        for (const Setting& setting : kSettings)
            for (auto [signal, signalName] : {std::pair{Signal::Noise, "Noise"}, std::pair{Signal::Music, "Music"}})
                benchmark::RegisterBenchmark(
                    (std::string("Process/") + module.name + "/" + setting.name + "/" + signalName).c_str(),
                    processBench, module, setting, signal)
                    ->Apply(blockSizes);
        // "Init" has the gate on: silent input is muted from the first sample.
        benchmark::RegisterBenchmark((std::string("Process/") + module.name + "/MutedGate").c_str(), processBench,
                                     module, kSettings[0], Signal::Silence)
            ->Apply(blockSizes);
    }
    benchmark::RegisterBenchmark("Copy", copyBench)->Apply(blockSizes);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
