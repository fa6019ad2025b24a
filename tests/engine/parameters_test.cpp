// The eight parameters: derived state, kept values, names, labels and display texts.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>

#include "Plugins.h"
#include "Probe.h"

namespace vorpelix::test {
namespace {

// Sets parameters to ordinary and extreme values and compares the outcome in three places: the
// value read back, the derived setting and the display text. Tests built on Parameters go through
// a loaded host and see what a host sees; the others use a Probe, which exposes derived values
// such as hold length, step and threshold. Some derived settings depend on more than one input:
// the hold uses the sample rate copy and the threshold uses both the step and the constant switch,
// so several tests set those first.
const float kNaN = std::numeric_limits<float>::quiet_NaN();

std::string display(Probe& p, VstInt32 index) {
    char text[64];
    std::memset(text, 0x55, sizeof text);
    p.getParameterDisplay(index, text);
    return text;
}

class Parameters : public testing::TestWithParam<Profile> {};

TEST_P(Parameters, InitialValuesNamesLabelsAndTexts) {
    auto host = loadStarted(GetParam());
    ASSERT_TRUE(host);
    const float values[] = {0.0f, 0.25f, 0.5f, 0.5f, 0.0f, 1.0f, 1.0f, 0.0f};
    const char* names[] = {"s.rate", "bits", "In Gain", "Out Gain", "Dry Thru", "Constant", "Gate", "LinIntrp"};
    const char* labels[] = {"Hz", "bits", "%", "%", "%", "%", "%", "%"};
    // The gain texts show 0.5 squared times 400, bits shows 0.25 x 16, and a single digit is
    // padded to two characters.
    const char* texts[] = {"44100", "4.00", "100", "100", " 0", "ON", "GATE", "OFF"};
    for (VstInt32 i = 0; i < 8; ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(host->getParameter(i), values[i]);
        EXPECT_EQ(host->parameterName(i), names[i]);
        EXPECT_EQ(host->parameterLabel(i), labels[i]);
        EXPECT_EQ(host->parameterDisplay(i), texts[i]);
    }
}

TEST_P(Parameters, IndicesOutsideTheRangeChangeAndWriteNothing) {
    auto host = loadStarted(GetParam());
    ASSERT_TRUE(host);
    for (VstInt32 index : {8, -1, 1000, std::numeric_limits<VstInt32>::min()}) {
        SCOPED_TRACE(index);
        host->setParameter(index, 0.75f);
        EXPECT_EQ(host->getParameter(index), 0.0f);
        for (VstInt32 opcode : {effGetParamName, effGetParamDisplay}) {
            char buffer[16];
            std::memset(buffer, 'x', sizeof buffer);
            host->dispatch(opcode, index, 0, buffer);
            // The whole 16 bytes are compared, since an untouched buffer has no terminator.
            EXPECT_EQ(std::string(buffer, sizeof buffer), std::string(16, 'x'));
        }
        EXPECT_EQ(host->parameterLabel(index), "%");
    }
    const float values[] = {0.0f, 0.25f, 0.5f, 0.5f, 0.0f, 1.0f, 1.0f, 0.0f};
    for (VstInt32 i = 0; i < 8; ++i)
        EXPECT_EQ(host->getParameter(i), values[i]);
}

// A host's text buffer may be just the 9 bytes the interface promises: nothing is written past it.
TEST_P(Parameters, TextsStayWithinNineBytesForAnyValue) {
    auto host = loadStarted(GetParam());
    ASSERT_TRUE(host);
    const float values[] = {0.0f, 1.0f, 500.0f, -500.0f, 1e30f, -1e30f, kNaN,
                            std::numeric_limits<float>::infinity(), 6.25e26f, 1e-30f};
    for (VstInt32 index = 0; index < 8; ++index) {
        for (float v : values) {
            host->setParameter(index, v);
            char buffer[32];
            std::memset(buffer, 0x7f, sizeof buffer);
            host->dispatch(effGetParamDisplay, index, 0, buffer);
            // Eight characters and the terminator fill the nine bytes.
            EXPECT_LE(std::strlen(buffer), 8u) << "index " << index << " value " << v;
            // The bytes after the terminator must still carry the fill; 0x7f stays positive in a
            // signed char, so the comparison with an int holds.
            for (std::size_t k = std::strlen(buffer) + 1; k < sizeof buffer; ++k)
                ASSERT_EQ(buffer[k], 0x7f) << "index " << index << " value " << v;
        }
    }
}

VORPELIX_BOTH_PROFILES(Parameters);

TEST(SampleRateParameter, HoldLengthSlopeAndText) {
    struct Case {
        float v;
        VstInt32 hold;
        float slope;
        const char* text;
    };
    // The hold agrees with v x 44.1 + 0.5 cut toward zero: 0.0114 gives 1.003 and so 1, while -1
    // gives -43.6 and so -43. The slope is 1 / hold, or 1 for holds of 1 or less, and the text is
    // 44100 / hold, or 44100 at hold 0.
    const Case cases[] = {
        {0.0f, 0, 1.0f, "44100"},          {0.0114f, 1, 1.0f, "44100"},       {0.035f, 2, 0.5f, "22050"},
        {0.25f, 11, 1.0f / 11.0f, "4009"}, {0.5f, 22, 1.0f / 22.0f, "2005"}, {1.0f, 44, 1.0f / 44.0f, "1002"},
        {2.0f, 88, 1.0f / 88.0f, "501"},   {-1.0f, -43, 1.0f, "-1025"},
    };
    Probe p;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.v);
        p.setParameter(kParamSRate, c.v);
        EXPECT_EQ(p.holdLength(), c.hold);
        EXPECT_EQ(p.slope(), c.slope);
        EXPECT_EQ(display(p, kParamSRate), c.text);
        EXPECT_EQ(p.getParameter(kParamSRate), c.v);
    }
}

