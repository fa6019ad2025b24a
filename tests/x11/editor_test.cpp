// The plug-in's editor in a real X server, opened by the bundled host as a Linux host opens it:
// what the window shows, region by region against the headless rendering of the same values, and
// what the host hears from edits made with the injected pointer and keyboard.
#include <gtest/gtest.h>

#include "EditorSession.h"
#include "HeadlessEditor.h"
#include "PngFile.h"
#include "Xvfb.h"

namespace vorpelix::test {
namespace {

// The editor's layout: where its controls stand in the window.
Box knobBox(int i) { return {29 + 58 * i, 44, 61 + 58 * i, 76}; }
// Labels share the columns of their knobs, 58 pixels apart: label 2 spans x 145 to 177 and y 82 to
// 94.
Box labelBox(int i) { return {29 + 58 * i, 82, 61 + 58 * i, 94}; }
// Takes tags 5 to 7 only, as the tag minus 5 is the array index. The tags are also the parameter
// indexes of the switches.
Box switchBox(int tag) {
    static const Box boxes[3] = {{22, 14, 35, 27}, {192, 14, 205, 27}, {22, 30, 35, 43}};
    return boxes[tag - 5];
}

struct Region {
    std::string name;
    Box box;
};
// Knobs and labels 0 to 4, then switches 5 to 7. The picture comparison goes through this list,
// and background() leaves out the same boxes, so together they cover the whole window.
std::vector<Region> controlRegions() {
    std::vector<Region> out;
    for (int i = 0; i < 5; ++i) {
        out.push_back({"knob " + std::to_string(i), knobBox(i)});
        out.push_back({"label " + std::to_string(i), labelBox(i)});
    }
    for (int t = 5; t < 8; ++t)
        out.push_back({"switch " + std::to_string(t), switchBox(t)});
    return out;
}

// Half-open like Box itself, so a pixel on the right or bottom edge already counts as background.
bool inside(const Box& b, int x, int y) { return x >= b.left && x < b.right && y >= b.top && y < b.bottom; }

// The pixels of the background: everything outside the controls.
std::vector<std::uint32_t> background(const Picture& p) {
    // The order of the result depends only on the picture's size, so two backgrounds can be
    // compared directly when the sizes match.
    const auto regions = controlRegions();
    std::vector<std::uint32_t> out;
    for (int y = 0; y < p.height; ++y)
        for (int x = 0; x < p.width; ++x)
            if (std::none_of(regions.begin(), regions.end(), [&](const Region& r) { return inside(r.box, x, y); }))
                out.push_back(p.at(x, y));
    return out;
}

// The Windows deliverable's toolkit toggles switches on the press and nests a default-value
// gesture twice.
const bool kWindowsToolkit = std::string(kThisProfile.name) == "Vorpelix_x64";

// The messages as "begin 1", "automate 1 0.5", "end 1": readable in a failure.
std::vector<std::string> shapes(const std::vector<LoggedMessage>& ms) {
    std::vector<std::string> out;
    for (const auto& m : ms) {
        if (m.name == "automate") {
            char text[64];
            // %g keeps six significant digits, so this text suits round values such as 0.5; exact
            // checks use the float fields.
            std::snprintf(text, sizeof text, "automate %d %g", m.index, static_cast<double>(m.opt));
            out.push_back(text);
        } else {
            // Whatever is not a beginEdit is written as an end, which holds because the session
            // passes on only beginEdit, endEdit and automate.
            out.push_back((m.name == "beginEdit" ? "begin " : "end ") + std::to_string(m.index));
        }
    }
    return out;
}

class EditorInX11 : public XvfbSuite {
protected:
    void SetUp() override {
        XvfbSuite::SetUp();
        // Mirrors the setting given to the host below. 0.8 is away from the default of 0.5, so
        // that putting In Gain back to its default changes something visible.
        values[2] = 0.8f;
        session = std::make_unique<EditorSession>(kThisProfile.path, std::vector<std::string>{"In Gain=0.8"});
        ASSERT_TRUE(session->opened()) << "the editor window did not appear";
        before = expectShows("at opening");
    }

    // The session may be missing when setup failed early. Otherwise the host is told to close the
    // editor and must exit with status 0.
    void TearDown() override {
        if (session) {
            EXPECT_EQ(session->close(), 0) << session->errors();
        }
    }

    // Checks that the window comes to show what the headless editor shows for `values`, region by
    // region, and returns the window's picture.
    Picture expectShows(const char* when) {
        SCOPED_TRACE(when);
        // The reference is rendered from `values`, so a test must take over the changes it made,
        // with apply() or by hand, before calling this.
        const Picture reference = headlessEditor(values);
        Picture shown;
        // The window redraws some time after a change, so it is grabbed until it matches. A
        // timeout is not reported here: the checks below then name the regions that differ.
        waitFor([&] {
            shown = session->input().grab(session->window());
            return shown.pixels == reference.pixels;
        });
        EXPECT_EQ(shown.width, reference.width);
        EXPECT_EQ(shown.height, reference.height);
        // With different sizes the boxes could reach outside one of the pictures, so the regions
        // are not compared.
        if (shown.width != reference.width || shown.height != reference.height)
            return shown;
        EXPECT_TRUE(background(shown) == background(reference)) << "background";
        for (const auto& r : controlRegions())
            EXPECT_TRUE(region(shown, r.box) == region(reference, r.box)) << r.name;
        return shown;
    }

