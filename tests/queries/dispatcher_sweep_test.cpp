// Every dispatcher request from -1 to 200, with a record or with no pointer: the effect answers,
// writes no more than VST 2.4 allows, and afterwards works as a fresh one does.
#include <gtest/gtest.h>

#include <climits>
#include <cmath>
#include <cstdint>
#include <limits>
#include <string>
#include <vector>

#include "Canary.h"
#include "Plugins.h"
#include "source/Parameters.h"
#include "RequestLimits.h"

namespace vorpelix::test {
namespace {

struct Arguments {
    VstInt32 index;
    VstIntPtr value;
    float opt;
};

constexpr float kNaN = std::numeric_limits<float>::quiet_NaN();
constexpr float kInf = std::numeric_limits<float>::infinity();

const Arguments kArguments[] = {
    {0, 0, 0.0f},       {1, 1, 1.0f},         {7, -1, 44100.0f},         {8, 2, kNaN},
    {-1, 1000, -kInf},  {INT_MAX, INTPTR_MAX, 1e30f}, {INT_MIN, INTPTR_MIN, -0.0f},
};

// What a host sees of an effect: parameter values and texts, the program name and a block of audio.
struct Observation {
    std::vector<float> values;
    std::vector<std::string> texts;
    std::vector<float> audio;
};

// Puts the effect in a known state through requests a host makes anyway, then observes it.
Observation observe(host::PluginHost& host) {
    host.dispatch(effSetSampleRate, 0, 0, nullptr, 44100.0f);
    host.dispatch(effMainsChanged, 0, 0);
    host.dispatch(effMainsChanged, 0, 1);
    char name[kVstMaxProgNameLen] = "Init";
    host.dispatch(effSetProgramName, 0, 0, name);
    host.dispatch(effSetProgram, 0, 0);
    const float settings[kNumParams] = {0.3f, 0.4f, 0.6f, 0.7f, 0.2f, 0.0f, 1.0f, 1.0f};
    for (VstInt32 i = 0; i < kNumParams; ++i)
        host.setParameter(i, settings[i]);

    Observation seen;
    for (VstInt32 i = 0; i < kNumParams; ++i) {
        seen.values.push_back(host.getParameter(i));
        seen.texts.push_back(host.parameterName(i) + "|" + host.parameterLabel(i) + "|" + host.parameterDisplay(i));
    }
    seen.texts.push_back(host.programName());
    constexpr VstInt32 kFrames = 256;
    std::vector<float> in(2 * kFrames);
    for (VstInt32 i = 0; i < kFrames; ++i) {
        in[i] = 0.8f * std::sin(0.05f * static_cast<float>(i));
        in[kFrames + i] = (i / 16) % 2 ? 0.3f : -0.3f;
    }
    seen.audio.assign(2 * kFrames, 0.0f);
    float* ins[] = {in.data(), in.data() + kFrames};
    float* outs[] = {seen.audio.data(), seen.audio.data() + kFrames};
    host.processReplacing(ins, outs, kFrames);
    return seen;
}

// Sends one request as a fair host would: a record of the size VST 2.4 gives the request, or none.
// Returns false when the plug-in wrote past that size.
bool send(host::PluginHost& host, VstInt32 opcode, const Arguments& a, bool withRecord) {
    if (!withRecord) {
        host.dispatch(opcode, a.index, valueIsPointer(opcode) ? 0 : a.value, nullptr, a.opt);
        return true;
    }
    const std::size_t writable = writableBytes(opcode);
    CanaryBuffer record(writable);
    CanaryBuffer valueRecord(writable);
    const VstIntPtr value = valueIsPointer(opcode) ? reinterpret_cast<VstIntPtr>(valueRecord.data()) : a.value;
    host.dispatch(opcode, a.index, value, record.data(), a.opt);
    return record.untouchedAfter(writable) && valueRecord.untouchedAfter(writable);
}

class DispatcherSweep : public testing::TestWithParam<Profile> {};

TEST_P(DispatcherSweep, AnyRequestLeavesTheEffectWorking) {
    auto reference = loadStarted(GetParam());
    auto host = loadStarted(GetParam());
    ASSERT_NE(reference, nullptr);
    ASSERT_NE(host, nullptr);
    const AEffect record = *host->effect();

    for (bool withRecord : {true, false}) {
        for (VstInt32 opcode = -1; opcode <= 200; ++opcode) {
            // The close request ends the effect by definition.
            if (opcode == effClose)
                continue;
            for (const Arguments& a : kArguments) {
                // The editor-open pointer is the host's parent window, never a buffer: a host can
                // only pass a real window or none.
                if (opcode == effEditOpen && withRecord)
                    continue;
                EXPECT_TRUE(send(*host, opcode, a, withRecord))
                    << "opcode " << opcode << " index " << a.index << " wrote past " << writableBytes(opcode)
                    << " bytes";
                if (opcode == effEditOpen)
                    host->dispatch(effEditClose);
            }
            const AEffect& now = *host->effect();
            ASSERT_EQ(now.magic, record.magic) << "after opcode " << opcode;
            ASSERT_EQ(now.numParams, record.numParams) << "after opcode " << opcode;
            ASSERT_EQ(now.uniqueID, record.uniqueID) << "after opcode " << opcode;
            ASSERT_EQ(now.flags, record.flags) << "after opcode " << opcode;
            ASSERT_EQ(now.processReplacing, record.processReplacing) << "after opcode " << opcode;
        }
    }

    const Observation expected = observe(*reference);
    const Observation seen = observe(*host);
    EXPECT_EQ(seen.values, expected.values);
    EXPECT_EQ(seen.texts, expected.texts);
    EXPECT_EQ(seen.audio, expected.audio);
}

VORPELIX_BOTH_PROFILES(DispatcherSweep);

}  // namespace
}  // namespace vorpelix::test
