// The effect's life as a host sees it: the entry, the record, the banner, mains and close.
#include <gtest/gtest.h>

#include "Plugins.h"
#include "Probe.h"

namespace vorpelix::test {
namespace {

// Follows an effect from loading to closing, partly through a plugin host that loads the library
// at the profile's path and partly through a Probe that reads fields directly. The host tests are
// parameterised by profile and check what loading returns and writes to the error stream. The
// probe tests cover what the binary interface does not expose: when the sample rate copy is taken,
// what mains on and off reset, and the state after construction.
class Lifecycle : public testing::TestWithParam<Profile> {};

TEST_P(Lifecycle, RecordAsTheHostSeesIt) {
    host::PluginHost host;
    testing::internal::CaptureStderr();
    ASSERT_TRUE(host.load(GetParam().path)) << host.error();
    const std::string banner = testing::internal::GetCapturedStderr();
    // The banner starts with a line break and ends without one, so EachInstanceWritesOneBanner can
    // expect two copies joined directly.
    EXPECT_EQ(banner, "\n VORPELIX RELEASE BEGIN " + std::string(36, '-'));

    AEffect* e = host.effect();
    EXPECT_EQ(e->magic, kEffectMagic);
    EXPECT_EQ(e->numPrograms, 1);
    EXPECT_EQ(e->numParams, 8);
    EXPECT_EQ(e->numInputs, 2);
    EXPECT_EQ(e->numOutputs, 2);
    EXPECT_EQ(e->uniqueID, fourCharCode('Z', 'k', 'V', 'p'));
    EXPECT_EQ(e->version, 1);
    EXPECT_TRUE(e->flags & effFlagsCanReplacing);
    EXPECT_FALSE(e->flags & effFlagsCanDoubleReplacing);
    EXPECT_FALSE(e->flags & effFlagsProgramChunks);
    EXPECT_EQ(host.dispatch(effGetProgram), 0);
    EXPECT_EQ(host.programName(), "Init 1");

    // The only message during loading is the version question.
    auto messages = host.messages();
    // Fatal, because the next line indexes the first message.
    ASSERT_EQ(messages.size(), 1u);
    EXPECT_EQ(messages[0].opcode, audioMasterVersion);
}

TEST_P(Lifecycle, VersionZeroGivesNoEffectAndNoBanner) {
    host::PluginHost host;
    testing::internal::CaptureStderr();
    // With a version reply of 0 the entry returns null, and the empty capture shows that this is
    // settled before the banner is written.
    EXPECT_FALSE(host.load(GetParam().path, {.versionReply = 0}));
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
    EXPECT_TRUE(host.entryReturnedNull());
}

TEST_P(Lifecycle, EachInstanceWritesOneBanner) {
    host::PluginHost a;
    host::PluginHost b;
    testing::internal::CaptureStderr();
    ASSERT_TRUE(a.load(GetParam().path));
    ASSERT_TRUE(b.load(GetParam().path));
    const std::string banner = "\n VORPELIX RELEASE BEGIN " + std::string(36, '-');
    EXPECT_EQ(testing::internal::GetCapturedStderr(), banner + banner);
}

TEST_P(Lifecycle, CloseAnswersOneAndReleasesTheEffect) {
    host::PluginHost host;
    ASSERT_TRUE(host.load(GetParam().path));
    // The leak check sees anything the close leaves behind.
    EXPECT_EQ(host.dispatch(effClose), 1);
    EXPECT_EQ(host.effect(), nullptr);
}

VORPELIX_BOTH_PROFILES(Lifecycle);

TEST(SampleRateCopy, TakenOnlyAtConstructionAndMainsOff) {
    struct Case {
        float hostRate;
        float copy;
    };
    // Rates below 44000 are replaced by 44100 and higher ones are kept: 43999 gives 44100, 44000
    // stays.
    const Case cases[] = {{48000.0f, 48000.0f}, {22050.0f, 44100.0f}, {43999.0f, 44100.0f},
                          {44000.0f, 44000.0f}, {96000.0f, 96000.0f}, {32000.0f, 44100.0f}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.hostRate);
        Probe p;
        EXPECT_EQ(p.curSampleRate, 44100.0f);
        p.dispatcher(effSetSampleRate, 0, 0, nullptr, c.hostRate);
        p.dispatcher(effMainsChanged, 0, 1, nullptr, 0.0f);
        EXPECT_EQ(p.curSampleRate, 44100.0f);
        p.dispatcher(effMainsChanged, 0, 0, nullptr, 0.0f);
        EXPECT_EQ(p.curSampleRate, c.copy);
        // A rate set while off does not count until the next mains-off.
        p.dispatcher(effSetSampleRate, 0, 0, nullptr, 192000.0f);
        p.dispatcher(effMainsChanged, 0, 1, nullptr, 0.0f);
        EXPECT_EQ(p.curSampleRate, c.copy);
    }
}

TEST(SampleRateCopy, HoldKeepsTheOldRateUntilSetAgain) {
    Probe p;
    p.setParameter(kParamSRate, 1.0f);
    p.setSampleRate(96000.0f);
    p.suspend();
    // The hold of 44 came from the old rate of 44100 and is not recomputed by suspend, while the
    // text divides the new rate by it: 96000 / 44 = 2181.8, shown as 2182.
    EXPECT_EQ(p.holdLength(), 44);
    EXPECT_EQ(p.slope(), 1.0f / 44.0f);
    char text[16];
    p.getParameterDisplay(kParamSRate, text);
    EXPECT_STREQ(text, "2182");
    p.setParameter(kParamSRate, 1.0f);
    EXPECT_EQ(p.holdLength(), 96);
}

TEST(Mains, OffClearsAccumulatorsButNotTheCounters) {
    Probe p;
    p.setProcessingState({.holdCounter = 7, .silenceCount = 12, .accL = 0.5f, .accR = -0.5f, .prevL = 0.25f, .prevR = -0.25f});
    p.dispatcher(effMainsChanged, 0, 0, nullptr, 0.0f);
    EXPECT_EQ(p.accL(), 0.0f);
    EXPECT_EQ(p.accR(), 0.0f);
    EXPECT_EQ(p.prevL(), 0.0f);
    EXPECT_EQ(p.prevR(), 0.0f);
    EXPECT_EQ(p.holdCounter(), 7);
    EXPECT_EQ(p.silenceCount(), 12);
    // Mains on comes three times with no off between; each time the count is put at 1000, which
    // makes silence muted from the first sample.
    for (int i = 0; i < 3; ++i) {
        EXPECT_EQ(p.dispatcher(effMainsChanged, 0, 1, nullptr, 0.0f), 0);
        EXPECT_EQ(p.silenceCount(), 1000);
    }
}

TEST(Construction, StateOfAFreshEffect) {
    Probe p;
    // The expected numbers follow from the initial parameters: bits 0.25 gives 2^-4 = 0.0625, gain
    // 0.5 gives 0.5 x 0.5 x 4 = 1, and constant being on makes the threshold 0.
    EXPECT_EQ(p.holdLength(), 0);
    EXPECT_EQ(p.holdCounter(), 0);
    EXPECT_EQ(p.slope(), 1.0f);
    EXPECT_EQ(p.stepSize(), 0.0625f);
    EXPECT_EQ(p.threshold(), 0.0f);
    EXPECT_EQ(p.inGainFactor(), 1.0f);
    EXPECT_EQ(p.outGainFactor(), 1.0f);
    EXPECT_EQ(p.silenceCount(), 1000);
    EXPECT_EQ(p.curSampleRate, 44100.0f);
    EXPECT_EQ(p.getProgram(), 0);
    EXPECT_STREQ(p.programs[0].name, "Init");
}

}  // namespace
}  // namespace vorpelix::test
