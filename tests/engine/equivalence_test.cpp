// The processing against a plain per-sample model of it written here, bit for bit: outputs and
// state over random settings, inputs, starting states and block splits.
#include <gtest/gtest.h>

#include <bit>
#include <climits>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>
#include <random>
#include <vector>

#include "Probe.h"
#include "ProcessingModel.h"

namespace vorpelix::test {
namespace {

// Drives the effect and a reference Model from the same settings and start state, then requires
// equal samples and an equal final state. apply() loads the settings into a Probe; compare()
// stores the start state after them, lets the model take the signal in one call and feeds the
// effect the same signal in random blocks. One test walks a fixed table of holds, the other draws
// settings, states and lengths from a seeded generator. The order inside compare() matters,
// because switching the gate off clears the silence count and would alter a start state stored
// earlier.
const float kNaN = std::numeric_limits<float>::quiet_NaN();
const float kInf = std::numeric_limits<float>::infinity();
const float kEpsilon = std::bit_cast<float>(0x33D6BF95u);
const float kDenormal = std::numeric_limits<float>::denorm_min() * 1000.0f;

bool same(float a, float b) { return sameFloat(a, b); }

using Settings = ModelSettings;

// Hold and step go in through the probe, because values such as a step of -0.125 cannot be reached
// through the parameters; the rest takes the path a host would use.
void apply(Probe& p, const Settings& s) {
    p.setHoldLength(s.hold);
    p.setStepSize(s.step);
    p.setParameter(kParamConstant, s.constant ? 1.0f : 0.0f);
    p.setParameter(kParamInGain, s.inGain);
    p.setParameter(kParamOutGain, s.outGain);
    p.setParameter(kParamDryThru, s.dry);
    p.setParameter(kParamGate, s.gate ? 1.0f : 0.0f);
    p.setParameter(kParamLinIntrp, s.linIntrp ? 1.0f : 0.0f);
}

Settings randomSettings(std::mt19937& random) {
    Settings s;
    // INT_MIN is the hold length a NaN rate parameter produces, and values of 1 or less ask for a
    // decision on every sample.
    s.hold = pick(random, {between(random, 0, 50), between(random, 0, 50), between(random, -5, 1), INT_MIN,
                           between(random, 100, 5000)});
    s.step = pick(random, {0.0625f, 0.125f, 0.5f, 1.0f, 0.00390625f, 0.0000152587890625f, 0.3f, 0.0f, kDenormal, kNaN,
                           kInf, -0.125f});
    s.constant = between(random, 0, 1) == 1;
    s.inGain = pick(random, {0.5f, 0.5f, 1.0f, 0.25f, 0.0f, -0.7f, kNaN, kInf, 1e-20f});
    s.outGain = pick(random, {0.5f, 0.5f, 0.8f, 0.0f, kNaN, kInf});
    s.dry = pick(random, {0.0f, 0.0f, 0.5f, -1.0f, kNaN, kDenormal});
    s.gate = between(random, 0, 2) != 0;
    s.linIntrp = between(random, 0, 1) == 1;
    return s;
}

ProcessingState randomState(std::mt19937& random, const Settings& s) {
    // A NaN or infinite step would spoil the multiples below, so 0.25 is used and the accumulators
    // can still start on a grid of steps.
    const float step = std::isfinite(s.step) ? s.step : 0.25f;
    auto value = [&] {
        return pick(random,
                    {0.0f, -0.0f, static_cast<float>(between(random, -6, 6)) * step, 0.3f, kDenormal, kNaN, -kInf});
    };
    const VstInt32 hold = s.hold > 0 && s.hold < 100 ? s.hold : 3;
    // The counter may start at or beyond the hold length: a hold of 11 gives 0 to 13, and one
    // outside 1 to 99 gives 0 to 5. The silence counts cluster around 40, where muting starts, and
    // 1000, the value resume sets.
    return {.holdCounter = between(random, 0, hold + 2),
            .silenceCount = pick(random, {0, between(random, 30, 45), 999, 1000, between(random, 0, 1000)}),
            .accL = value(),
            .accR = value(),
            .prevL = value(),
            .prevR = value()};
}

::testing::AssertionResult sameState(const ProcessingState& a, const ModelState& b) {
    if (a.holdCounter == b.holdCounter && a.silenceCount == b.silenceCount && same(a.accL, b.accL) &&
        same(a.accR, b.accR) && same(a.prevL, b.prevL) && same(a.prevR, b.prevR))
        return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure() << "counter " << a.holdCounter << " / " << b.holdCounter << ", count "
                                         << a.silenceCount << " / " << b.silenceCount << ", acc " << a.accL << " "
                                         << a.accR << " / " << b.accL << " " << b.accR << ", prev " << a.prevL << " "
                                         << a.prevR << " / " << b.prevL << " " << b.prevR;
}

// Runs one setting from one state over the signal in random blocks, some in place, and compares
// every output sample and the state after every block.
void compare(Probe& p, const Settings& s, const ProcessingState& start, const std::vector<float>& inL,
             const std::vector<float>& inR, std::mt19937& random) {
    apply(p, s);
    p.setProcessingState(start);
    Model model{s, {start.holdCounter, start.silenceCount, start.accL, start.accR, start.prevL, start.prevR}};
    const std::size_t n = inL.size();
    std::vector<float> outL(n), outR(n), wantL(n), wantR(n);
    model.process(inL.data(), inR.data(), wantL.data(), wantR.data(), static_cast<int>(n));
    for (std::size_t at = 0; at < n;) {
        const std::size_t size = std::min<std::size_t>(
            n - at, pick(random, {1, 2, 3, 4, 5, 7, 8, 13, 32, 64, 512, between(random, 1, 700)}));
        const bool inPlace = between(random, 0, 3) == 0;
        float* outs[2] = {outL.data() + at, outR.data() + at};
        float* ins[2] = {const_cast<float*>(inL.data()) + at, const_cast<float*>(inR.data()) + at};
        // The input is copied into the output range first, so the call reads and writes one buffer
        // while inL and inR stay intact for the caller's next run.
        if (inPlace) {
            std::memcpy(outs[0], ins[0], size * sizeof(float));
            std::memcpy(outs[1], ins[1], size * sizeof(float));
            ins[0] = outs[0];
            ins[1] = outs[1];
        }
        p.processReplacing(ins, outs, static_cast<VstInt32>(size));
        at += size;
    }
    for (std::size_t i = 0; i < n; ++i) {
        ASSERT_TRUE(same(outL[i], wantL[i])) << "left sample " << i << ": " << outL[i] << ", want " << wantL[i];
        ASSERT_TRUE(same(outR[i], wantR[i])) << "right sample " << i << ": " << outR[i] << ", want " << wantR[i];
    }
    ASSERT_TRUE(sameState(p.processingState(), model.st));
}

std::string describe(const Settings& s) {
    return testing::PrintToString(std::vector<float>{static_cast<float>(s.hold), s.step, s.inGain, s.outGain, s.dry}) +
           (s.constant ? " constant" : "") + (s.gate ? " gate" : "") + (s.linIntrp ? " interpolated" : "");
}

// The settings of a fresh effect: no hold, a step of 2^-4 and both gain factors at 1.
const Settings kInit{0, 0.0625f, true, 0.5f, 0.5f, 0.0f, true, false};
// Hold 11 and step 2^-8 are what parameter values of 0.25 for the rate and 0.5 for the bits give
// at 44100.
const Settings kLoFi{11, 0.00390625f, false, 0.5f, 0.5f, 0.0f, true, true};

TEST(Equivalence, NamedSettingsAndEveryShortHold) {
    std::mt19937 random(11);
    Probe p;
    std::vector<Settings> table = {kInit, kLoFi};
    // 54 holds times 4 variants plus the two named settings make 218 rows; the variants pair
    // constant on and off with interpolation on and off.
    for (VstInt32 hold = -3; hold <= 50; ++hold)
        for (int variant = 0; variant < 4; ++variant)
            table.push_back({hold, 0.125f, variant % 2 == 0, 0.5f, 0.5f, 0.25f, true, variant >= 2});
    for (const Settings& s : table) {
        SCOPED_TRACE(describe(s));
        const auto inL = edgySignal(random, 6000, s.step);
        const auto inR = edgySignal(random, 6000, s.step);
        compare(p, s, {.holdCounter = 0, .silenceCount = 1000}, inL, inR, random);
        compare(p, s, randomState(random, s), inL, inR, random);
        // An ASSERT inside compare() leaves just that function, so the test has to stop itself
        // here.
        if (HasFatalFailure())
            return;
    }
}

TEST(Equivalence, RandomSettingsStatesAndInputs) {
    std::mt19937 random(12);
    Probe p;
    for (int round = 0; round < 4000; ++round) {
        const Settings s = randomSettings(random);
        SCOPED_TRACE(testing::Message() << "round " << round << ": " << describe(s));
        const std::size_t n = static_cast<std::size_t>(pick(random, {between(random, 1, 20), 3000, 5000}));
        compare(p, s, randomState(random, s), edgySignal(random, n, s.step), edgySignal(random, n, s.step), random);
        if (HasFatalFailure())
            return;
    }
}

}  // namespace
}  // namespace vorpelix::test
