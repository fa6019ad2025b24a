// Values between the effect and the window: host changes shown in the window, and the user's
// gestures reaching the host, for the profile this test is built for.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "EditorFixture.h"

namespace vorpelix::test {
namespace {

using namespace VSTGUI;
using Type = platform::PointerEvent::Type;

#if defined(VORPELIX_PROFILE_X64)
// Picks which of the two expected message lists a gesture is held to.
constexpr bool kX64 = true;
#else
constexpr bool kX64 = false;
#endif

class Exchange : public EditorTest {
protected:
    // The order matters: the frame exists only after open(), idle() leaves the views clean for the
    // tests that look at dirty flags, and clear() drops whatever opening sent. The fatal assertion
    // keeps a test body from running without a frame.
    void SetUp() override {
        EditorTest::SetUp();
        ASSERT_TRUE(open());
        frame()->idle();
        clear();
    }
    // The cast is unchecked, so t must be the index of a switch.
    bool isOn(int t) { return static_cast<COnOffButton*>(control(t))->isOn(); }
};

TEST_F(Exchange, HostChangesReachLabelsAndControls) {
    struct Case {
        VstInt32 index;
        float value;
        const char* text;  // null for the switches
        // The control's value is limited to 1 while the label follows the raw parameter: 2.0 reads
        // "1600 %" but leaves the knob at 1.0.
        float shown;
    } cases[] = {
        {kParamInGain, 0.5f, "100 %", 0.5f},  {kParamDryThru, 0.0f, " 0 %", 0.0f},
        {kParamBits, 0.25f, "4.00", 0.25f},   {kParamSRate, 1.0f, nullptr, 1.0f},
        {kParamInGain, 2.0f, "1600 %", 1.0f}, {kParamOutGain, 0.0f, " 0 %", 0.0f},
        {kParamGate, 0.0f, nullptr, 0.0f},    {kParamGate, 1.0f, nullptr, 1.0f},
    };
    for (const Case& c : cases) {
        hostSets(c.index, c.value);
        if (c.text) {
            EXPECT_EQ(label(c.index), c.text) << c.index << " " << c.value;
        }
        EXPECT_EQ(control(c.index)->getValue(), c.shown) << c.index << " " << c.value;
    }
    // The table gives no text for this parameter, so its label is checked here, which also shows
    // that the later rows left it alone.
    EXPECT_EQ(label(kParamSRate), "1002");
    // A change that came from the host must not be echoed back to it as automation.
    EXPECT_TRUE(sent().empty());
}

// A switch shows what the effect does: on for every value but zero.
TEST_F(Exchange, SwitchFollowsTheEffectsStateForAnyValue) {
    struct Case {
        // The edge cases follow from comparing with zero: NaN is unequal to it and counts as on,
        // -0.0 equals it and counts as off, and 1e-30 is on because there is no threshold.
        float value;
        bool on;
    } cases[] = {{0.5f, true}, {-1.0f, true}, {std::numeric_limits<float>::quiet_NaN(), true}, {2.0f, true}, {-0.0f, false}, {1e-30f, true}, {0.0f, false}};
    for (const Case& c : cases) {
        hostSets(kParamGate, c.value);
        EXPECT_EQ(isOn(kParamGate), c.on) << c.value;
        EXPECT_EQ(isOn(kParamGate), effect->getParameter(kParamGate) == 1.0f) << c.value;
    }
}

TEST_F(Exchange, IndicesOutsideTheTableChangeNothing) {
    // With eight parameters, 8 is the first index past the end and -1 the last one before the
    // start. SetUp left every view clean, so a stray write to a control would show as a dirty
    // view.
    for (VstInt32 index : {8, -1, 1000}) {
        hostSets(index, 0.9f);
        for (CView* view : frame()->getViews())
            EXPECT_FALSE(view->isDirty()) << index;
    }
}

TEST_F(Exchange, ProgramChangeMovesEveryControl) {
    // 0.6 is none of the initial values below, so a control the program change skips cannot pass
    // by accident. The label is spoiled for the same reason.
    for (int i = 0; i < 8; ++i)
        control(i)->setValue(0.6f);
    ADEditorProbe::label(editor(), kParamBits)->setText("x");
    dispatch(effSetProgram, 0, 0);
    const float init[8] = {0.0f, 0.25f, 0.5f, 0.5f, 0.0f, 1.0f, 1.0f, 0.0f};
    for (int i = 0; i < 8; ++i)
        EXPECT_EQ(control(i)->getValue(), init[i]) << i;
    EXPECT_EQ(label(kParamBits), "4.00");
}

TEST_F(Exchange, OversizedDisplayTextStaysInsideTheBuffers) {
    // A huge value makes a long number. The expected text is taken from the effect itself, so the
    // test asks for agreement between label and effect instead of fixing a length.
    hostSets(kParamBits, 1e30f);
    char display[32];
    effect->getParameterDisplay(kParamBits, display);
    EXPECT_EQ(label(kParamBits), display);
    EXPECT_EQ(control(kParamBits)->getValue(), 1.0f);
}

TEST_F(Exchange, PointerMotionWithoutButtonSendsNothing) {
    // Steps of 7 pixels sweep the full width of the editor at a height where the knobs lie.
    for (double x = 0; x < 320; x += 7)
        pointer(Type::move, x, 50);
    pointer(Type::move, 30, 20);
    pointer(Type::leave, 0, 0);
    EXPECT_TRUE(sent().empty());
    for (int i = 0; i < 8; ++i)
        EXPECT_FALSE(control(i)->isDirty());
}

// A knob drag: one begin, one automate per movement that changes the value, each sent after the
// effect holds it, one end.
TEST_F(Exchange, KnobDragIsFramedByBeginAndEnd) {
    // The drag adds movement up and to the right, 200 pixels for the full range. From 0.5, 20 up
    // gives 0.6 and 20 right gives 0.7; going down to y = 500 makes the sum -420 pixels, which is
    // cut off at 0.
    dispatch(effSetEditKnobMode, 0, 1);  // circular: the drag stays linear
    pointer(Type::down, 161, 60);
    pointer(Type::move, 161, 40);  // 20 up
    pointer(Type::move, 181, 40);  // 20 right
    pointer(Type::move, 181, 40);  // no change
    pointer(Type::move, 181, 500);  // far down: the bottom
    pointer(Type::move, 181, 600);  // still the bottom: nothing
    pointer(Type::up, 181, 600);
    // Computed in double and then narrowed, since the values are compared exactly and a float-only
    // sum could differ in the last bit.
    const float first = static_cast<float>(0.5f + 20 / 200.0);
    const float second = static_cast<float>(0.5f + 40 / 200.0);
    const std::vector<Sent> expected = {begin(2), automate(2, first), automate(2, second), automate(2, 0.0f), end(2)};
    const auto got = sent();
    EXPECT_EQ(got, expected);
    for (const Sent& s : got)
        if (s.opcode == audioMasterAutomate) {
            EXPECT_EQ(s.effectValue, s.value);
        }
    EXPECT_EQ(label(kParamInGain), " 0 %");
}

TEST_F(Exchange, ShiftDragIsTenTimesFiner) {
    // With shift the full range takes 2000 pixels, so 20 up moves 0.25 to 0.26. The modifier is
    // given on every event of the drag.
    pointer(Type::down, 103, 60, platform::kModShift);
    pointer(Type::move, 103, 40, platform::kModShift);
    pointer(Type::up, 103, 40, platform::kModShift);
    EXPECT_EQ(sent(), (std::vector<Sent>{begin(1), automate(1, static_cast<float>(0.25f + 20 / 2000.0)), end(1)}));
}

struct Gesture {
    const char* name;
    float start;  // the control's value before
    std::vector<platform::PointerEvent> events;
    std::vector<Sent> vorpelix;
    std::vector<Sent> x64;
};

// Unlike the fixture's pointer(), this keeps no state between events: a move built here reports no
// held button, even between a press and a release.
platform::PointerEvent at(Type type, double x, double y, std::uint32_t modifiers = 0, float wheel = 0.0f) {
    platform::PointerEvent e;
    e.type = type;
    e.where = CPoint(x, y);
    e.modifiers = modifiers;
    e.wheelDelta = wheel;
    e.button = (type == Type::down || type == Type::up) ? 1 : 0;
    e.buttons = type == Type::down ? 1u : 0u;
    return e;
}

// Exchange already derives from testing::Test, so the parameter comes in through
// WithParamInterface; TestWithParam would bring in a second Test base.
class Gestures : public Exchange, public testing::WithParamInterface<Gesture> {};

TEST_P(Gestures, HostReceivesTheProfilesSequence) {
    const Gesture& g = GetParam();
    // The first event's position decides which parameter gets the start value: 2 if it hits that
    // knob, otherwise 6. A row aimed at another control needs this line extended.
    const int tag = g.events.empty() ? 0 : static_cast<int>(frame()->getViewAt(g.events[0].where) == control(2) ? 2 : 6);
    hostSets(tag, g.start);
    // Setting the start value is preparation, so the log is emptied before the gesture begins.
    clear();
    for (const auto& e : g.events)
        frame()->onPointer(e);
    EXPECT_EQ(sent(), kX64 ? g.x64 : g.vorpelix);
    for (const Sent& s : sent())
        if (s.opcode == audioMasterAutomate) {
            EXPECT_EQ(s.effectValue, s.value);
        }
}

const auto ctrl = platform::kModControl;
// Each row lists the default profile's messages first and the x64 ones second. They differ in two
// places: x64 wraps a default-value press in a second begin and end, and it toggles a switch on
// press, so releasing outside no longer cancels the change. A press that leaves the value as it
// was still sends begin and end, but no automate.
INSTANTIATE_TEST_SUITE_P(
    Table, Gestures,
    testing::Values(
        Gesture{"DefaultValuePress", 0.8f, {at(Type::down, 161, 60, ctrl), at(Type::move, 161, 20), at(Type::up, 161, 20)},
                {begin(2), automate(2, 0.5f), end(2)},
                {begin(2), begin(2), automate(2, 0.5f), end(2), end(2)}},
        Gesture{"DefaultValuePressAtDefault", 0.5f, {at(Type::down, 161, 60, ctrl), at(Type::up, 161, 60)},
                {begin(2), end(2)},
                {begin(2), begin(2), end(2), end(2)}},
        Gesture{"PressWithControlAndShiftIsADrag", 0.8f,
                {at(Type::down, 161, 60, ctrl | platform::kModShift), at(Type::up, 161, 60)},
                {begin(2), end(2)},
                {begin(2), end(2)}},
        Gesture{"WheelStep", 0.5f, {at(Type::wheel, 161, 60, 0, 1.0f)},
                {begin(2), automate(2, static_cast<float>(0.5f + 0.01)), end(2)},
                {begin(2), automate(2, static_cast<float>(0.5f + 0.01)), end(2)}},
        Gesture{"WheelAtTheTop", 1.0f, {at(Type::wheel, 161, 60, 0, 1.0f)}, {}, {}},
        Gesture{"SwitchClick", 1.0f, {at(Type::down, 198, 20), at(Type::up, 198, 20)},
                {begin(6), automate(6, 0.0f), end(6)},
                {begin(6), automate(6, 0.0f), end(6)}},
        Gesture{"SwitchClickFromOff", 0.0f, {at(Type::down, 198, 20), at(Type::up, 198, 20)},
                {begin(6), automate(6, 1.0f), end(6)},
                {begin(6), automate(6, 1.0f), end(6)}},
        Gesture{"SwitchReleasedOutside", 1.0f, {at(Type::down, 198, 20), at(Type::up, 250, 100)},
                {begin(6), end(6)},
                {begin(6), automate(6, 0.0f), end(6)}},
        Gesture{"SwitchDefaultModifierIsAClick", 1.0f, {at(Type::down, 198, 20, ctrl), at(Type::up, 198, 20, ctrl)},
                {begin(6), automate(6, 0.0f), end(6)},
                {begin(6), automate(6, 0.0f), end(6)}},
        Gesture{"RightButtonDoesNothing", 1.0f,
                {[] {
                     auto e = at(Type::down, 198, 20);
                     // at() fills in button 1 for a press, so both the button and the mask are
                     // overwritten.
                     e.button = 3;
                     e.buttons = 4;
                     return e;
                 }()},
                {}, {}}),
    [](const testing::TestParamInfo<Gesture>& info) { return std::string(info.param.name); });

TEST_F(Exchange, SwitchPressAloneSendsOnlyWhatTheProfileSendsOnPress) {
    // Looks at the log between press and release: x64 has finished its whole sequence by now,
    // while the other profile has only begun and decides on release.
    pointer(Type::down, 198, 20);
    const std::vector<Sent> onPress =
        kX64 ? std::vector<Sent>{begin(6), automate(6, 0.0f), end(6)} : std::vector<Sent>{begin(6)};
    EXPECT_EQ(sent(), onPress);
    pointer(Type::up, 198, 20);
}

TEST_F(Exchange, DefaultValuePressUpdatesTheLabel) {
    hostSets(kParamInGain, 0.8f);
    pointer(Type::down, 161, 60, platform::kModControl);
    pointer(Type::up, 161, 60);
    EXPECT_EQ(label(kParamInGain), "100 %");
    EXPECT_EQ(effect->getParameter(kParamInGain), 0.5f);
}

TEST_F(Exchange, ControlsOfAClosedWindowSendNothing) {
    CControl* knob = control(kParamBits);
    // The extra reference keeps the frame and the knob in it alive past close(), so the pointer
    // taken above stays valid until forget() gives the reference back.
    frame()->remember();
    CFrame* old = frame();
    close();
    knob->setValue(0.9f);
    // Called directly to stand for a notification that arrives late. The effect must keep its
    // initial 0.25 rather than take the knob's 0.9.
    editor().valueChanged(knob);
    EXPECT_TRUE(sent().empty());
    EXPECT_EQ(effect->getParameter(kParamBits), 0.25f);
    old->forget();
}

}  // namespace
}  // namespace vorpelix::test
