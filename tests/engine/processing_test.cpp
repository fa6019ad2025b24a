// The per-sample processing: gate, hold, one-step quantiser, interpolation, gains and dry path.
#include <gtest/gtest.h>

#include <atomic>
#include <bit>
#include <cmath>
#include <cstring>
#include <limits>
#include <random>
#include <thread>

#include "Plugins.h"
#include "Probe.h"

namespace vorpelix::test {
namespace {

// Feeds short known signals to the effect and checks output samples and stored state against
// values worked out by hand or against a second effect run another way. Cases on a Probe mostly
// describe their start in a Start record; apply() turns it into settings and then state, and run()
// processes one block. Cases on HostProcessing load whole plugins and mostly compare pairs that
// should agree, such as one block against many or shared against separate buffers. State carries
// over between calls, so a check of the counter or accumulators depends on the samples run before
// it.
const float kNaN = std::numeric_limits<float>::quiet_NaN();
const float kInf = std::numeric_limits<float>::infinity();
// Given as bits so that SilenceBound can test this exact float and its nearest neighbour toward
// zero.
const float kEpsilon = std::bit_cast<float>(0x33D6BF95u);

// A state to start from; everything not named is the plain pass-through of a fresh effect with
// the gate off and no interpolation.
struct Start {
    VstInt32 hold = 0;
    float step = 0.125f;
    bool constant = true;  // no dead band; off, half a step
    // The two gains here are factors, not parameter values; apply() converts them with
    // gainValueFor().
    float inGain = 1.0f;
    float outGain = 1.0f;
    float dry = 0.0f;
    bool gate = false;
    bool linIntrp = false;
    float accL = 0.0f;
    float accR = 0.0f;
    VstInt32 silenceCount = 0;
};

// The gain value whose factor is the given one; the cases use factors that have one.
float gainValueFor(float factor) {
    // Inverts factor = 4 x v x v: 4 gives 1, 1 gives 0.5 and 0.25 gives 0.25. The check below
    // fails for a factor that does not multiply back exactly, since the cases compare outputs
    // exactly.
    const float value = std::sqrt(factor) / 2.0f;
    EXPECT_EQ((value * value) * 4.0f, factor);
    return value;
}

void apply(Probe& p, const Start& s) {
    p.setHoldLength(s.hold);
    p.setStepSize(s.step);
    p.setParameter(kParamConstant, s.constant ? 1.0f : 0.0f);
    p.setParameter(kParamInGain, gainValueFor(s.inGain));
    p.setParameter(kParamOutGain, gainValueFor(s.outGain));
    p.setParameter(kParamDryThru, s.dry);
    p.setParameter(kParamGate, s.gate ? 1.0f : 0.0f);
    p.setParameter(kParamLinIntrp, s.linIntrp ? 1.0f : 0.0f);
    // Last, because turning the gate off clears the silence count and would wipe the one given
    // here.
    p.setProcessingState({.holdCounter = 0, .silenceCount = s.silenceCount, .accL = s.accL, .accR = s.accR});
}

std::vector<float> filled(std::size_t n, float v) { return std::vector<float>(n, v); }

// Tells 0.0 from -0.0, which == does not, and accepts two NaNs with equal bits.
bool sameBits(float a, float b) { return std::bit_cast<std::uint32_t>(a) == std::bit_cast<std::uint32_t>(b); }

TEST(Processing, NoFramesTouchesNothing) {
    for (VstInt32 frames : {0, -1, std::numeric_limits<VstInt32>::min()}) {
        Probe p;
        apply(p, {.hold = 3, .gate = true, .accL = 0.5f, .silenceCount = 7});
        // apply() starts the counter at 0; 2 is one short of the hold of 3, so a single processed
        // sample would trigger a decision and show up.
        p.setProcessingState({.holdCounter = 2, .silenceCount = 7, .accL = 0.5f});
        float in[4] = {1, 1, 1, 1};
        float out[4] = {9, 9, 9, 9};
        float* ins[2] = {in, in};
        float* outs[2] = {out, out};
        p.processReplacing(ins, outs, frames);
        EXPECT_EQ(out[0], 9.0f);
        EXPECT_EQ(p.holdCounter(), 2);
        EXPECT_EQ(p.silenceCount(), 7);
        EXPECT_EQ(p.accL(), 0.5f);
    }
}

TEST(Processing, HeldAndInterpolatedOutput) {
    // With a hold of 4 the decisions fall on samples 3, 7 and 11, each adding one step of 0.125.
    // Interpolation moves from the previous accumulator to the current one by a quarter of a step
    // per sample, so sample 4 is 0.03125 and the level 0.125 is reached at sample 7, one hold
    // late.
    const std::vector<float> held = {0, 0, 0, 0.125f, 0.125f, 0.125f, 0.125f, 0.25f, 0.25f, 0.25f, 0.25f, 0.375f};
    const std::vector<float> ramped = {0,        0,     0,        0,      0.03125f, 0.0625f,
                                       0.09375f, 0.125f, 0.15625f, 0.1875f, 0.21875f, 0.25f};
    for (bool interpolate : {false, true}) {
        Probe p;
        apply(p, {.hold = 4, .linIntrp = interpolate});
        ASSERT_EQ(p.slope(), 0.25f);
        auto out = p.run(filled(12, 1.0f), filled(12, 0.0f));
        EXPECT_EQ(out.left, interpolate ? ramped : held);
        EXPECT_EQ(out.right, filled(12, 0.0f));
    }
}

TEST(Processing, HoldOfOneOrLessDecidesEverySample) {
    for (VstInt32 hold : {0, 1, -5, std::numeric_limits<VstInt32>::min()}) {
        SCOPED_TRACE(hold);
        Probe p;
        apply(p, {.hold = hold, .linIntrp = true});
        std::vector<float> left;
        // One frame per call lets the counter be read after each sample. The first output is 0
        // although the accumulator has already stepped, because interpolation puts out the
        // previous value at the moment of a decision.
        for (int i = 0; i < 4; ++i) {
            left.push_back(p.run({1.0f}, {0.0f}).left[0]);
            EXPECT_EQ(p.holdCounter(), 0);
        }
        EXPECT_EQ(left, (std::vector<float>{0, 0.125f, 0.25f, 0.375f}));
    }
}

TEST(Processing, DeadBand) {
    struct Case {
        float left;
        float right;
        float accL;
        float accR;
    };
    // Half of step 0.25 is the threshold, and the distance must exceed it: 0.125 stays, 0.13 moves
    // a whole step. NaN compares false and moves nothing, while minus infinity moves one step like
    // other inputs far below.
    const Case cases[] = {
        {0.1f, -0.1f, 0.0f, 0.0f},     {0.125f, -0.125f, 0.0f, 0.0f}, {0.13f, -0.13f, 0.25f, -0.25f},
        {0.5f, 0.124f, 0.25f, 0.0f},   {kNaN, -kInf, 0.0f, -0.25f},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.left << " " << c.right);
        Probe p;
        apply(p, {.step = 0.25f, .constant = false});
        ASSERT_EQ(p.threshold(), 0.125f);
        p.run({c.left}, {c.right});
        EXPECT_EQ(p.accL(), c.accL);
        EXPECT_EQ(p.accR(), c.accR);
    }
}

TEST(Processing, ConstantMovesUnlessExactlyEqual) {
    Probe p;
    apply(p, {.step = 0.25f, .accL = 0.5f, .accR = 0.5f});
    // With threshold 0 the smallest difference moves a full step: right goes from 0.5 to 0.75, and
    // left stays since it is equal.
    p.run({0.5f}, {0.5000001f});
    EXPECT_EQ(p.accL(), 0.5f);
    EXPECT_EQ(p.accR(), 0.75f);
    p.run({0.4999999f}, {0.75f});
    EXPECT_EQ(p.accL(), 0.25f);
    EXPECT_EQ(p.accR(), 0.75f);
}

TEST(Processing, GainsAndDryPath) {
    Probe p;
    apply(p, {.step = 0.5f, .inGain = 4.0f, .outGain = 0.25f, .dry = 0.5f});
    // 0.2 x 4 = 0.8 lies above the accumulator, which steps to 0.5; out = 0.2 x 0.5 + 0.25 x 0.5
    auto out = p.run({0.2f}, {-0.3f});
    EXPECT_EQ(out.left[0], (0.2f * 0.5f) + (0.25f * 0.5f));
    EXPECT_EQ(out.right[0], (-0.3f * 0.5f) + (0.25f * -0.5f));
}

TEST(Processing, SilenceBound) {
    struct Case {
        float x;
        bool silent;
    };
    // A sample is silent when its magnitude is below the bound; the bound itself, NaN and the
    // infinities are not.
    const Case cases[] = {
        {kEpsilon, false}, {-kEpsilon, false}, {std::nextafter(kEpsilon, 0.0f), true},
        {-std::nextafter(kEpsilon, 0.0f), true}, {0.0f, true}, {-0.0f, true},
        {std::numeric_limits<float>::denorm_min(), true}, {kNaN, false}, {kInf, false}, {-kInf, false},
    };
    for (const Case& c : cases) {
        for (int channel = 0; channel < 2; ++channel) {
            SCOPED_TRACE(testing::Message() << c.x << " on channel " << channel);
            Probe p;
            apply(p, {.gate = true, .silenceCount = 5});
            // One channel stays at zero, so a reset to 0 shows that sound on either side alone
            // ends the silence.
            channel == 0 ? p.run({c.x}, {0.0f}) : p.run({0.0f}, {c.x});
            EXPECT_EQ(p.silenceCount(), c.silent ? 6 : 0);
        }
    }
}

TEST(Processing, GateRun) {
    Probe p;
    apply(p, {.hold = 1, .step = 0.0625f, .gate = true, .accL = 0.5f, .accR = -0.5f});
    auto out = p.run(filled(45, 0.0f), filled(45, 0.0f));
    for (int i = 0; i < 40; ++i) {
        // The level drops by 0.0625 per sample from 0.5: sample 0 gives 0.4375 and sample 7
        // reaches 0, where it stays as input and accumulator are equal.
        const float expected = std::max(0.5f - 0.0625f * static_cast<float>(i + 1), 0.0f);
        EXPECT_EQ(out.left[i], expected) << i;
        EXPECT_EQ(out.right[i], -expected) << i;
    }
    for (int i = 40; i < 45; ++i) {
        EXPECT_TRUE(sameBits(out.left[i], 0.0f)) << i;
        EXPECT_TRUE(sameBits(out.right[i], 0.0f)) << i;
    }
    EXPECT_EQ(p.silenceCount(), 45);
    EXPECT_EQ(p.holdCounter(), 0);
}

// The 40th silent sample is still processed; the 41st is the first muted one, and muted samples
// leave the hold where it was.
TEST(Processing, MutedSamplesDoNotAdvanceTheHold) {
    Probe p;
    apply(p, {.hold = 3, .step = 0.0625f, .dry = 1.0f, .gate = true, .accL = 0.5f});
    auto out = p.run(filled(42, 0.0f), filled(42, 0.0f));
    EXPECT_EQ(out.left[39], p.accL());
    EXPECT_TRUE(sameBits(out.left[40], 0.0f));
    EXPECT_TRUE(sameBits(out.left[41], 0.0f));
    const VstInt32 counter = p.holdCounter();
    // Forty processed samples make 13 full holds and leave 1.
    EXPECT_EQ(counter, 40 % 3);
    p.run(filled(10, 0.0f), filled(10, 0.0f));
    EXPECT_EQ(p.holdCounter(), counter);
}

TEST(Processing, ResumeMutesSilenceAtOnceAndMutedOutputIsPositiveZero) {
    Probe p;
    apply(p, {.dry = 1.0f, .gate = true, .accL = 0.5f, .accR = 0.5f});
    p.resume();
    auto out = p.run(filled(3, -0.0f), filled(3, -0.0f));
    for (int i = 0; i < 3; ++i) {
        EXPECT_TRUE(sameBits(out.left[i], 0.0f));
        EXPECT_TRUE(sameBits(out.right[i], 0.0f));
    }
    EXPECT_EQ(p.silenceCount(), 1000);
}

TEST(Processing, OneLoudSampleReopensTheGateFor40Samples) {
    Probe p;
    apply(p, {.outGain = 1.0f, .gate = true, .accL = 0.5f, .accR = 0.5f, .silenceCount = 1000});
    p.setStepSize(0.0f);  // keep the accumulators at 0.5 so processed samples read 0.5
    std::vector<float> in = filled(60, 0.0f);
    in[5] = 0.25f;
    auto out = p.run(in, filled(60, 0.0f));
    for (int i = 0; i < 60; ++i) {
        // The loud sample 5 and the 40 silent ones after it are processed, 41 in total, and sample
        // 46 is muted again. The loud sample is on the left, yet the right is checked: both
        // channels share the gate.
        const bool processed = i >= 5 && i <= 45;
        EXPECT_EQ(out.right[i], processed ? 0.5f : 0.0f) << i;
    }
    EXPECT_EQ(p.silenceCount(), 54);
}

TEST(Processing, GateOffProcessesEverything) {
    Probe p;
    apply(p, {.gate = false, .accL = 0.5f, .silenceCount = 1000});
    p.setStepSize(0.0f);
    // The stored count of 1000 would mute silence at once if the gate were on.
    auto out = p.run(filled(50, 0.0f), filled(50, 0.0f));
    EXPECT_EQ(out.left, filled(50, 0.5f));
    EXPECT_EQ(p.silenceCount(), 0);
}

TEST(Processing, NaNAndInfinity) {
    Probe p;
    apply(p, {.step = 0.0625f, .accL = 0.25f, .accR = 0.25f});
    auto out = p.run({kNaN}, {-kInf});
    // The dry value is 0, yet 0 times NaN or infinity is NaN, so both outputs are NaN while the
    // accumulators remain finite.
    EXPECT_TRUE(std::isnan(out.left[0]));
    EXPECT_TRUE(std::isnan(out.right[0]));
    EXPECT_EQ(p.accL(), 0.25f);
    EXPECT_EQ(p.accR(), 0.1875f);

    // A positive dry path turns the infinity into an infinite output; a zero input gain into NaN.
    apply(p, {.step = 0.0625f, .inGain = 0.0f, .dry = 1.0f, .accR = 0.25f});
    out = p.run({0.0f}, {kInf});
    EXPECT_EQ(out.right[0], kInf);
    EXPECT_EQ(p.accR(), 0.25f);
}

TEST(Processing, NaNStep) {
    Probe p;
    apply(p, {.step = kNaN});
    auto out = p.run({0.5f, 0.0f}, {0.5f, 0.0f});
    // The first sample adds the NaN step; after that, comparisons with the accumulator are false
    // and it stays NaN until the bits parameter clears it.
    EXPECT_TRUE(std::isnan(p.accL()));
    EXPECT_TRUE(std::isnan(out.left[1]));
    p.setParameter(kParamBits, 0.25f);
    EXPECT_EQ(p.accL(), 0.0f);

    apply(p, {.step = kNaN, .constant = false, .accL = 0.25f});
    ASSERT_TRUE(std::isnan(p.threshold()));
    p.run({0.9f}, {-0.9f});
    EXPECT_EQ(p.accL(), 0.25f);
}

// Through the binary interface, as a host processes.
class HostProcessing : public testing::TestWithParam<Profile> {
protected:
    // A deterministic signal with loud and silent stretches, so that the gate and the hold act.
    static std::vector<float> signal(std::size_t n, unsigned seed) {
        std::mt19937 random(seed);
        std::uniform_real_distribution<float> value(-1.0f, 1.0f);
        std::vector<float> x(n);
        // Each third run of 97 samples is zero, for instance 194 to 290, which outlasts the 40
        // samples before muting.
        for (std::size_t i = 0; i < n; ++i)
            x[i] = (i / 97) % 3 == 2 ? 0.0f : value(random);
        return x;
    }
    // Two started effects of the profile with the same settings, to compare two ways of processing.
    std::pair<std::unique_ptr<host::PluginHost>, std::unique_ptr<host::PluginHost>> twins(
        std::initializer_list<std::pair<VstInt32, float>> settings) {
        // A failed load leaves a null pointer here, since a fatal assertion cannot be used in a
        // function that returns a value; callers assert on both.
        auto a = loadStarted(GetParam());
        auto b = loadStarted(GetParam());
        for (auto* h : {a.get(), b.get()})
            for (auto [index, value] : settings)
                if (h)
                    h->setParameter(index, value);
        return {std::move(a), std::move(b)};
    }
    static void process(host::PluginHost& host, std::vector<float>& inL, std::vector<float>& inR,
                        std::vector<float>& outL, std::vector<float>& outR, std::size_t from, std::size_t n) {
        float* ins[2] = {inL.data() + from, inR.data() + from};
        float* outs[2] = {outL.data() + from, outR.data() + from};
        host.processReplacing(ins, outs, static_cast<VstInt32>(n));
    }
};

TEST_P(HostProcessing, OneBlockEqualsAnySplitWithChangesBetweenBlocks) {
    std::mt19937 random(1234);
    for (int round = 0; round < 20; ++round) {
        const std::size_t n = 2000;
        auto inL = signal(n, round * 2 + 1);
        auto inR = signal(n, round * 2 + 2);
        // Parameter changes at a few fixed points, the same for both hosts.
        struct Change {
            std::size_t at;
            VstInt32 index;
            float value;
        };
        std::vector<Change> changes;
        std::uniform_int_distribution<std::size_t> where(0, n - 1);
        std::uniform_int_distribution<VstInt32> which(0, 7);
        std::uniform_real_distribution<float> amount(0.0f, 1.0f);
        for (int k = 0; k < 6; ++k)
            changes.push_back({where(random), which(random), amount(random)});
        // Sorted so the segments run forward. Two changes at one position produce an empty
        // segment: the first host gets a call with no frames and the second gets no call.
        std::sort(changes.begin(), changes.end(), [](auto& a, auto& b) { return a.at < b.at; });

        auto whole = loadStarted(GetParam());
        auto split = loadStarted(GetParam());
        ASSERT_TRUE(whole && split);
        std::vector<float> wholeL(n), wholeR(n), splitL(n), splitR(n);
        std::size_t pos = 0;
        for (std::size_t c = 0; c <= changes.size(); ++c) {
            const std::size_t end = c < changes.size() ? changes[c].at : n;
            process(*whole, inL, inR, wholeL, wholeR, pos, end - pos);
            while (pos < end) {
                std::uniform_int_distribution<std::size_t> size(1, 300);
                const std::size_t len = std::min(size(random), end - pos);
                process(*split, inL, inR, splitL, splitR, pos, len);
                pos += len;
            }
            if (c < changes.size()) {
                whole->setParameter(changes[c].index, changes[c].value);
                split->setParameter(changes[c].index, changes[c].value);
            }
        }
        for (std::size_t i = 0; i < n; ++i) {
            ASSERT_TRUE(sameBits(wholeL[i], splitL[i])) << "round " << round << " sample " << i;
            ASSERT_TRUE(sameBits(wholeR[i], splitR[i])) << "round " << round << " sample " << i;
        }
    }
}

TEST_P(HostProcessing, SixtyFramesEqualTwentyFivePlusThirtyFive) {
    // Rate 0.2 gives a hold of 9, so the cut at 25 falls 7 samples into the third hold, in the
    // middle of a ramp.
    auto [a, b] = twins({{kParamSRate, 0.2f}, {kParamBits, 0.3f}, {kParamLinIntrp, 1.0f}, {kParamDryThru, 0.25f}});
    ASSERT_TRUE(a && b);
    auto inL = signal(60, 5);
    auto inR = signal(60, 6);
    std::vector<float> l1(60), r1(60), l2(60), r2(60);
    process(*a, inL, inR, l1, r1, 0, 60);
    process(*b, inL, inR, l2, r2, 0, 25);
    process(*b, inL, inR, l2, r2, 25, 35);
    EXPECT_EQ(l1, l2);
    EXPECT_EQ(r1, r2);
}

TEST_P(HostProcessing, InPlaceEqualsSeparateBuffers) {
    auto [a, b] = twins({{kParamSRate, 0.1f}, {kParamConstant, 0.0f}, {kParamDryThru, 0.5f}, {kParamLinIntrp, 1.0f}});
    ASSERT_TRUE(a && b);
    auto inL = signal(1000, 7);
    auto inR = signal(1000, 8);
    std::vector<float> outL(1000), outR(1000);
    process(*a, inL, inR, outL, outR, 0, 1000);
    // This call overwrites inL and inR with its output, so the separate run has to come first.
    process(*b, inL, inR, inL, inR, 0, 1000);
    EXPECT_EQ(inL, outL);
    EXPECT_EQ(inR, outR);
}

// The Windows deliverable reads the gate switch at every sample, the other once per call: switch
// it off from another thread while a long muted call runs.
TEST_P(HostProcessing, GateSwitchedOffDuringACall) {
    auto host = loadStarted(GetParam());
    ASSERT_TRUE(host);
    // Setting the bits clears the accumulators, so it comes before the loud block. A step of 2^-16
    // over 4096 samples lifts them to 0.0625, clear of zero.
    host->setParameter(kParamBits, 1.0f);  // tiny steps
    // A loud block with a decision on every sample leaves the accumulators well above 0; then a
    // long hold keeps them there for the rest of the test.
    std::vector<float> loudL(4096, 0.5f), loudR(4096, 0.5f), scratchL(4096), scratchR(4096);
    process(*host, loudL, loudR, scratchL, scratchR, 0, 4096);
    // A hold of 4410 allows about 907 decisions in 4,000,000 samples, which lower the level by
    // roughly 0.014.
    host->setParameter(kParamSRate, 100.0f);

    const std::size_t n = 4'000'000;
    std::vector<float> inL(n, 0.0f), inR(n, 0.0f), outL(n), outR(n);
    // A loaded machine may run the other thread's change before the call begins: try again then.
    bool duringTheCall = false;
    for (int attempt = 0; attempt < 5 && !duringTheCall; ++attempt) {
        host->setParameter(kParamGate, 1.0f);
        // No mains-off precedes this, because that would clear the accumulators the test relies
        // on.
        host->dispatch(effMainsChanged, 0, 1);  // the count is at 1000: silence is muted at once
        // A value the muted output cannot have, so that 0 in outL[0] shows the gate was closed at
        // the first sample.
        std::fill(outL.begin(), outL.end(), 9.0f);
        std::atomic<bool> started{false};
        std::thread other([&] {
            while (!started.load())
                std::this_thread::yield();
            std::this_thread::sleep_for(std::chrono::microseconds(300));
            host->setParameter(kParamGate, 0.0f);
        });
        started.store(true);
        process(*host, inL, inR, outL, outR, 0, n);
        other.join();
        duringTheCall = outL[0] == 0.0f;
    }
    ASSERT_TRUE(duringTheCall) << "the switch came before the call began";

    if (GetParam().gatePerSample) {
        // Read per sample: every sample after the change is processed.
        if (std::count(outL.begin(), outL.end(), 0.0f) == static_cast<std::ptrdiff_t>(n))
            GTEST_SKIP() << "the switch came after the call had ended";
        EXPECT_NE(outL[n - 1], 0.0f);
    } else {
        // Read once per call: the rest of the call stays gated.
        EXPECT_EQ(outL[n - 1], 0.0f);
    }
    // The next call is not gated in either deliverable.
    process(*host, inL, inR, outL, outR, 0, 100);
    // The accumulators survived the muted stretch, so an open gate gives a nonzero output for
    // silent input.
    EXPECT_NE(outL[99], 0.0f);
}

VORPELIX_BOTH_PROFILES(HostProcessing);

}  // namespace
}  // namespace vorpelix::test
