// Cost of the effect's processReplacing per stereo frame, called through the AEffect record of
// the built module as a host calls it, beside a plain copy of the same block as the floor.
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

#include "PluginHost.h"
#include "source/Parameters.h"

namespace {

using vorpelix::host::PluginHost;

// Enough audio that the branch predictor cannot learn it, small enough to stay in the L2 cache.
constexpr std::size_t kFrames = 16384;

struct Module {
    const char* name;
    const char* path;
};

constexpr Module kModules[] = {
    {"Vorpelix", VORPELIX_PLUGIN_PATH},
    {"Vorpelix_x64", VORPELIX_X64_PROFILE_PLUGIN_PATH},
};

struct Setting {
    const char* name;
    std::vector<std::pair<int, float>> parameters;  // applied over the program "Init"
    bool silentInput;
};

const std::vector<std::pair<int, float>> kLoFi = {
    {kParamSRate, 0.25f}, {kParamBits, 0.5f}, {kParamLinIntrp, 1.0f}, {kParamConstant, 0.0f}};

const Setting kSettings[] = {
    {"Init", {}, false},
    {"LoFi", kLoFi, false},
    // The lo-fi setting with a decision on every sample.
    {"LoFiHold0", {{kParamSRate, 0.0f}, {kParamBits, 0.5f}, {kParamLinIntrp, 1.0f}, {kParamConstant, 0.0f}}, false},
    // "Init" has the gate on: silent input is muted from the first sample.
    {"MutedGate", {}, true},
};

// Two channels of a sine and noise at -6 dBFS peak, or digital silence.
struct Buffers {
    explicit Buffers(bool silent) : inL(kFrames), inR(kFrames), outL(kFrames), outR(kFrames) {
        if (silent)
            return;
        std::mt19937 noise(1);
        std::uniform_real_distribution<float> spread(-0.125f, 0.125f);
        for (std::size_t i = 0; i < kFrames; ++i) {
            const float t = static_cast<float>(i);
            inL[i] = 0.375f * std::sin(t * 0.0627f) + spread(noise);
            inR[i] = 0.375f * std::sin(t * 0.0411f) + spread(noise);
        }
    }
    std::vector<float> inL, inR, outL, outR;
};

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

void processBench(benchmark::State& state, const Module& module, const Setting& setting) {
    PluginHost host;
    if (!quietLoad(host, module.path)) {
        state.SkipWithError(host.error().c_str());
        return;
    }
    host.start(44100.0f, static_cast<VstInt32>(state.range(0)));
    for (const auto& [index, value] : setting.parameters)
        host.setParameter(index, value);
    Buffers buffers(setting.silentInput);
    AEffect* effect = host.effect();
    walk(state, buffers, [effect](float** in, float** out, VstInt32 frames) {
        effect->processReplacing(effect, in, out, frames);
    });
}

void copyBench(benchmark::State& state) {
    Buffers buffers(false);
    walk(state, buffers, [](float** in, float** out, VstInt32 frames) {
        const std::size_t bytes = static_cast<std::size_t>(frames) * sizeof(float);
        std::memcpy(out[0], in[0], bytes);
        std::memcpy(out[1], in[1], bytes);
    });
}

void blockSizes(benchmark::internal::Benchmark* b) { b->Arg(32)->Arg(512)->Arg(4096); }

}  // namespace

int main(int argc, char** argv) {
    for (const Module& module : kModules)
        for (const Setting& setting : kSettings)
            benchmark::RegisterBenchmark((std::string("Process/") + module.name + "/" + setting.name).c_str(),
                                         processBench, module, setting)
                ->Apply(blockSizes);
    benchmark::RegisterBenchmark("Copy", copyBench)->Apply(blockSizes);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