    // Takes the values of the automate messages into `values`.
    void apply(const std::vector<LoggedMessage>& ms) {
        for (const auto& m : ms)
            if (m.name == "automate")
                values[static_cast<std::size_t>(m.index)] = m.opt;
    }

    void moveTo(int x, int y) { session->input().moveTo(session->window(), x, y); }
    void button(bool press) { session->input().button(1, press); }

    // The parameter values the effect should hold at this moment, kept in step by the tests.
    ParameterValues values = kInitValues;
    std::unique_ptr<EditorSession> session;
    Picture before;
};

TEST_F(EditorInX11, DraggingTheBitsKnobIsOneGestureOfAutomation) {
    const Box knob = knobBox(1);
    moveTo(knob.centerX(), knob.centerY());
    // The mark is taken once the pointer is in place, so only messages from the press onwards are
    // looked at.
    const std::size_t from = session->mark();
    button(true);
    for (int step = 1; step <= 8; ++step)
        moveTo(knob.centerX(), knob.centerY() - 3 * step);  // upwards raises the value
    button(false);
    const auto got = session->messagesUntil(from, [](const LoggedMessage& m) { return m.name == "endEdit"; });

    // A begin, at least one automate and an end. This also keeps got.size() - 2 below from
    // wrapping around.
    ASSERT_GE(got.size(), 3u) << testing::PrintToString(shapes(got));
    EXPECT_EQ(shapes({got.front()}), std::vector<std::string>{"begin 1"});
    EXPECT_EQ(shapes({got.back()}), std::vector<std::string>{"end 1"});
    float previous = values[1];
    // Runs over the messages between the first and the last; each must raise the value further, as
    // the pointer only moves upwards.
    for (std::size_t i = 1; i + 1 < got.size(); ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(got[i].name, "automate");
        EXPECT_EQ(got[i].index, 1);
        EXPECT_EQ(got[i].param, got[i].opt) << "the effect must hold the knob's value when the host hears it";
        EXPECT_GT(got[i].opt, previous);
        previous = got[i].opt;
    }
    EXPECT_LE(got.size() - 2, 8u) << "at most one automate message per movement";

    apply(got);
    const Picture after = expectShows("after the drag");
    // Agreement with the reference does not prove that anything moved, so the picture is also
    // compared with the one from the opening.
    EXPECT_NE(region(after, knobBox(1)), region(before, knobBox(1))) << "the knob did not turn";
    EXPECT_NE(region(after, labelBox(1)), region(before, labelBox(1))) << "the label kept its text";
}

TEST_F(EditorInX11, ControlPressPutsInGainBackToItsDefault) {
    const Box knob = knobBox(2);
    moveTo(knob.centerX(), knob.centerY());
    const std::size_t from = session->mark();
    // Control goes down before the button and up after it, so the whole click happens with the key
    // held.
    session->input().key(XK_Control_L, true);
    button(true);
    button(false);
    session->input().key(XK_Control_L, false);
    const std::vector<std::string> expected =
        kWindowsToolkit ? std::vector<std::string>{"begin 2", "begin 2", "automate 2 0.5", "end 2", "end 2"}
                        : std::vector<std::string>{"begin 2", "automate 2 0.5", "end 2"};
    // Waits for the expected number of messages and then a little longer, so that a surplus
    // message would also be caught.
    const auto got = session->messagesAfter(from, expected.size());
    EXPECT_EQ(shapes(got), expected);
    for (const auto& m : got) {
        if (m.name == "automate") {
            EXPECT_EQ(m.param, 0.5f);
        }
    }
    apply(got);
    const Picture after = expectShows("after the default-value press");
    EXPECT_NE(region(after, labelBox(2)), region(before, labelBox(2)));
}

TEST_F(EditorInX11, AWheelNotchOnAKnobIsAGestureOfItsOwn) {
    const Box knob = knobBox(3);  // Out Gain at 0.5
    moveTo(knob.centerX(), knob.centerY());
    // X reports the wheel as buttons 4 and 5.
    for (unsigned notch : {4u, 5u}) {  // up, then down
        SCOPED_TRACE(notch);
        const std::size_t from = session->mark();
        session->input().click(notch);
        const auto got = session->messagesAfter(from, 3);
        ASSERT_EQ(got.size(), 3u) << testing::PrintToString(shapes(got));
        EXPECT_EQ(shapes({got[0], got[2]}), (std::vector<std::string>{"begin 3", "end 3"}));
        EXPECT_EQ(got[1].name, "automate");
        EXPECT_EQ(got[1].param, got[1].opt);
        // values[3] still holds the value from before this notch, because apply() comes later. The
        // notch down is therefore measured against the value the notch up left.
        if (notch == 4u) {
            EXPECT_GT(got[1].opt, values[3]);
        } else {
            EXPECT_LT(got[1].opt, values[3]);
        }
        apply(got);
        expectShows("after the notch");
    }
}

TEST_F(EditorInX11, ClickingASwitchTogglesItAndPointerMotionSendsNothing) {
    const Box gate = switchBox(6);  // Gate starts on
    // Moving over every control without a button first: it must add nothing before the click's
    // own messages, which follow it in the same event stream.
    const std::size_t from = session->mark();
    for (int i = 0; i < 5; ++i) {
        moveTo(knobBox(i).centerX(), knobBox(i).centerY());
        moveTo(labelBox(i).centerX(), labelBox(i).centerY());
    }
    for (int t = 5; t < 8; ++t)
        moveTo(switchBox(t).centerX(), switchBox(t).centerY());
    moveTo(gate.centerX(), gate.centerY());
    button(true);
    // A switch that toggles on the press has sent its whole gesture by now; the other kind has
    // only begun one.
    const std::vector<std::string> onPress = kWindowsToolkit
                                                 ? std::vector<std::string>{"begin 6", "automate 6 0", "end 6"}
                                                 : std::vector<std::string>{"begin 6"};
    EXPECT_EQ(shapes(session->messagesAfter(from, onPress.size())), onPress);
    button(false);
    // Counted from the same mark as before, so the messages of the press are included and both
    // toolkits must arrive at the same three.
    const auto got = session->messagesAfter(from, 3);
    EXPECT_EQ(shapes(got), (std::vector<std::string>{"begin 6", "automate 6 0", "end 6"}));
    apply(got);
    const Picture after = expectShows("after the click");
    EXPECT_NE(region(after, gate), region(before, gate)) << "the switch still shows on";
}

TEST_F(EditorInX11, ASwitchReleasedOutsideChangesNothingUnlessThePressDid) {
    const Box interp = switchBox(7);  // LinIntrp starts off
    moveTo(interp.centerX(), interp.centerY());
    const std::size_t from = session->mark();
    button(true);
    // This is the point (75, 83), which lies outside every control's box, so the release falls on
    // the background.
    moveTo(interp.right + 40, interp.bottom + 40);
    button(false);
    // Where the press toggles, the change stays. Where the release decides, the gesture still
    // closes but carries no automate message.
    const std::vector<std::string> expected = kWindowsToolkit
                                                  ? std::vector<std::string>{"begin 7", "automate 7 1", "end 7"}
                                                  : std::vector<std::string>{"begin 7", "end 7"};
    const auto got = session->messagesAfter(from, expected.size());
    EXPECT_EQ(shapes(got), expected);
    apply(got);
    expectShows("after the release outside");
}

TEST_F(EditorInX11, HostChangesMoveTheControlsWhileTheWindowIsOpen) {
    const struct {
        int index;
        float value;
        Box changes;
    } changes[] = {
        {2, 0.5f, labelBox(2)},   // "100 %" instead of the 0.8 text; the knob turns back too
        {1, 0.75f, labelBox(1)},  // bits
        {6, 0.0f, switchBox(6)},  // Gate off
        {4, 1.0f, knobBox(4)},    // Dry Thru all the way
    };
    for (const auto& c : changes) {
        SCOPED_TRACE(c.index);
        // Taken anew for each change, since the changes add up and each is compared with the state
        // just before it.
        const Picture was = session->input().grab(session->window());
        // Returns after the host has confirmed the change, so only the redraw remains to be waited
        // for.
        ASSERT_TRUE(session->hostSets(c.index, c.value));
        values[static_cast<std::size_t>(c.index)] = c.value;
        const Picture now = expectShows("after the host's change");
        EXPECT_NE(region(now, c.changes), region(was, c.changes));
    }
    // The table names only the label for In Gain, so its knob is checked here against the opening
    // picture, going from 0.8 to 0.5.
    EXPECT_NE(region(session->input().grab(session->window()), knobBox(2)), region(before, knobBox(2)));
}

// Needs the X server but no editor session, because the test starts a host of its own.
class EditorSnapshot : public XvfbSuite {};

TEST_F(EditorSnapshot, TheHostsPictureIsTheHeadlessRenderingOfTheSameValues) {
    const TempPng png(std::string("editor-") + kThisProfile.name);
    const std::string& file = png.path();
    ChildProcess host({VORPELIX_HOST_PATH, kThisProfile.path, "--set", "bits=0.6", "--set", "LinIntrp=1", "--snapshot",
                       file});
    // The host must have ended successfully before its picture file is read.
    ASSERT_EQ(host.finish(), 0) << host.errors();
    // These must repeat the two --set options above: bits is index 1 and LinIntrp index 7.
    ParameterValues values = kInitValues;
    values[1] = 0.6f;
    values[7] = 1.0f;
    const Picture reference = headlessEditor(values);
    const Picture written = readPng(file);
    ASSERT_EQ(written.width, 320);
    ASSERT_EQ(written.height, 149);
    EXPECT_TRUE(written.pixels == reference.pixels);
}

}  // namespace
}  // namespace vorpelix::test
