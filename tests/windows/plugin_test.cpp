// Vorpelix_x64.dll as a Windows host sees it: entry, record, identity, parameters and answers.
#include <cstring>
#include <string>

#include "WindowsPlugin.h"

namespace vorpelix::test {
namespace {

// The text starts with a newline and ends in 36 dashes without one; the comparison with the
// captured output is exact.
const std::string kBanner = "\n VORPELIX RELEASE BEGIN " + std::string(36, '-');

TEST(WindowsEntry, BothExportsGiveTheEffect) {
    // Loads the module directly instead of through PluginHost, because only the raw export
    // addresses matter here. Both names must resolve to the same function.
    HMODULE module = LoadLibraryA(pluginPath().c_str());
    ASSERT_NE(module, nullptr) << GetLastError();
    auto byName = GetProcAddress(module, "VSTPluginMain");
    auto byOldName = GetProcAddress(module, "main");
    EXPECT_NE(byName, nullptr);
    EXPECT_EQ(byName, byOldName);
    FreeLibrary(module);
}

TEST(WindowsEntry, RecordAndBanner) {
    host::PluginHost host;
    // Capture begins before the load because the banner is written to stderr while the plugin
    // loads.
    testing::internal::CaptureStderr();
    ASSERT_TRUE(host.load(pluginPath())) << host.error();
    EXPECT_EQ(testing::internal::GetCapturedStderr(), kBanner);
    AEffect* e = host.effect();
    EXPECT_EQ(e->magic, kEffectMagic);
    EXPECT_EQ(e->uniqueID, fourCharCode('Z', 'k', 'V', 'p'));
    EXPECT_EQ(e->version, 1);
    EXPECT_EQ(e->numInputs, 2);
    EXPECT_EQ(e->numOutputs, 2);
    EXPECT_EQ(e->numParams, 8);
    EXPECT_EQ(e->numPrograms, 1);
    // The mask picks out three flags and requires only the first to be set: float replacing is
    // offered, double replacing and program chunks are not. Other flags are left unchecked.
    EXPECT_EQ(e->flags & (effFlagsCanReplacing | effFlagsCanDoubleReplacing | effFlagsProgramChunks),
              effFlagsCanReplacing);
}

TEST(WindowsEntry, HostVersionZeroGivesNoEffect) {
    host::PluginHost host;
    testing::internal::CaptureStderr();
    // The host answers 0 when asked for its version. The entry must then return null without
    // having printed the banner, and entryReturnedNull tells this from a DLL that could not be
    // loaded.
    EXPECT_FALSE(host.load(pluginPath(), {.versionReply = 0}));
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
    EXPECT_TRUE(host.entryReturnedNull());
}

TEST(WindowsIdentity, Answers) {
    auto host = loadStarted();
    ASSERT_TRUE(host);
    EXPECT_EQ(host->effectName(), "Vorpelix");
    EXPECT_EQ(host->productString(), "Vorpelix");
    EXPECT_EQ(host->vendorString(), "Zelkor Records");
    EXPECT_EQ(host->dispatch(effGetVendorVersion), 1005);
    EXPECT_EQ(host->dispatch(effGetTailSize), 0);
    EXPECT_EQ(host->dispatch(effGetVstVersion), 2400);
    EXPECT_EQ(host->dispatch(effGetPlugCategory), 1);
    EXPECT_EQ(host->dispatch(effGetNumMidiInputChannels), 0);
    EXPECT_EQ(host->dispatch(effGetNumMidiOutputChannels), 0);
    EXPECT_EQ(host->dispatch(effProcessEvents), -1);
    // Index 9 lies past the last parameter, 7, and is still answered with 1: the answer does not
    // depend on a valid index.
    EXPECT_EQ(host->dispatch(effCanBeAutomated, 9), 1);
}

TEST(WindowsIdentity, CanDo) {
    auto host = loadStarted();
    ASSERT_TRUE(host);
    // Matching is exact. A trailing space, a different first letter or a mere prefix of a known
    // question gets -1, just like an unknown one.
    const struct {
        const char* question;
        VstIntPtr answer;
    } cases[] = {
        {"receiveVstEvents", 1}, {"receiveVstMidiEvent", 1}, {"receiveVstTimeInfo", 1},
        {"plugAsChannelInsert", 1}, {"sendVstMidiEvent", 1}, {"sendVstEvents", 1},
        {"sendVstEvents ", -1}, {"ReceiveVstEvents", -1}, {"receiveVst", -1},
        {"bypass", -1}, {"offline", -1}, {"", -1},
    };
    for (const auto& c : cases) {
        // Copied because dispatch takes a writable pointer, which a string literal cannot give.
        std::string question = c.question;
        EXPECT_EQ(host->dispatch(effCanDo, 0, 0, question.data()), c.answer) << '"' << c.question << '"';
    }
}

TEST(WindowsIdentity, OutputPins) {
    auto host = loadStarted();
    ASSERT_TRUE(host);
    for (VstInt32 index : {0, 1}) {
        VstPinProperties pin{};
        // A value set beforehand shows that the plugin fills in label and flags but leaves this
        // field as the host had it.
        pin.arrangementType = 7;
        EXPECT_EQ(host->dispatch(effGetOutputProperties, index, 0, &pin), 1);
        EXPECT_EQ(std::string(pin.label), "Vstx " + std::to_string(index + 1));
        EXPECT_EQ(pin.flags, kVstPinIsActive | kVstPinIsStereo);
        EXPECT_EQ(pin.arrangementType, 7);
    }
    // Index 2 is one past the two outputs: the answer is 0 and the host's record keeps its
    // contents.
    VstPinProperties untouched{};
    std::strcpy(untouched.label, "host");
    EXPECT_EQ(host->dispatch(effGetOutputProperties, 2, 0, &untouched), 0);
    EXPECT_EQ(std::string(untouched.label), "host");
}

TEST(WindowsParameters, TableAsTheHostSeesIt) {
    auto host = loadStarted();
    ASSERT_TRUE(host);
    // Values as they stand right after loading. They are compared exactly, which works because 0,
    // 0.25, 0.5 and 1 have exact float representations. The displays include padding, as in \"
    // 0\".
    const struct {
        const char* name;
        const char* label;
        float value;
        const char* display;
    } table[] = {
        {"s.rate", "Hz", 0.0f, "44100"}, {"bits", "bits", 0.25f, "4.00"}, {"In Gain", "%", 0.5f, "100"},
        {"Out Gain", "%", 0.5f, "100"},  {"Dry Thru", "%", 0.0f, " 0"},   {"Constant", "%", 1.0f, "ON"},
        {"Gate", "%", 1.0f, "GATE"},     {"LinIntrp", "%", 0.0f, "OFF"},
    };
    for (VstInt32 i = 0; i < 8; ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(host->parameterName(i), table[i].name);
        EXPECT_EQ(host->parameterLabel(i), table[i].label);
        EXPECT_EQ(host->getParameter(i), table[i].value);
        EXPECT_EQ(host->parameterDisplay(i), table[i].display);
    }
    // The current program's name carries a number, while the same program asked for by index gives
    // the bare name.
    EXPECT_EQ(host->programName(), "Init 1");
    char indexed[64] = {};
    EXPECT_EQ(host->dispatch(effGetProgramNameIndexed, 0, 0, indexed), 1);
    EXPECT_STREQ(indexed, "Init");
}

TEST(WindowsParameters, DisplayFollowsTheValue) {
    auto host = loadStarted();
    ASSERT_TRUE(host);
    // Mostly the opposite ends from the defaults. Parameter 0 runs downwards, from 44100 at 0 to
    // 1002 at 1. In Gain is not linear: 0.5 shows 100 but 1.0 shows 400. Parameter 7 already reads
    // ON at 0.5.
    const struct {
        VstInt32 index;
        float value;
        const char* display;
    } cases[] = {
        {0, 1.0f, "1002"}, {1, 1.0f, "16.00"}, {2, 1.0f, "400"}, {3, 0.0f, " 0"},
        {4, 1.0f, "100"},                 {5, 0.0f, "OFF"},   {6, 0.0f, "OFF"}, {7, 0.5f, "ON"},
    };
    // All rows use the same effect and nothing is reset in between. Each index occurs once, so
    // every row sets its own parameter before reading it.
    for (const auto& c : cases) {
        host->setParameter(c.index, c.value);
        EXPECT_EQ(host->parameterDisplay(c.index), c.display) << c.index;
    }
}

}  // namespace
}  // namespace vorpelix::test
