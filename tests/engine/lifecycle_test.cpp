// The effect's life as a host sees it: the entry, the record, the banner, mains and close.
#include <gtest/gtest.h>

#include "Plugins.h"

namespace vorpelix::test {
namespace {

class Lifecycle : public testing::TestWithParam<Profile> {};

TEST_P(Lifecycle, RecordAsTheHostSeesIt) {
    host::PluginHost host;
    testing::internal::CaptureStderr();
    ASSERT_TRUE(host.load(GetParam().path)) << host.error();
    const std::string banner = testing::internal::GetCapturedStderr();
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
    ASSERT_EQ(messages.size(), 1u);
    EXPECT_EQ(messages[0].opcode, audioMasterVersion);
}

TEST_P(Lifecycle, VersionZeroGivesNoEffectAndNoBanner) {
    host::PluginHost host;
    testing::internal::CaptureStderr();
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

VORPELIX_BOTH_PROFILES(Lifecycle);

}  // namespace
}  // namespace vorpelix::test