TEST(SampleRateParameter, FollowsTheRateCopy) {
    Probe p;
    // The rate has no effect on the hold until suspend copies it, so both calls go before the
    // parameter is set.
    p.setSampleRate(48000.0f);
    p.suspend();
    p.setParameter(kParamSRate, 1.0f);
    EXPECT_EQ(p.holdLength(), 48);
    EXPECT_EQ(display(p, kParamSRate), "1000");
}

TEST(SampleRateParameter, NaNGivesADecisionEverySample) {
    Probe p;
    p.setParameter(kParamSRate, kNaN);
    // The hold becomes the lowest integer, which counts as 1 or less and so gives slope 1; 44100
    // divided by it rounds to 0.
    EXPECT_EQ(p.holdLength(), std::numeric_limits<VstInt32>::min());
    EXPECT_EQ(p.slope(), 1.0f);
    EXPECT_EQ(display(p, kParamSRate), " 0");
    EXPECT_TRUE(std::isnan(p.getParameter(kParamSRate)));
}

TEST(BitsParameter, StepThresholdAndText) {
    struct Case {
        float v;
        float step;
        const char* text;
    };
    // The step is 2^(-16v), held at 1 for negative v: 0.03125 gives 2^-0.5 = 0.7071. The text is
    // 16v with a floor of 1.00, so it stays at 1.00 there although the step is already smaller. At
    // v = 8 the step is expected to be 0 and not the subnormal 2^-128.
    const Case cases[] = {
        {0.0f, 1.0f, "1.00"},         {0.03125f, 0.70710677f, "1.00"},    {0.0625f, 0.5f, "1.00"},
        {0.25f, 0.0625f, "4.00"},     {0.5f, 0.00390625f, "8.00"},        {1.0f, 0.0000152587890625f, "16.00"},
        {-1.0f, 1.0f, "1.00"},        {2.0f, std::ldexp(1.0f, -32), "32.00"}, {8.0f, 0.0f, "128.00"},
    };
    Probe p;
    // Constant off makes the threshold half the step; the second loop repeats the values with it
    // on, where the threshold is 0.
    p.setParameter(kParamConstant, 0.0f);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.v);
        p.setParameter(kParamBits, c.v);
        EXPECT_EQ(p.stepSize(), c.step);
        EXPECT_EQ(p.threshold(), c.step * 0.5f);
        EXPECT_EQ(display(p, kParamBits), c.text);
    }
    p.setParameter(kParamConstant, 1.0f);
    for (const Case& c : cases) {
        p.setParameter(kParamBits, c.v);
        EXPECT_EQ(p.threshold(), 0.0f);
    }
}

TEST(BitsParameter, ClearsOnlyTheAccumulators) {
    Probe p;
    p.setProcessingState({.holdCounter = 3, .accL = 0.3f, .accR = -0.3f, .prevL = 0.1f, .prevR = -0.1f});
    // Turning constant off must leave the accumulators alone, so the clearing seen below can be
    // credited to the bits parameter.
    p.setParameter(kParamConstant, 0.0f);
    EXPECT_EQ(p.accL(), 0.3f);
    EXPECT_EQ(p.threshold(), 0.03125f);
    p.setParameter(kParamBits, 0.5f);
    EXPECT_EQ(p.accL(), 0.0f);
    EXPECT_EQ(p.accR(), 0.0f);
    EXPECT_EQ(p.prevL(), 0.1f);
    EXPECT_EQ(p.prevR(), -0.1f);
    EXPECT_EQ(p.holdCounter(), 3);
}

TEST(BitsParameter, NaNMakesStepAndThresholdNaN) {
    Probe p;
    // Constant is off so that the threshold is half the step and takes on its NaN.
    p.setParameter(kParamConstant, 0.0f);
    p.setParameter(kParamBits, kNaN);
    EXPECT_TRUE(std::isnan(p.stepSize()));
    EXPECT_TRUE(std::isnan(p.threshold()));
}

