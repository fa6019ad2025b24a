// The effect's answers to a host's queries, asked through the binary interface of both modules.
#include <gtest/gtest.h>

#include <array>
#include <climits>
#include <cstring>
#include <string>

#include "Canary.h"
#include "Plugins.h"
#include "source/Parameters.h"

namespace vorpelix::test {
namespace {

// Each test gets a freshly loaded and started effect of the profile under test, so settings made
// in one cannot affect the next.
class Queries : public testing::TestWithParam<Profile> {
protected:
    void SetUp() override {
        host = loadStarted(GetParam());
        // A fatal failure in SetUp makes GoogleTest skip the test body, so the tests can use host
        // without checking it.
        ASSERT_NE(host, nullptr);
    }

    // Takes the string by value because the dispatcher wants a writable pointer; the copy lives
    // until the call returns.
    VstIntPtr canDo(std::string question) { return host->dispatch(effCanDo, 0, 0, question.data()); }

    std::unique_ptr<host::PluginHost> host;
};

TEST_P(Queries, CanDoAnswersYesOnlyToItsOwnStrings) {
    for (const char* yes : {"receiveVstEvents", "receiveVstMidiEvent", "receiveVstTimeInfo", "plugAsChannelInsert",
                            "sendVstMidiEvent", "sendVstEvents"})
        EXPECT_EQ(canDo(yes), 1) << yes;
    // Near misses of the accepted strings: an extra space, other case, a cut or added letter, a
    // doubled string. They fail only if the whole text is compared exactly, not just a prefix. The
    // answer must be -1, not 0.
    for (const char* no : {"receiveVstEvents ", " receiveVstEvents", "receiveVSTEvents", "ReceiveVstMidiEvent",
                           "receiveVstTimeInf", "plugAsChannel", "sendVstEvent", "sendVstMidiEvents", "bypass",
                           "offline", "midiProgramNames", "", "receiveVstEventsreceiveVstEvents"})
        EXPECT_EQ(canDo(no), -1) << '"' << no << '"';
}

TEST_P(Queries, IdentityTextsAndNumbers) {
    struct TextCase {
        VstInt32 opcode;
        const char* text;
    };
    for (const TextCase& c : {TextCase{effGetEffectName, "Vorpelix"},
                              TextCase{effGetProductString, "Vorpelix"},
                              TextCase{effGetVendorString, "Zelkor Records"}}) {
        CanaryBuffer buffer(0);
        EXPECT_EQ(host->dispatch(c.opcode, 0, 0, buffer.data()), 1) << c.opcode;
        EXPECT_STREQ(buffer.data(), c.text) << c.opcode;
        // "Vorpelix" fills nine bytes with its NUL; everything from the tenth on must be intact.
        EXPECT_TRUE(buffer.untouchedAfter(std::strlen(c.text) + 1)) << c.opcode << " wrote past its NUL";
    }

    struct NumberCase {
        VstInt32 opcode;
        VstIntPtr answer;
    };
    const Profile& profile = GetParam();
    // Vendor version and tail size differ by profile and come from it; the other answers are the
    // same for both.
    for (const NumberCase& c : {NumberCase{effGetVendorVersion, profile.vendorVersion},
                                NumberCase{effGetPlugCategory, kPlugCategEffect},
                                NumberCase{effGetNumMidiInputChannels, 0},
                                NumberCase{effGetNumMidiOutputChannels, 0},
                                NumberCase{effGetVstVersion, 2400},
                                NumberCase{effGetTailSize, profile.tailSize},
                                NumberCase{effSetBypass, 0},
                                NumberCase{effSetProcessPrecision, 0},
                                NumberCase{effHasMidiProgramsChanged, 0}})
        EXPECT_EQ(host->dispatch(c.opcode), c.answer) << c.opcode;
    // The table asked these two with value 0; asking to switch them on is refused in the same way.
    EXPECT_EQ(host->dispatch(effSetBypass, 0, 1), 0);
    EXPECT_EQ(host->dispatch(effSetProcessPrecision, 0, 1), 0);
}

// The base answers that take a record or text: each refuses and leaves the host's bytes alone.
TEST_P(Queries, BaseAnswersLeaveTheRecordAlone) {
    struct Case {
        VstInt32 opcode;
        VstInt32 index;
        VstIntPtr answer;
    };
    // The usual refusal is 0, but the current MIDI program is answered with -1.
    for (const Case& c : {Case{effGetChunk, 0, 0}, Case{effGetChunk, 1, 0}, Case{effString2Parameter, 0, 0},
                          Case{effString2Parameter, 7, 0}, Case{effGetInputProperties, 0, 0},
                          Case{effGetInputProperties, 1, 0}, Case{effGetParameterProperties, 0, 0},
                          Case{effGetMidiProgramName, 0, 0}, Case{effGetCurrentMidiProgram, 0, -1},
                          Case{effGetMidiProgramCategory, 0, 0}, Case{effHasMidiProgramsChanged, 0, 0}}) {
        CanaryBuffer buffer(0);
        // Four bytes are the three characters and the NUL, which is why the check below starts
        // after byte 4.
        std::memcpy(buffer.data(), "0.5", 4);  // a text for string2parameter, harmless for the rest
        EXPECT_EQ(host->dispatch(c.opcode, c.index, 0, buffer.data()), c.answer) << c.opcode;
        EXPECT_STREQ(buffer.data(), "0.5") << c.opcode;
        EXPECT_TRUE(buffer.untouchedAfter(4)) << c.opcode;
    }
    // The refused text-to-value requests set nothing.
    EXPECT_EQ(host->getParameter(kParamSRate), 0.0f);
    // Both parameters still have their starting value of 0, so a stored 0.5 would show.
    EXPECT_EQ(host->getParameter(kParamLinIntrp), 0.0f);
}

// Negative and extreme indexes get the same yes as 0: the answer does not depend on the index
// being in range.
TEST_P(Queries, EveryParameterIndexCanBeAutomated) {
    for (VstInt32 index : {0, 1, 5, 7, 8, 9, 100, -1, INT_MAX, INT_MIN})
        EXPECT_EQ(host->dispatch(effCanBeAutomated, index), 1) << index;
}

TEST_P(Queries, KeyNamesAreFourBlanksForAnyChannelAndKey) {
    struct Case {
        VstInt32 channel;
        VstInt32 program;
        VstInt32 key;
    };
    for (const Case& c : {Case{0, 0, 0}, Case{15, 3, 127}, Case{-1, -7, 60}, Case{16, INT_MAX, INT_MIN},
                          Case{INT_MIN, 1, 200}}) {
        MidiKeyName name;
        // The pattern marks each byte, so one that the effect wrote can be told from one it left.
        // Program and key are set afterwards, as they are the host's part of the record.
        std::memset(&name, 0xA5, sizeof name);
        name.thisProgramIndex = c.program;
        name.thisKeyNumber = c.key;
        EXPECT_EQ(host->dispatch(effGetMidiKeyName, c.channel, 0, &name), 1);
        EXPECT_STREQ(name.keyName, "    ");
        const auto* bytes = reinterpret_cast<const unsigned char*>(name.keyName);
        // Four blanks and the NUL take bytes 0 to 4, so the pattern must continue from byte 5.
        for (std::size_t i = 5; i < sizeof name.keyName; ++i)
            ASSERT_EQ(bytes[i], 0xA5) << "key name byte " << i << " written past the NUL";
        // These held the pattern before the call, so a zero proves that the effect cleared them.
        EXPECT_EQ(name.reserved, 0);
        EXPECT_EQ(name.flags, 0);
        // The host's own fields come back unchanged, even for values such as INT_MIN that name no
        // key.
        EXPECT_EQ(name.thisProgramIndex, c.program);
        EXPECT_EQ(name.thisKeyNumber, c.key);
    }
}

TEST_P(Queries, OutputPinsZeroAndOneAreActiveStereo) {
    auto patterned = [] {
        VstPinProperties pin;
        std::memset(&pin, 0x5C, sizeof pin);
        return pin;
    };
    // A reference copy of the filled record, against which the bytes left alone are compared.
    const VstPinProperties untouched = patterned();
    for (VstInt32 index : {0, 1}) {
        VstPinProperties pin = patterned();
        EXPECT_EQ(host->dispatch(effGetOutputProperties, index, 0, &pin), 1);
        EXPECT_STREQ(pin.label, index == 0 ? "Vstx 1" : "Vstx 2");
        const auto* label = reinterpret_cast<const unsigned char*>(pin.label);
        // The label is six characters and a NUL, so the pattern must continue from byte 7.
        for (std::size_t i = 7; i < sizeof pin.label; ++i)
            ASSERT_EQ(label[i], 0x5C) << "label byte " << i << " written past the NUL";
        EXPECT_EQ(pin.flags, kVstPinIsActive | kVstPinIsStereo);
        // The effect fills in only label and flags; the rest of the record keeps the host's bytes.
        EXPECT_EQ(pin.arrangementType, untouched.arrangementType);
        EXPECT_EQ(std::memcmp(pin.shortLabel, untouched.shortLabel, sizeof pin.shortLabel), 0);
        EXPECT_EQ(std::memcmp(pin.future, untouched.future, sizeof pin.future), 0);
    }
    // For an output that does not exist the answer is 0 and the whole record must stay as it was.
    for (VstInt32 index : {2, 3, -1, INT_MIN, INT_MAX}) {
        VstPinProperties pin = patterned();
        EXPECT_EQ(host->dispatch(effGetOutputProperties, index, 0, &pin), 0) << index;
        EXPECT_EQ(std::memcmp(&pin, &untouched, sizeof pin), 0) << "output " << index << " wrote the record";
    }
    // The inputs are not described.
    VstPinProperties pin = patterned();
    EXPECT_EQ(host->dispatch(effGetInputProperties, 0, 0, &pin), 0);
    EXPECT_EQ(std::memcmp(&pin, &untouched, sizeof pin), 0);
}

TEST_P(Queries, EventsAreAnsweredMinusOneAndIgnored) {
    VstEvents empty{};
    VstEvent note{};
    note.type = 1;  // a MIDI event: note on, middle C
    note.byteSize = sizeof note;
    note.data[0] = '\x90';
    note.data[1] = 60;
    note.data[2] = 100;
    VstEvents two{};
    two.numEvents = 2;
    // The same event twice is enough, as the effect is expected to ignore both.
    two.events[0] = &note;
    two.events[1] = &note;
    VstEvents lying{};
    lying.numEvents = 1000;  // the block is never read, so a count past the array is harmless

    // Two effects with the same history, one of them sent events halfway: the output is the same.
    auto quiet = loadStarted(GetParam());
    ASSERT_NE(quiet, nullptr);
    std::array<float, 64> inL{}, inR{};
    for (std::size_t i = 0; i < inL.size(); ++i) {
        inL[i] = 0.01f * static_cast<float>(i);
        inR[i] = -0.005f * static_cast<float>(i);
    }
    float* ins[] = {inL.data(), inR.data()};
    // Runs the same 64 input frames through an effect and returns both channels in one array, left
    // in the first half, right in the second.
    auto block = [&](host::PluginHost& h) {
        std::array<float, 128> out{};
        float* outs[] = {out.data(), out.data() + 64};
        h.processReplacing(ins, outs, 64);
        return out;
    };
    // The first block gives both effects the same settings and running state. Events then go to
    // one of them only, so a difference in the second block could come from nothing else.
    for (auto* h : {host.get(), quiet.get()}) {
        h->setParameter(kParamSRate, 0.3f);
        h->setParameter(kParamBits, 0.4f);
        block(*h);
    }
    for (VstEvents* events : {&empty, &two, &lying})
        EXPECT_EQ(host->dispatch(effProcessEvents, 0, 0, events), -1);
    // A null pointer must get the same answer as a real block.
    EXPECT_EQ(host->dispatch(effProcessEvents), -1);  // no block at all
    EXPECT_EQ(block(*host), block(*quiet));
}

// Changes two parameters and switches the mains off, then repeats a sample of the earlier queries.
// A host may ask them at any time, so the answers must match those of a running effect.
TEST_P(Queries, AnswersDoNotDependOnTheEffectsState) {
    host->setParameter(kParamBits, 0.9f);
    host->setParameter(kParamGate, 0.0f);
    host->dispatch(effMainsChanged, 0, 0);
    EXPECT_EQ(canDo("receiveVstTimeInfo"), 1);
    EXPECT_EQ(host->effectName(), "Vorpelix");
    EXPECT_EQ(host->dispatch(effGetVendorVersion), GetParam().vendorVersion);
    EXPECT_EQ(host->dispatch(effGetTailSize), GetParam().tailSize);
    VstPinProperties pin{};
    EXPECT_EQ(host->dispatch(effGetOutputProperties, 1, 0, &pin), 1);
    EXPECT_STREQ(pin.label, "Vstx 2");
}

VORPELIX_BOTH_PROFILES(Queries);

}  // namespace
}  // namespace vorpelix::test
