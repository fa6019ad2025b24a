// Parameter changes, mains off and on and host queries from other threads while audio runs.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/mman.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <bit>
#include <chrono>
#include <cmath>
#include <random>
#include <set>
#include <thread>
#include <vector>

#include "Plugins.h"
#include "source/Parameters.h"

namespace vorpelix::test {
namespace {

class Threads : public testing::TestWithParam<Profile> {};

TEST_P(Threads, ChangesWhileTheAudioThreadProcesses) {
    auto host = loadStarted(GetParam());
    ASSERT_TRUE(host);
    std::atomic<bool> stop{false};
    std::thread audio([&] {
        std::vector<float> inL(256), inR(256), outL(256), outR(256);
        for (std::size_t i = 0; i < inL.size(); ++i)
            inL[i] = inR[i] = (i % 64) < 32 ? 0.25f : 0.0f;
        float* ins[2] = {inL.data(), inR.data()};
        float* outs[2] = {outL.data(), outR.data()};
        while (!stop.load())
            host->processReplacing(ins, outs, 256);
    });
    std::thread queries([&] {
        while (!stop.load())
            for (VstInt32 i = 0; i < 8; ++i) {
                host->getParameter(i);
                host->parameterDisplay(i);
            }
    });
    const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(1500);
    unsigned k = 0;
    while (std::chrono::steady_clock::now() < end) {
        host->setParameter(static_cast<VstInt32>(k % 8), static_cast<float>(k % 17) / 16.0f);
        if (k % 97 == 0) {
            host->dispatch(effMainsChanged, 0, 0);
            host->dispatch(effMainsChanged, 0, 1);
        }
        if (k % 501 == 0)
            host->dispatch(effSetProgram, 0, 0);
        ++k;
    }
    stop.store(true);
    audio.join();
    queries.join();
    EXPECT_GT(k, 0u);
}

// Blocks of a signal that never repeats within a block, for an audio thread to walk through.
std::vector<float> noise(std::size_t n, float peak, unsigned seed) {
    std::mt19937 random(seed);
    std::uniform_real_distribution<float> value(-peak, peak);
    std::vector<float> x(n);
    for (float& v : x)
        v = value(random);
    return x;
}

float peakOf(const std::vector<float>& x) {
    float peak = 0.0f;
    for (float v : x)
        peak = std::max(peak, std::fabs(v));
    return peak;
}

// An accumulator stays within a step of the input's peak, and the interpolation only mixes two
// accumulator values: a hold length seen with another setting's slope leaps far beyond.
TEST_P(Threads, SampleRateMovedWhileAudioRunsNeverLeapsBeyondTheInput) {
    auto host = loadStarted(GetParam());
    ASSERT_TRUE(host);
    host->setParameter(kParamLinIntrp, 1.0f);
    host->setParameter(kParamGate, 0.0f);
    const float step = 0.0625f;  // "bits" 0.25
    const auto inL = noise(1 << 16, 0.5f, 1);
    const auto inR = noise(1 << 16, 0.5f, 2);
    const float bound = (std::max(peakOf(inL), peakOf(inR)) + step) * 1.000001f;

    std::atomic<bool> stop{false};
    std::thread writer([&] {
        for (unsigned k = 0; !stop.load(); ++k) {
            host->setParameter(kParamSRate, k % 2 ? 1.0f : 0.0f);
            std::this_thread::sleep_for(std::chrono::microseconds(50));
        }
    });
    std::vector<float> outL(256), outR(256);
    float worst = 0.0f;
    long blocks = 0;
    const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(1000);
    for (std::size_t at = 0; std::chrono::steady_clock::now() < end; at = (at + 256) % inL.size(), ++blocks) {
        float* ins[2] = {const_cast<float*>(inL.data()) + at, const_cast<float*>(inR.data()) + at};
        float* outs[2] = {outL.data(), outR.data()};
        host->processReplacing(ins, outs, 256);
        worst = std::max({worst, peakOf(outL), peakOf(outR)});
    }
    stop.store(true);
    writer.join();
    EXPECT_LE(worst, bound) << "over " << blocks << " blocks";
}

// Two threads set the same parameters at once; what is left is one writer's value of each, with
// what the effect derives from it.
TEST_P(Threads, RacingWritersLeaveOneWritersSettingWhole) {
    auto host = loadStarted(GetParam());
    ASSERT_TRUE(host);
    host->setParameter(kParamGate, 0.0f);
    struct Writer {
        float sRate;
        float bits;
        float constant;
    };
    const Writer writers[2] = {{0.0f, 0.25f, 1.0f}, {1.0f, 0.5f, 0.0f}};
    std::vector<float> one(200, 1.0f), outL(200), outR(200);
    for (int round = 0; round < 200; ++round) {
        SCOPED_TRACE(round);
        std::atomic<int> ready{0};
        auto write = [&](const Writer& w) {
            ready.fetch_add(1);
            while (ready.load() < 2) {
            }
            host->setParameter(kParamSRate, w.sRate);
            host->setParameter(kParamConstant, w.constant);
            host->setParameter(kParamBits, w.bits);
        };
        std::thread a(write, writers[0]);
        std::thread b(write, writers[1]);
        a.join();
        b.join();

        const float sRate = host->getParameter(kParamSRate);
        EXPECT_EQ(host->parameterDisplay(kParamSRate), sRate == 0.0f ? "44100" : "1002");
        // From cleared accumulators, input 1.0 climbs a step per decision: the smallest output
        // above zero is the step, and with interpolation no output passes the input and a step.
        const float step = host->getParameter(kParamBits) == 0.25f ? 0.0625f : 0.00390625f;
        host->dispatch(effMainsChanged, 0, 0);
        host->dispatch(effMainsChanged, 0, 1);
        for (float interpolate : {0.0f, 1.0f}) {
            host->setParameter(kParamLinIntrp, interpolate);
            float* ins[2] = {one.data(), one.data()};
            float* outs[2] = {outL.data(), outR.data()};
            host->processReplacing(ins, outs, 200);
            float smallest = 2.0f;
            for (float v : outL)
                if (v > 0.0f)
                    smallest = std::min(smallest, v);
            if (interpolate == 0.0f) {
                EXPECT_EQ(smallest, step);
            }
            EXPECT_LE(peakOf(outL), 1.0f + step);
        }
    }
}

// A long call of a steady input, with a request made by another thread while the call runs.
// Each case's output shows whether the request took effect during the call.
struct Request {
    const char* name;
    void (*setUp)(host::PluginHost&);
    float input;   // every sample
    float accent;  // every 30th sample
    void (*make)(host::PluginHost&);
    bool (*shown)(const std::vector<float>& out);
};

const float kSilentInput = 1e-40f;  // silent for the gate, and seen through the dry path

// Accumulators that have settled near 0.5 with tiny steps, so a clear shows as a drop. The input
// lies between two of their values, so they move at every decision.
const float kBetweenSteps = 0.5f + 0.00000762939453125f;
void settledNearHalf(host::PluginHost& host) {
    host.setParameter(kParamGate, 0.0f);
    host.setParameter(kParamBits, 1.0f);
    std::vector<float> in(40000, 0.5f), out(40000);
    float* ins[2] = {in.data(), in.data()};
    float* outs[2] = {out.data(), out.data()};
    host.processReplacing(ins, outs, 40000);
}
bool dropped(const std::vector<float>& out) {
    return std::any_of(out.begin(), out.end(), [](float v) { return v < 0.25f; });
}
// No steps (so the accumulators stay at 0), the dry path open and the gate on.
void gatedDryPath(host::PluginHost& host) {
    host.setParameter(kParamBits, 8.0f);
    host.setParameter(kParamDryThru, 1.0f);
    host.setParameter(kParamGate, 1.0f);
}
bool muted(const std::vector<float>& out) {
    return std::any_of(out.begin(), out.end(), [](float v) { return std::bit_cast<std::uint32_t>(v) == 0; });
}
bool processedAfterMute(const std::vector<float>& out) {
    const auto firstMuted = std::find(out.begin(), out.end(), 0.0f);
    return std::any_of(firstMuted, out.end(), [](float v) { return v != 0.0f; });
}

const Request kRequests[] = {
    {"bits", settledNearHalf, kBetweenSteps, kBetweenSteps,
     [](host::PluginHost& h) { h.setParameter(kParamBits, 1.0f); }, dropped},
    {"suspend", settledNearHalf, kBetweenSteps, kBetweenSteps,
     [](host::PluginHost& h) { h.dispatch(effMainsChanged, 0, 0); }, dropped},
    // Silent input with a loud sample every 30 keeps the count below 41; resume's 1000 mutes.
    {"resume", gatedDryPath, kSilentInput, 0.5f, [](host::PluginHost& h) { h.dispatch(effMainsChanged, 0, 1); }, muted},
    // Silent input is muted; "Gate" off brings the count to 0, so samples are processed again.
    {"Gate off", gatedDryPath, kSilentInput, kSilentInput,
     [](host::PluginHost& h) { h.setParameter(kParamGate, 0.0f); }, processedAfterMute},
};

TEST_P(Threads, RequestsDuringALongCallTakeEffectInIt) {
    for (const Request& request : kRequests) {
        // Long enough that the request comes while the call runs; longer after a call that
        // ended first (a loaded machine may oversleep).
        std::size_t n = 600'000;
        SCOPED_TRACE(request.name);
        int shownCount = 0;
        int inTime = 0;
        for (int trial = 0; trial < 10; ++trial) {
            auto host = loadStarted(GetParam());
            ASSERT_TRUE(host);
            request.setUp(*host);
            std::vector<float> in(n, request.input), out(n, 9.0f);
            for (std::size_t i = 29; i < n; i += 30)
                in[i] = request.accent;
            std::atomic<bool> started{false};
            std::atomic<bool> made{false};
            std::thread other([&] {
                while (!started.load())
                    std::this_thread::yield();
                std::this_thread::sleep_for(std::chrono::microseconds(100));
                request.make(*host);
                made.store(true);
            });
            float* ins[2] = {in.data(), in.data()};
            float* outs[2] = {out.data(), out.data()};
            started.store(true);
            host->processReplacing(ins, outs, static_cast<VstInt32>(n));
            const bool madeInCall = made.load();
            other.join();
            if (!madeInCall) {
                n = std::min<std::size_t>(n * 2, 16'000'000);
                continue;
            }
            ++inTime;
            if (request.shown(out))
                ++shownCount;
        }
        EXPECT_EQ(shownCount, inTime);
        if (inTime == 0)
            ADD_FAILURE() << "no request came while a call ran";
    }
}

// A change made at a known frame in the middle of a call: the left input's second page cannot be
// read until the audio thread reaches it, and the fault handler, on the audio thread, makes the
// change and opens the page. An effect without the change is the reference: the outputs differ from
// its at most four frames after the one whose read made the change.
struct Change {
    const char* name;
    void (*setUp)(host::PluginHost&);
    float input;   // every frame
    float accent;  // every 30th frame, from frame 0
    void (*make)(host::PluginHost&);
};

host::PluginHost* faultHost = nullptr;
void (*faultChange)(host::PluginHost&) = nullptr;
char* guardedPage = nullptr;
std::size_t pageSize = 0;

void onFault(int, siginfo_t* info, void*) {
    char* address = static_cast<char*>(info->si_addr);
    if (guardedPage == nullptr || address < guardedPage || address >= guardedPage + pageSize) {
        signal(SIGSEGV, SIG_DFL);
        return;
    }
    faultChange(*faultHost);
    mprotect(guardedPage, pageSize, PROT_READ | PROT_WRITE);
    guardedPage = nullptr;
}

void settledMoving(host::PluginHost& host) {
    settledNearHalf(host);
    std::vector<float> in(64, kBetweenSteps), out(64);
    float* ins[2] = {in.data(), in.data()};
    float* outs[2] = {out.data(), out.data()};
    host.processReplacing(ins, outs, 64);
}

const Change kChanges[] = {
    {"bits", settledMoving, kBetweenSteps, kBetweenSteps,
     [](host::PluginHost& h) { h.setParameter(kParamBits, 1.0f); }},
    {"suspend", settledMoving, kBetweenSteps, kBetweenSteps,
     [](host::PluginHost& h) { h.dispatch(effMainsChanged, 0, 0); }},
    {"resume", gatedDryPath, kSilentInput, 0.5f, [](host::PluginHost& h) { h.dispatch(effMainsChanged, 0, 1); }},
    {"Gate off", gatedDryPath, kSilentInput, kSilentInput,
     [](host::PluginHost& h) { h.setParameter(kParamGate, 0.0f); }},
    {"s.rate", settledMoving, kBetweenSteps, kBetweenSteps,
     [](host::PluginHost& h) { h.setParameter(kParamSRate, 1.0f); }},
    {"Constant", settledMoving, kBetweenSteps, kBetweenSteps,
     [](host::PluginHost& h) { h.setParameter(kParamConstant, 0.0f); }},
    {"LinIntrp", settledMoving, kBetweenSteps, kBetweenSteps,
     [](host::PluginHost& h) { h.setParameter(kParamLinIntrp, 1.0f); }},
    {"Out Gain", settledMoving, kBetweenSteps, kBetweenSteps,
     [](host::PluginHost& h) { h.setParameter(kParamOutGain, 0.25f); }},
    {"Dry Thru", settledMoving, kBetweenSteps, kBetweenSteps,
     [](host::PluginHost& h) { h.setParameter(kParamDryThru, 0.5f); }},
};

TEST_P(Threads, ChangesMadeMidCallShowWithinFourFrames) {
    pageSize = static_cast<std::size_t>(sysconf(_SC_PAGESIZE));
    const std::size_t at = pageSize / sizeof(float);  // the first frame of the guarded page
    const std::size_t n = 2 * at;
    struct sigaction action = {};
    action.sa_sigaction = onFault;
    action.sa_flags = SA_SIGINFO;
    struct sigaction saved = {};
    ASSERT_EQ(sigaction(SIGSEGV, &action, &saved), 0);
    for (const Change& change : kChanges) {
        SCOPED_TRACE(change.name);
        auto changed = loadStarted(GetParam());
        auto reference = loadStarted(GetParam());
        ASSERT_TRUE(changed && reference);
        change.setUp(*changed);
        change.setUp(*reference);

        void* memory = mmap(nullptr, n * sizeof(float), PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
        ASSERT_NE(memory, MAP_FAILED);
        float* inL = static_cast<float*>(memory);
        std::vector<float> inR(n);
        for (std::size_t i = 0; i < n; ++i)
            inL[i] = inR[i] = i % 30 == 0 ? change.accent : change.input;
        std::vector<float> wantL(n), wantR(n), outL(n), outR(n);
        float* refIns[2] = {inL, inR.data()};
        float* refOuts[2] = {wantL.data(), wantR.data()};
        reference->processReplacing(refIns, refOuts, static_cast<VstInt32>(n));

        faultHost = changed.get();
        faultChange = change.make;
        guardedPage = reinterpret_cast<char*>(inL + at);
        ASSERT_EQ(mprotect(guardedPage, pageSize, PROT_NONE), 0);
        float* ins[2] = {inL, inR.data()};
        float* outs[2] = {outL.data(), outR.data()};
        changed->processReplacing(ins, outs, static_cast<VstInt32>(n));
        EXPECT_EQ(guardedPage, nullptr) << "the call never read the guarded page";
        munmap(memory, n * sizeof(float));

        std::size_t differs = 0;
        while (differs < n && outL[differs] == wantL[differs])
            ++differs;
        EXPECT_GE(differs, at);
        EXPECT_LE(differs, at + 4);
    }
    sigaction(SIGSEGV, &saved, nullptr);
}

VORPELIX_BOTH_PROFILES(Threads);

}  // namespace
}  // namespace vorpelix::test
