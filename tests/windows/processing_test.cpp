// The processing of Vorpelix_x64.dll, bit for bit, as a Windows host drives it.
#include <atomic>
#include <bit>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>
#include <random>
#include <thread>
#include <vector>

#include "WindowsPlugin.h"
#include "tests/support/ProcessingModel.h"

namespace vorpelix::test {
namespace {

// Drives the plug-in through a host object, sets its parameters by index and compares the output,
// mostly by bit pattern, with hand-worked samples or with a per-sample model. A typical test gets
// an effect from plainEffect or loadStarted, fills a Block, runs it and checks the out channels.
// The effect keeps its state from one processing call to the next, and several tests rely on that:
// a first block climbs the accumulators to a known level and a second block is the one under test.
// Parameters are set between calls, except in the Gate test, where a second thread sets one while
// a call runs.
enum : VstInt32 { kSRate, kBits, kInGain, kOutGain, kDryThru, kConstant, kGate, kLinIntrp };

// s.rate values that give these hold lengths at 44.1 kHz; bits values whose power of two is
// exact in every C runtime (2^3 and 2^4 steps per unit, and 2^7).
constexpr float holdOf(float samples) { return samples / 44.1f; }
// The parameter times 16 is the exponent: 3/16 gives 3, 2^3 is 8 steps per unit, so one step is
// 1/8. Sixteenths are exact in a float, so the product is a whole number without rounding.
constexpr float kBits8Steps = 3.0f / 16.0f;    // step 0.125
constexpr float kBits16Steps = 4.0f / 16.0f;   // step 0.0625
constexpr float kBits128Steps = 7.0f / 16.0f;  // step 0.0078125

// Comparing representations tells +0.0 from -0.0, which == treats as equal, and lets a NaN be
// compared with itself.
std::uint32_t bits(float x) { return std::bit_cast<std::uint32_t>(x); }

// Two input and two output channels of one block.
struct Block {
    std::vector<float> in[2];
    std::vector<float> out[2];
    explicit Block(std::size_t frames, float left = 0.0f, float right = 0.0f) {
        in[0].assign(frames, left);
        in[1].assign(frames, right);
        // -1 marks a sample that was not written; the test without frames looks for it afterwards.
        out[0].assign(frames, -1.0f);
        out[1].assign(frames, -1.0f);
    }
    void run(host::PluginHost& host) {
        float* inputs[2] = {in[0].data(), in[1].data()};
        float* outputs[2] = {out[0].data(), out[1].data()};
        // The frame count comes from the left input alone, so all four vectors must keep the same
        // length.
        host.processReplacing(inputs, outputs, static_cast<VstInt32>(in[0].size()));
    }
};

// The effect set up as the processing examples assume it: unity gains, no dry path, Constant on,
// Gate off, accumulators and hold at 0.
std::unique_ptr<host::PluginHost> plainEffect(float hold, float bitsValue, bool linIntrp) {
    auto host = loadStarted();
    if (!host)
        return nullptr;
    // Dry Thru and Constant are not set here: their part of the setup rests on the values a
    // freshly loaded effect has.
    host->setParameter(kSRate, hold);
    host->setParameter(kBits, bitsValue);
    host->setParameter(kInGain, 0.5f);
    host->setParameter(kOutGain, 0.5f);
    host->setParameter(kGate, 0.0f);
    host->setParameter(kLinIntrp, linIntrp ? 1.0f : 0.0f);
    return host;
}

// The hold is 4 samples and the step 0.125, so an input of 1.0 raises the accumulator at indexes
// 3, 7 and 11. Held output jumps there. Interpolated output covers the same step over the next
// four samples, 0.125 / 4 = 0.03125 at a time, and so reaches 0.125 at index 7, one hold later.
TEST(WindowsProcessing, HeldAndInterpolatedOutput) {
    const struct {
        bool linIntrp;
        std::vector<float> left;
    } cases[] = {
        {false, {0, 0, 0, 0.125f, 0.125f, 0.125f, 0.125f, 0.25f, 0.25f, 0.25f, 0.25f, 0.375f}},
        {true, {0, 0, 0, 0, 0.03125f, 0.0625f, 0.09375f, 0.125f, 0.15625f, 0.1875f, 0.21875f, 0.25f}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.linIntrp);
        auto host = plainEffect(holdOf(4.0f), kBits8Steps, c.linIntrp);
        ASSERT_TRUE(host);
        Block block(12, 1.0f, 0.0f);
        block.run(*host);
        for (std::size_t i = 0; i < 12; ++i) {
            EXPECT_EQ(bits(block.out[0][i]), bits(c.left[i])) << i;
            EXPECT_EQ(bits(block.out[1][i]), 0u) << i;
        }
    }
}

TEST(WindowsProcessing, ShortHoldsDecideOnEverySample) {
    // All three settings, zero and negative included, must act as a hold of one sample.
    // Interpolation is on, so the output lags by one decision: it starts at 0 where the held
    // output would already show 0.125.
    for (float hold : {holdOf(0.0f), holdOf(1.0f), holdOf(-6.0f)}) {
        SCOPED_TRACE(hold);
        auto host = plainEffect(hold, kBits8Steps, true);
        ASSERT_TRUE(host);
        Block block(4, 1.0f, 1.0f);
        block.run(*host);
        const float expected[] = {0.0f, 0.125f, 0.25f, 0.375f};
        for (std::size_t i = 0; i < 4; ++i) {
            EXPECT_EQ(bits(block.out[0][i]), bits(expected[i])) << i;
            EXPECT_EQ(bits(block.out[1][i]), bits(expected[i])) << i;
        }
    }
}

TEST(WindowsProcessing, GateRunMutesFromTheFortyFirstSilentSample) {
    auto host = plainEffect(holdOf(1.0f), kBits16Steps, false);
    ASSERT_TRUE(host);
    Block climb(8, 1.0f, -1.0f);  // accumulators to 0.5 and -0.5
    climb.run(*host);
    ASSERT_EQ(climb.out[0][7], 0.5f);
    // Setting a parameter must leave the accumulators alone: the first sample expected below is
    // 0.4375, one step of 0.0625 down from 0.5.
    host->setParameter(kGate, 1.0f);

    Block run(45);
    run.run(*host);
    for (std::size_t i = 0; i < 39; ++i) {
        // Silence brings the accumulator down one step per sample: 0.4375 at i = 0, 0.0625 at i =
        // 6, and 0 from i = 7 on.
        const float expected = i < 8 ? 0.4375f - 0.0625f * static_cast<float>(i) : 0.0f;
        EXPECT_EQ(bits(run.out[0][i]), bits(expected)) << i;
        // Subtracting instead of negating matters at rest: 0.0f - 0.0f is +0.0, while -0.0f has
        // other bits and would fail the comparison.
        EXPECT_EQ(bits(run.out[1][i]), bits(0.0f - expected)) << i;  // +0.0 once at rest
    }
    for (std::size_t i = 40; i < 45; ++i) {
        EXPECT_EQ(bits(run.out[0][i]), 0u) << i;
        EXPECT_EQ(bits(run.out[1][i]), 0u) << i;
    }
}

TEST(WindowsProcessing, MutedSamplesKeepTheQuantiser) {
    auto host = plainEffect(holdOf(1.0f), kBits128Steps, false);
    ASSERT_TRUE(host);
    // 64 decisions of 1/128 each take the accumulators to exactly 0.5 and -0.5.
    Block climb(64, 1.0f, -1.0f);
    climb.run(*host);
    ASSERT_EQ(climb.out[0][63], 0.5f);
    host->setParameter(kGate, 1.0f);

    Block run(60);
    run.in[0][59] = 1e-6f;  // the first sample that is not silent after 59 silent ones
    run.in[1][59] = -1e-6f;
    run.run(*host);
    // 40 decisions while processed, none while muted, one more on the loud sample.
    EXPECT_EQ(run.out[0][39], 0.5f - 40.0f / 128.0f);
    EXPECT_EQ(bits(run.out[0][58]), 0u);
    // After 40 steps down the accumulator stands at 0.1875 and stays there through the mute,
    // although the output is 0. The loud sample takes one step more, to 0.1796875. Had the
    // quantiser gone on running while muted, 60 steps would have brought it to 0.03125.
    EXPECT_EQ(run.out[0][59], 0.5f - 41.0f / 128.0f);
    EXPECT_EQ(run.out[1][59], -(0.5f - 41.0f / 128.0f));
}

TEST(WindowsProcessing, NanAndInfinity) {
    auto host = plainEffect(holdOf(1.0f), kBits16Steps, false);
    ASSERT_TRUE(host);
    Block climb(4, 1.0f, 1.0f);  // both accumulators to 0.25
    climb.run(*host);
    // The constructor fills both frames with the special values; the second frame is then
    // overwritten with finite ones.
    Block block(2, std::numeric_limits<float>::quiet_NaN(), -std::numeric_limits<float>::infinity());
    block.in[0][1] = 0.25f;  // equal to the accumulators: neither moves, the output shows them
    block.in[1][1] = 0.1875f;
    block.run(*host);
    EXPECT_TRUE(std::isnan(block.out[0][0]));
    EXPECT_TRUE(std::isnan(block.out[1][0]));
    // The NaN left the left accumulator at 0.25, while minus infinity took the right one a step
    // down, from 0.25 to 0.1875. Neither value stays in the state, so the very next output is
    // finite.
    EXPECT_EQ(block.out[0][1], 0.25f);
    EXPECT_EQ(block.out[1][1], 0.1875f);
}

TEST(WindowsProcessing, InPlaceAndSplitBlocksGiveTheSameResult) {
    Block reference(60);
    for (std::size_t i = 0; i < 60; ++i) {
        reference.in[0][i] = std::sin(0.3f * static_cast<float>(i));
        reference.in[1][i] = 0.5f * std::cos(0.2f * static_cast<float>(i));
    }
    auto whole = plainEffect(holdOf(3.0f), kBits16Steps, true);
    ASSERT_TRUE(whole);
    // With a dry share in the mix, the in-place run below gives the right result only if each
    // input sample is read before the output overwrites it.
    whole->setParameter(kDryThru, 0.25f);
    reference.run(*whole);

    auto split = plainEffect(holdOf(3.0f), kBits16Steps, true);
    ASSERT_TRUE(split);
    split->setParameter(kDryThru, 0.25f);
    // The split run overwrites its buffers, so it works on copies of the reference input.
    std::vector<float> left = reference.in[0];
    std::vector<float> right = reference.in[1];
    // 25 is not a multiple of the hold of 3, so the first call ends in the middle of a hold and
    // the second must carry on from there.
    for (auto [start, frames] : {std::pair{0, 25}, std::pair{25, 35}}) {
        float* channels[2] = {left.data() + start, right.data() + start};
        split->processReplacing(channels, channels, frames);  // in place
    }
    for (std::size_t i = 0; i < 60; ++i) {
        EXPECT_EQ(bits(left[i]), bits(reference.out[0][i])) << i;
        EXPECT_EQ(bits(right[i]), bits(reference.out[1][i])) << i;
    }
}

TEST(WindowsProcessing, NoFramesTouchNothing) {
    auto host = loadStarted();
    ASSERT_TRUE(host);
    for (VstInt32 frames : {0, -1}) {
        Block block(4, 1.0f, 1.0f);
        float* inputs[2] = {block.in[0].data(), block.in[1].data()};
        float* outputs[2] = {block.out[0].data(), block.out[1].data()};
        host->processReplacing(inputs, outputs, frames);
        EXPECT_EQ(block.out[0][0], -1.0f);
    }
}

// The Windows build takes the "Gate" switch at every sample: switched off by another thread while
// a call runs, the same call stops muting from there on.
TEST(WindowsProcessing, GateSwitchedOffDuringACallAppliesAtOnce) {
    // About four million frames keep one call busy long enough for the other thread to step in.
    constexpr std::size_t kFrames = std::size_t{1} << 22;
    constexpr std::size_t kWatch = 4096;
    constexpr float kQuiet = 5e-8f;  // below the silence bound, and passed on by the dry path
    // A NaN pattern that neither a muted sample (+0.0) nor a passed one (kQuiet) can have. It is
    // compared as bits because a NaN is not equal to itself.
    const std::uint32_t unwritten = 0x7fc0deadu;
    // Whether the switch falls inside the call depends on thread timing, so each attempt takes a
    // fresh effect and the first one that hits decides the test.
    for (int attempt = 0; attempt < 20; ++attempt) {
        auto host = loadStarted();  // mains on: the gate count starts full, so the mute is at once
        ASSERT_TRUE(host);
        // With these two settings an unmuted sample comes out as exactly kQuiet and a muted one as
        // +0.0, so the output shows where the mute ended.
        host->setParameter(kConstant, 0.0f);
        host->setParameter(kDryThru, 1.0f);
        Block block(kFrames, kQuiet, kQuiet);
        block.out[0].assign(kFrames, std::bit_cast<float>(unwritten));
        std::atomic<bool> inTime{false};
        std::thread watcher([&] {
            std::atomic_ref<float> watched(block.out[0][kWatch]);
            std::atomic_ref<float> last(block.out[0][kFrames - 1]);
            // Once this sample is written the call is certainly under way; the atomic load makes
            // the loop look at memory on every turn.
            while (bits(watched.load(std::memory_order_relaxed)) == unwritten) {
            }
            host->setParameter(kGate, 0.0f);
            // Read after the switch: if the last sample is still unwritten at this point, the
            // switch came before the call ended.
            inTime = bits(last.load(std::memory_order_relaxed)) == unwritten;
        });
        block.run(*host);
        // The thread uses host, block and inTime by reference, so it must end before they are read
        // or destroyed.
        watcher.join();
        if (!inTime)
            continue;  // the call ended before the switch: try again
        std::size_t first = 0;
        while (first < kFrames && bits(block.out[0][first]) == 0u)
            ++first;
        // Sample kWatch was written before the switch and so must be muted, which puts the first
        // unmuted sample at 4097 or later.
        EXPECT_GT(first, kWatch);
        EXPECT_LT(first, kFrames);
        std::size_t wrong = 0;
        for (std::size_t i = first; i < kFrames; ++i)
            wrong += block.out[0][i] != kQuiet || block.out[1][i] != kQuiet;
        EXPECT_EQ(wrong, 0u) << "from sample " << first;
        return;
    }
    FAIL() << "the switch never came while a call was running";
}

// The DLL against the per-sample model, bit for bit, over settings a host can make (with holds
// and steps that every C runtime computes alike), inputs full of edge values, random block
// splits and calls in place.
TEST(WindowsProcessing, MatchesThePerSampleModel) {
    // The fixed seed gives the same sequence of random numbers in every run.
    std::mt19937 random(21);
    const float nan = std::numeric_limits<float>::quiet_NaN();
    for (int round = 0; round < 150; ++round) {
        const float sRate = holdOf(static_cast<float>(pick(random, {0, 1, 2, 3, 4, 5, 7, 11, 13, 22, 44, -6})));
        const float bitsValue = pick(random, {kBits8Steps, kBits16Steps, kBits128Steps, nan, 8.0f});
        // These are the values the model needs in place of the raw parameters. A hold of 4 comes
        // back as 4.5 cut to 4, and -6 as -5.5 cut to -5. NaN and 8.0 are handled before the
        // conversion to int, because a NaN has no int value and 2^128 does not fit a float; its
        // reciprocal is taken as 0. Braces evaluate the random draws from left to right, which
        // keeps their order fixed.
        ModelSettings s{static_cast<std::int32_t>(44.1f * sRate + 0.5f),
                        std::isnan(bitsValue) ? nan
                        : bitsValue == 8.0f   ? 0.0f
                                              : 1.0f / std::ldexp(1.0f, static_cast<int>(bitsValue * 16.0f)),
                        between(random, 0, 1) == 1,
                        pick(random, {0.5f, 1.0f, 0.25f, 0.0f, nan}),
                        pick(random, {0.5f, 0.8f, nan}),
                        pick(random, {0.0f, 0.5f, -1.0f}),
                        between(random, 0, 2) != 0,
                        between(random, 0, 1) == 1};
        SCOPED_TRACE(testing::Message() << "round " << round << ": hold " << s.hold << " step " << s.step);
        auto host = loadStarted();
        ASSERT_TRUE(host);
        host->setParameter(kSRate, sRate);
        host->setParameter(kBits, bitsValue);
        host->setParameter(kConstant, s.constant ? 1.0f : 0.0f);
        host->setParameter(kInGain, s.inGain);
        host->setParameter(kOutGain, s.outGain);
        host->setParameter(kDryThru, s.dry);
        host->setParameter(kGate, s.gate ? 1.0f : 0.0f);
        host->setParameter(kLinIntrp, s.linIntrp ? 1.0f : 0.0f);
        // With Gate on, the model starts with a full silence count, like a freshly started effect,
        // so silence at the very beginning is muted at once.
        Model model{s, {.silenceCount = s.gate ? 1000 : 0}};

        const std::size_t n = 4000;
        const auto inL = edgySignal(random, n, std::isfinite(s.step) ? s.step : 0.125f);
        const auto inR = edgySignal(random, n, std::isfinite(s.step) ? s.step : 0.125f);
        std::vector<float> outL(n), outR(n), wantL(n), wantR(n);
        // The model takes all 4000 frames in one go, so any state the DLL loses between its
        // smaller calls shows as a difference.
        model.process(inL.data(), inR.data(), wantL.data(), wantR.data(), static_cast<int>(n));
        for (std::size_t at = 0; at < n;) {
            const std::size_t size =
                std::min<std::size_t>(n - at, pick(random, {1, 2, 3, 5, 7, 32, 512, between(random, 1, 700)}));
            float* outs[2] = {outL.data() + at, outR.data() + at};
            float* ins[2] = {const_cast<float*>(inL.data()) + at, const_cast<float*>(inR.data()) + at};
            // For an in-place call the input is copied into the output buffer first, which leaves
            // the original signal untouched.
            if (between(random, 0, 3) == 0) {
                std::memcpy(outs[0], ins[0], size * sizeof(float));
                std::memcpy(outs[1], ins[1], size * sizeof(float));
                ins[0] = outs[0];
                ins[1] = outs[1];
            }
            host->processReplacing(ins, outs, static_cast<VstInt32>(size));
            at += size;
        }
        for (std::size_t i = 0; i < n; ++i) {
            // Stops at the first difference, since state carried forward could make the samples
            // after it differ too.
            ASSERT_TRUE(sameFloat(outL[i], wantL[i]))
                << "left sample " << i << ": " << outL[i] << ", want " << wantL[i];
            ASSERT_TRUE(sameFloat(outR[i], wantR[i]))
                << "right sample " << i << ": " << outR[i] << ", want " << wantR[i];
        }
    }
}

}  // namespace
}  // namespace vorpelix::test
