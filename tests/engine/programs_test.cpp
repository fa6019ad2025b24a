// The program record, program selection and the three program-name requests.
#include <gtest/gtest.h>

#include <cstring>

#include "Plugins.h"
#include "Probe.h"

namespace vorpelix::test {
namespace {

// Checks how the program's name is stored, cut and handed back, and what choosing a program does
// to the parameters and the values derived from them. The parameterised tests send requests to a
// started host and expect its message list to stay empty. The plain tests use a Probe to read the
// accumulator, hold length, slope and threshold, which the host requests here do not return.
class Programs : public testing::TestWithParam<Profile> {};

TEST_P(Programs, NamesAsTheHostReadsThem) {
    auto host = loadStarted(GetParam());
    ASSERT_TRUE(host);
    char indexed[64];
    EXPECT_EQ(host->dispatch(effGetProgramNameIndexed, 0, 7, indexed), 1);
    EXPECT_STREQ(indexed, "Init");
    for (VstInt32 index : {1, -1}) {
        // Filling the buffer first shows that a refused index writes nothing, since even an empty
        // string would change the first byte.
        std::memset(indexed, 'x', sizeof indexed);
        EXPECT_EQ(host->dispatch(effGetProgramNameIndexed, index, 0, indexed), 0);
        EXPECT_EQ(indexed[0], 'x');
    }

    struct Case {
        std::string set;
        std::string current;
        std::string stored;
    };
    // Only the exact name "Init" gains a " 1", and only in effGetProgramName; "init" and "Init "
    // pass through unchanged. Longer names keep their first 23 characters, so 30 and 64 both come
    // back as 23.
    const Case cases[] = {
        {"Init", "Init 1", "Init"},
        {"Init 1", "Init 1", "Init 1"},
        {"init", "init", "init"},
        {"", "", ""},
        {"Init ", "Init ", "Init "},
        {std::string(30, 'a'), std::string(23, 'a'), std::string(23, 'a')},
        {std::string(64, 'b'), std::string(23, 'b'), std::string(23, 'b')},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.set);
        std::string name = c.set;
        host->dispatch(effSetProgramName, 0, 0, name.data());
        char current[64];
        std::memset(current, 'x', sizeof current);
        host->dispatch(effGetProgramName, 0, 0, current);
        EXPECT_EQ(std::string(current), c.current);
        // Bytes after the terminator must stay untouched, so padding the rest of the field would
        // fail: for 23 characters the check starts at index 24.
        for (std::size_t k = c.current.size() + 1; k < sizeof current; ++k)
            ASSERT_EQ(current[k], 'x');
        EXPECT_EQ(host->dispatch(effGetProgramNameIndexed, 0, 0, indexed), 1);
        EXPECT_EQ(std::string(indexed), c.stored);
    }
    EXPECT_TRUE(host->messages().empty());
}

TEST_P(Programs, SelectionSendsTheHostNothingAndKeepsEdits) {
    auto host = loadStarted(GetParam());
    ASSERT_TRUE(host);
    host->setParameter(kParamBits, 0.75f);
    host->setParameter(kParamGate, 0.3f);
    host->setParameter(kParamDryThru, -2.0f);
    host->dispatch(effSetProgram, 0, 0);
    EXPECT_EQ(host->getParameter(kParamBits), 0.75f);
    EXPECT_EQ(host->getParameter(kParamGate), 1.0f);
    EXPECT_EQ(host->getParameter(kParamDryThru), -2.0f);
    EXPECT_EQ(host->dispatch(effGetProgram), 0);
    EXPECT_TRUE(host->messages().empty());
}

TEST(ProgramSelection, IndicesOutsideTheRangeDoNothing) {
    Probe p;
    p.setProcessingState({.accL = 0.5f});  // selecting a program would clear it through "bits"
    for (VstInt32 index : {1, -1, 1000}) {
        p.setProgram(index);
        EXPECT_EQ(p.getProgram(), 0);
        EXPECT_EQ(p.accL(), 0.5f);
    }
    p.dispatcher(effSetProgram, 0, -1, nullptr, 0.0f);
    p.dispatcher(effSetProgram, 0, 5, nullptr, 0.0f);
    EXPECT_EQ(p.accL(), 0.5f);
    // The valid index does clear the accumulator, which shows that the earlier checks could have
    // failed.
    p.dispatcher(effSetProgram, 0, 0, nullptr, 0.0f);
    EXPECT_EQ(p.accL(), 0.0f);
}

TEST(ProgramSelection, DerivesTheHoldAgainFromTheNewRate) {
    Probe p;
    p.setParameter(kParamSRate, 1.0f);
    ASSERT_EQ(p.holdLength(), 44);
    p.setSampleRate(96000.0f);
    // Neither the new rate nor suspend changes the hold of 44; only the selection below moves it
    // to 96, and the slope to 1/96 with it.
    p.suspend();
    EXPECT_EQ(p.holdLength(), 44);
    p.setProgram(0);
    EXPECT_EQ(p.holdLength(), 96);
    EXPECT_EQ(p.slope(), 1.0f / 96.0f);
}

TEST(ProgramSelection, ThresholdEndsAsConstantMakesIt) {
    Probe p;
    p.setParameter(kParamConstant, 0.0f);
    p.setParameter(kParamBits, 0.5f);
    // At "bits" 0.5 the step is 1/256, and with "Constant" off the threshold must end at half of
    // that, 1/512, after the selection.
    p.setProgram(0);
    EXPECT_EQ(p.threshold(), 0.001953125f);
    EXPECT_FALSE(p.programs[0].constant);
}

}  // namespace

VORPELIX_BOTH_PROFILES(Programs);

}  // namespace vorpelix::test
