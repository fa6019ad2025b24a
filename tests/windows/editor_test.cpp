// The editor of Vorpelix_x64.dll in a Win32 host window under Wine: what it shows, region by
// region against the images it is drawn from, and the Windows gestures as the host callback
// receives them.
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <thread>
#include <vector>

#include <gmock/gmock.h>

#include "WindowsPlugin.h"
#include "host/HostWindow_win32.h"
#include "platform/vstgui/backend.h"

namespace vorpelix::test {
namespace {

using host::HostMessage;
using host::WindowsEditor;
using VSTGUI::platform::Pixmap;

// Straight 8-bit colour of a pixel, whether premultiplied ARGB over opaque or the window's RGB.
struct Rgb {
    int r, g, b;
};
Rgb rgbOf(std::uint32_t p) { return {int((p >> 16) & 0xff), int((p >> 8) & 0xff), int(p & 0xff)}; }

// `over` composited onto the opaque `under`, both premultiplied 0xAARRGGBB.
std::uint32_t over(std::uint32_t top, std::uint32_t under) {
    const std::uint32_t keep = 255u - (top >> 24);
    std::uint32_t out = 0xff000000u;
    for (int shift = 0; shift < 24; shift += 8) {
        const std::uint32_t c = ((top >> shift) & 0xffu) + (((under >> shift) & 0xffu) * keep + 127u) / 255u;
        out |= std::min(c, 255u) << shift;
    }
    return out;
}

// Editor pixels expected from the images alone: background, one knob frame or switch half at an
// origin.
class Expected {
public:
    Expected() {
        for (auto [id, image] : {std::pair{128, &background}, std::pair{129, &switchImage}, std::pair{131, &knob}})
            EXPECT_TRUE(VSTGUI::platform::loadImageResource(id, *image)) << id;
    }
    std::uint32_t backgroundAt(int x, int y) const { return background.row(y)[x]; }
    std::uint32_t knobAt(int frame, int x, int y, int ox, int oy) const {
        return over(knob.row(frame * 32 + (y - oy))[x - ox], backgroundAt(x, y));
    }
    std::uint32_t switchAt(bool on, int x, int y, int ox, int oy) const {
        return over(switchImage.row((on ? 13 : 0) + (y - oy))[x - ox], backgroundAt(x, y));
    }

private:
    Pixmap background, switchImage, knob;
};

struct Box {
    int left, top, right, bottom;
    bool contains(int x, int y) const { return x >= left && x < right && y >= top && y < bottom; }
};

constexpr Box knobBox(int i) { return {29 + 58 * i, 44, 61 + 58 * i, 76}; }
constexpr Box labelBox(int i) { return {29 + 58 * i, 82, 61 + 58 * i, 94}; }
constexpr Box kSwitchBoxes[] = {{22, 14, 35, 27}, {192, 14, 205, 27}, {22, 30, 35, 43}};

// The window shows colour only; the editor's pixels are opaque.
bool sameColour(std::uint32_t shown, std::uint32_t expected) {
    return (shown & 0xffffffu) == (expected & 0xffffffu);
}

// The switch in `box` shows its lower half (on) or upper half (off) over the background.
void expectSwitchShows(const std::vector<std::uint32_t>& shown, const Box& box, bool on) {
    ASSERT_EQ(shown.size(), 320u * 149u);
    Expected expected;
    for (int y = box.top; y < box.bottom; ++y)
        for (int x = box.left; x < box.right; ++x)
            ASSERT_TRUE(sameColour(shown[static_cast<std::size_t>(y) * 320 + x],
                                   expected.switchAt(on, x, y, box.left, box.top)))
                << x << ", " << y;
}

class WindowsEditorTest : public testing::Test {
protected:
    void SetUp() override {
        host = loadStarted();
        ASSERT_TRUE(host);
        editor = std::make_unique<WindowsEditor>(*host);
        ASSERT_TRUE(editor->open());
        editor->run(200);  // a few redraw ticks
        host->clearMessages();
    }
    void TearDown() override {
        editor.reset();
        host.reset();
    }

    // The gesture messages and automation the host received since the last call.
    std::vector<HostMessage> edits() {
        std::vector<HostMessage> out;
        for (const HostMessage& m : host->messages())
            if (m.opcode == audioMasterAutomate || m.opcode == audioMasterBeginEdit || m.opcode == audioMasterEndEdit)
                out.push_back(m);
        host->clearMessages();
        return out;
    }