TEST(GainAndDryParameters, FactorsAndTexts) {
    struct Case {
        VstInt32 index;
        float v;
        const char* text;
    };
    // A gain shows v x v x 400 and dry shows v x 100, rounded by adding 0.5 and cutting toward
    // zero: dry -0.5 gives -49.5 and so -49. Gain 500 would need the nine digits of 100000000, so
    // it shows asterisks, as NaN does.
    const Case cases[] = {
        {kParamInGain, 0.5f, "100"},  {kParamInGain, 1.0f, "400"},  {kParamInGain, 0.1f, " 4"},
        {kParamInGain, 0.0f, " 0"},   {kParamInGain, -0.5f, "100"}, {kParamOutGain, 0.5f, "100"},
        {kParamOutGain, 1.0f, "400"}, {kParamOutGain, 0.1f, " 4"},  {kParamInGain, 2.0f, "1600"},
        {kParamDryThru, 0.5f, "50"},  {kParamDryThru, 1.0f, "100"}, {kParamDryThru, -0.5f, "-49"},
        {kParamDryThru, 0.0f, " 0"},  {kParamInGain, 500.0f, "***"}, {kParamOutGain, kNaN, "***"},
    };
    Probe p;
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.index << " " << c.v);
        p.setParameter(c.index, c.v);
        EXPECT_EQ(display(p, c.index), c.text);
        if (c.index == kParamDryThru) {
            EXPECT_EQ(p.dryValue, c.v);
        } else if (!std::isnan(c.v)) {
            const float factor = (c.v * c.v) * 4.0f;
            EXPECT_EQ(c.index == kParamInGain ? p.inGainFactor() : p.outGainFactor(), factor);
        }
    }
    p.setParameter(kParamInGain, 0.5f);
    EXPECT_EQ(p.inGainFactor(), 1.0f);
    p.setParameter(kParamOutGain, 1.0f);
    EXPECT_EQ(p.outGainFactor(), 4.0f);
}

TEST(SwitchParameters, AnyValueButZeroSetsTheSwitch) {
    struct Case {
        float v;
        bool on;
    };
    // -0.0 compares equal to zero and is off; NaN compares unequal to it and is on.
    const Case cases[] = {{0.5f, true}, {-0.0f, false}, {kNaN, true}, {0.0f, false}, {-1.0f, true}, {2.0f, true}};
    const char* onTexts[] = {"ON", "GATE", "ON"};
    Probe p;
    for (VstInt32 index : {kParamConstant, kParamGate, kParamLinIntrp}) {
        for (const Case& c : cases) {
            SCOPED_TRACE(testing::Message() << index << " " << c.v);
            p.setParameter(index, c.v);
            EXPECT_EQ(p.getParameter(index), c.on ? 1.0f : 0.0f);
            // Constant, gate and interpolation have consecutive indices, so the difference picks
            // the text from onTexts.
            EXPECT_EQ(display(p, index), c.on ? onTexts[index - kParamConstant] : "OFF");
            const ScalderPrg& record = p.programs[0];
            const bool stored = index == kParamConstant ? record.constant : index == kParamGate ? record.gate
                                                                                                 : record.linIntrp;
            EXPECT_EQ(stored, c.on);
        }
    }
}

TEST(SwitchParameters, ConstantMovesOnlyTheThreshold) {
    Probe p;
    p.setProcessingState({.accL = 0.25f, .accR = 0.5f});
    p.setParameter(kParamConstant, 0.0f);
    EXPECT_EQ(p.threshold(), 0.03125f);
    EXPECT_EQ(p.accL(), 0.25f);
    p.setParameter(kParamConstant, 1.0f);
    EXPECT_EQ(p.threshold(), 0.0f);
    EXPECT_EQ(p.accR(), 0.5f);
}

TEST(SwitchParameters, GateOffClearsTheSilenceCountOnLeavesIt) {
    Probe p;
    ASSERT_EQ(p.silenceCount(), 1000);
    p.setParameter(kParamGate, 1.0f);
    EXPECT_EQ(p.silenceCount(), 1000);
    p.setParameter(kParamGate, 0.0f);
    EXPECT_EQ(p.silenceCount(), 0);
    // 17 is neither 0 nor 1000, so it shows that switching the gate on keeps the count and does
    // not reset it.
    p.setProcessingState({.silenceCount = 17});
    p.setParameter(kParamGate, 1.0f);
    EXPECT_EQ(p.silenceCount(), 17);
}

TEST(ProgramRecord, EveryChangeIsStoredAsReceived) {
    Probe p;
    p.setParameter(kParamSRate, 1.5f);
    p.setParameter(kParamBits, -2.0f);
    p.setParameter(kParamInGain, 0.125f);
    p.setParameter(kParamOutGain, kNaN);
    p.setParameter(kParamDryThru, -0.5f);
    // r refers to the live record, so the reads after the two rejected indices see its present
    // content.
    const ScalderPrg& r = p.programs[0];
    EXPECT_EQ(r.sRate, 1.5f);
    EXPECT_EQ(r.bits, -2.0f);
    EXPECT_EQ(r.inGain, 0.125f);
    EXPECT_TRUE(std::isnan(r.outGain));
    EXPECT_EQ(r.dryThru, -0.5f);
    p.setParameter(8, 0.9f);
    p.setParameter(-1, 0.9f);
    EXPECT_EQ(r.sRate, 1.5f);
    EXPECT_EQ(r.bits, -2.0f);
}

}  // namespace
}  // namespace vorpelix::test