    std::unique_ptr<host::PluginHost> host;
    std::unique_ptr<WindowsEditor> editor;
};

MATCHER_P2(Edit, opcode, index, "") { return arg.opcode == opcode && arg.index == index; }
MATCHER_P2(Automate, index, value, "") {
    return arg.opcode == audioMasterAutomate && arg.index == index && arg.opt == value;
}

TEST_F(WindowsEditorTest, WindowOfTheBackgroundsSize) {
    EXPECT_EQ(editor->width, 320);
    EXPECT_EQ(editor->height, 149);
    HWND child = editor->editorWindow();
    ASSERT_NE(child, nullptr);
    EXPECT_TRUE(GetWindowLongW(child, GWL_STYLE) & WS_CHILD);
    RECT r{};
    GetClientRect(child, &r);
    EXPECT_EQ(r.right, 320);
    EXPECT_EQ(r.bottom, 149);
}

TEST_F(WindowsEditorTest, ShowsTheImagesAsTheyAreDrawnEverywhere) {
    // The picture of the fresh editor, beside the DLL, for the Linux build's comparison of the two
    // renderings (tests/crossbuild).
    const std::string dll = pluginPath();
    EXPECT_TRUE(editor->saveBmp(dll.substr(0, dll.find_last_of('\\') + 1) + "editor-Vorpelix_x64.bmp"));
    const std::vector<std::uint32_t> shown = editor->capture();
    ASSERT_EQ(shown.size(), 320u * 149u);
    Expected expected;
    const int knobFrames[] = {0, 29, 59, 59, 0};  // the program "Init"
    const bool switchOn[] = {true, true, false};
    int wrong = 0;
    for (int y = 0; y < 149; ++y)
        for (int x = 0; x < 320; ++x) {
            const std::uint32_t px = shown[static_cast<std::size_t>(y) * 320 + x];
            std::uint32_t want = expected.backgroundAt(x, y);
            bool label = false;
            for (int i = 0; i < 5; ++i) {
                if (knobBox(i).contains(x, y))
                    want = expected.knobAt(knobFrames[i], x, y, knobBox(i).left, knobBox(i).top);
                label = label || labelBox(i).contains(x, y);
            }
            for (int s = 0; s < 3; ++s)
                if (kSwitchBoxes[s].contains(x, y)) {
                    want = expected.switchAt(switchOn[s], x, y, kSwitchBoxes[s].left, kSwitchBoxes[s].top);
                }
            if (label)
                continue;  // text in the system's font: see LabelsShowTextInBlackBoxes
            if (!sameColour(px, want)) {
                if (wrong < 10)
                    ADD_FAILURE() << "at (" << x << ", " << y << ") shown " << std::hex << px << ", expected " << want;
                ++wrong;
            }
        }
    EXPECT_EQ(wrong, 0);
}

// A second instance shares the images that the first one holds: its window shows the same picture.
TEST_F(WindowsEditorTest, SecondInstanceShowsTheSamePicture) {
    const std::vector<std::uint32_t> first = editor->capture();
    editor.reset();  // the first window closes; its instance, and with it the images, stay
    auto second = loadStarted();
    ASSERT_TRUE(second);
    WindowsEditor secondEditor(*second);
    ASSERT_TRUE(secondEditor.open());
    secondEditor.run(200);
    EXPECT_EQ(secondEditor.capture(), first);
}

TEST_F(WindowsEditorTest, LabelsShowTextInBlackBoxes) {
    const std::vector<std::uint32_t> shown = editor->capture();
    ASSERT_EQ(shown.size(), 320u * 149u);
    for (int i = 0; i < 5; ++i) {
        SCOPED_TRACE(i);
        const Box b = labelBox(i);
        int bright = 0;
        for (int y = b.top; y < b.bottom; ++y)
            for (int x = b.left; x < b.right; ++x) {
                const std::uint32_t px = shown[static_cast<std::size_t>(y) * 320 + x];
                // "44100" and "100 %" in Arial 12 are wider than the box and cover the frame's
                // sides; its top and bottom stay clear.
                if (y == b.top || y == b.bottom - 1) {
                    EXPECT_EQ(px, 0u) << x << ", " << y;
                }
                const Rgb c = rgbOf(px);
                EXPECT_TRUE(c.r == c.g && c.g == c.b) << "grey text at " << x << ", " << y;
                bright += c.r > 128;
            }
        EXPECT_GT(bright, 4) << "no text";
    }
}

TEST_F(WindowsEditorTest, SwitchTogglesOnThePress) {
    const auto [x, y] = std::pair{28, 20};  // the Constant switch, on
    editor->press(x, y);
    editor->run(100);
    EXPECT_THAT(edits(), testing::ElementsAre(Edit(audioMasterBeginEdit, 5), Automate(5, 0.0f),
                                              Edit(audioMasterEndEdit, 5)));
    EXPECT_EQ(host->getParameter(5), 0.0f);
    editor->release(x, y);
    editor->run(100);
    EXPECT_THAT(edits(), testing::IsEmpty());
    EXPECT_EQ(host->getParameter(5), 0.0f);

    expectSwitchShows(editor->capture(), kSwitchBoxes[0], false);
}

TEST_F(WindowsEditorTest, CtrlPressSetsTheDefaultWithNestedEdits) {
    host->setParameter(1, 0.8f);
    editor->run(100);
    host->clearMessages();
    const auto [x, y] = std::pair{103, 60};  // the bits knob
    editor->press(x, y, MK_CONTROL);
    editor->run(100);
    editor->release(x, y);
    editor->run(100);
    EXPECT_THAT(edits(), testing::ElementsAre(Edit(audioMasterBeginEdit, 1), Edit(audioMasterBeginEdit, 1),
                                              Automate(1, 0.25f), Edit(audioMasterEndEdit, 1),
                                              Edit(audioMasterEndEdit, 1)));
    EXPECT_EQ(host->getParameter(1), 0.25f);
    EXPECT_EQ(host->parameterDisplay(1), "4.00");
}

TEST_F(WindowsEditorTest, DragFramesItsAutomation) {
    const auto [x, y] = std::pair{161, 60};  // the In Gain knob
    editor->press(x, y);
    editor->run(50);
    for (int step = 1; step <= 5; ++step) {
        editor->moveTo(x, y - 4 * step, MK_LBUTTON);
        editor->run(30);
    }
    editor->release(x, y - 20);
    editor->run(100);
    const std::vector<HostMessage> got = edits();
    ASSERT_GE(got.size(), 3u);
    EXPECT_THAT(got.front(), Edit(audioMasterBeginEdit, 2));
    EXPECT_THAT(got.back(), Edit(audioMasterEndEdit, 2));
    float last = 0.5f;
    for (std::size_t i = 1; i + 1 < got.size(); ++i) {
        EXPECT_EQ(got[i].opcode, audioMasterAutomate);
        EXPECT_EQ(got[i].index, 2);
        EXPECT_GT(got[i].opt, last) << "dragging up raises the value";
        last = got[i].opt;
    }
    EXPECT_EQ(host->getParameter(2), last);
}

TEST_F(WindowsEditorTest, WheelStepIsAWholeGesture) {
    editor->wheel(161, 60, 1);  // the In Gain knob, one step up, given in screen coordinates
    editor->run(100);
    const std::vector<HostMessage> got = edits();
    ASSERT_EQ(got.size(), 3u);
    EXPECT_THAT(got[0], Edit(audioMasterBeginEdit, 2));
    EXPECT_EQ(got[1].opcode, audioMasterAutomate);
    EXPECT_GT(got[1].opt, 0.5f);
    EXPECT_THAT(got[2], Edit(audioMasterEndEdit, 2));
}

TEST_F(WindowsEditorTest, HoveringSendsNothing) {
    for (int x = 0; x < 320; x += 8)
        editor->moveTo(x, 60);
    editor->run(100);
    EXPECT_THAT(edits(), testing::IsEmpty());
}

TEST_F(WindowsEditorTest, ClosedAndOpenedAgainShowsHostChanges) {
    editor->close();
    host->setParameter(6, 0.0f);
    ASSERT_TRUE(editor->open());
    editor->run(200);
    expectSwitchShows(editor->capture(), kSwitchBoxes[1], false);
    expectSwitchShows(editor->capture(), kSwitchBoxes[0], true);
}

// A press held on a control when the window goes, the button never released: every begin-edit
// gets its end-edit, and nothing is automated after the close.
TEST_F(WindowsEditorTest, KnobHeldWhenTheEditorCloses) {
    editor->press(103, 60);  // the bits knob
    editor->run(100);
    editor->close();
    EXPECT_THAT(edits(), testing::ElementsAre(Edit(audioMasterBeginEdit, 1), Edit(audioMasterEndEdit, 1)));
}

TEST_F(WindowsEditorTest, KnobHeldWhenTheEffectCloses) {
    editor->press(219, 60);  // the Out Gain knob
    editor->run(100);
    std::vector<HostMessage> heard;
    host->setMessageListener([&](const HostMessage& m) { heard.push_back(m); });
    host->unload();  // the effect goes with its window open
    host->setMessageListener({});
    EXPECT_THAT(heard, testing::ElementsAre(Edit(audioMasterEndEdit, 3)));
}

// The nested default-value press, with the host closing the window from its callback of the inner
// begin-edit: both are ended then, and the default value is not automated.
TEST_F(WindowsEditorTest, DefaultValuePressClosedFromItsInnerBeginEdit) {
    host->setParameter(2, 0.8f);
    editor->run(100);
    host->clearMessages();
    int begins = 0;
    bool closed = false;
    host->setMessageListener([&](const HostMessage& m) {
        if (m.opcode == audioMasterBeginEdit && ++begins == 2) {
            closed = true;
            host->dispatch(effEditClose);
        }
    });
    editor->press(161, 60, MK_CONTROL);  // the In Gain knob
    editor->run(100);
    host->setMessageListener({});
    ASSERT_TRUE(closed);
    EXPECT_THAT(edits(), testing::ElementsAre(Edit(audioMasterBeginEdit, 2), Edit(audioMasterBeginEdit, 2),
                                              Edit(audioMasterEndEdit, 2), Edit(audioMasterEndEdit, 2)));
    EXPECT_EQ(host->getParameter(2), 0.8f);
}

// A parent that is no window: open answers 0 and leaves nothing behind, so that the next open
// into a real window works.
TEST(WindowsEditorParent, ThatIsNoWindowIsRefused) {
    auto host = loadStarted();
    ASSERT_TRUE(host);
    HWND gone = CreateWindowExW(0, L"STATIC", L"", WS_OVERLAPPED, 0, 0, 320, 149, nullptr, nullptr,
                                GetModuleHandleW(nullptr), nullptr);
    ASSERT_NE(gone, nullptr);
    DestroyWindow(gone);
    const struct {
        const char* what;
        HWND parent;
    } parents[] = {{"no parent", nullptr},
                   {"a destroyed window", gone},
                   {"a handle of no window", reinterpret_cast<HWND>(std::uintptr_t{0x12345678})},
                   {"all bits set", reinterpret_cast<HWND>(~std::uintptr_t{0})}};
    for (const auto& p : parents) {
        SCOPED_TRACE(p.what);
        EXPECT_EQ(host->dispatch(effEditOpen, 0, 0, p.parent), 0);
        host->setParameter(2, 0.75f);
        EXPECT_EQ(host->dispatch(effEditIdle), 0);
        EXPECT_EQ(host->dispatch(effEditClose), 0);
    }
    WindowsEditor editor(*host);
    ASSERT_TRUE(editor.open());
    editor.run(200);
    expectSwitchShows(editor.capture(), kSwitchBoxes[1], true);
}

// Hosts often create the effect on a worker thread and open the editor on their window thread;
// the redraw timer then runs on the window thread's message queue, with or without editor-idle.
TEST(WindowsEditorThreads, RedrawnFromTheWindowThreadsQueueWithoutIdle) {
    std::unique_ptr<host::PluginHost> host;
    std::thread([&] { host = loadStarted(); }).join();
    ASSERT_TRUE(host);
    WindowsEditor editor(*host);
    ASSERT_TRUE(editor.open());
    editor.run(200, false);
    expectSwitchShows(editor.capture(), kSwitchBoxes[1], true);
    host->setParameter(6, 0.0f);
    editor.run(200, false);
    expectSwitchShows(editor.capture(), kSwitchBoxes[1], false);
}

}  // namespace
}  // namespace vorpelix::test
