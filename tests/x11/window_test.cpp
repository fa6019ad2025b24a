// The toolkit's X11 window under a real X server: what it shows and which pointer events it reports.
#include <gtest/gtest.h>

#include <thread>

#include "Xvfb.h"
#include "XSession.h"
#include "platform/vstgui/backend.h"

namespace vorpelix::test {
namespace {

using VSTGUI::CRect;
using VSTGUI::platform::createWindow;
using VSTGUI::platform::kModAlt;
using VSTGUI::platform::kModControl;
using VSTGUI::platform::kModShift;
using VSTGUI::platform::PlatformWindow;
using VSTGUI::platform::PointerEvent;
using VSTGUI::platform::pumpEvents;
using VSTGUI::platform::WindowClient;
using Frame = VSTGUI::platform::Pixmap;  // X11 has a Pixmap of its own
using Type = PointerEvent::Type;

// Drives a toolkit window from two sides: frames go in through its own interface, while a second X
// connection injects input and grabs the pixels the server really holds. Frames built by pattern()
// are presented and the grabbed pictures are compared with them pixel by pixel. Events come back
// through pumpEvents() into a Recorder, so a test that expects one has to pump first. The two
// connections are not ordered with each other, so results are mostly awaited with a time limit
// instead of being read at once.
constexpr int kWidth = 320;
constexpr int kHeight = 149;

// Stores a copy of each event in arrival order, so a test can compare whole lists and notice extra
// or swapped events. The window is given a plain pointer to this object, which therefore has to
// outlive it.
struct Recorder : WindowClient {
    void onPointer(const PointerEvent& e) override { events.push_back(e); }
    void onExposed() override { ++exposed; }
    std::vector<PointerEvent> events;
    int exposed = 0;
};

// Every pixel distinct enough to catch a swapped channel or a shifted row.
Frame pattern(std::uint32_t salt) {
    // Red carries x, green 3 * y + salt and blue the part of x above 255, so columns 0 and 256
    // still differ. With salt 0x55 the pixel at (300, 10) has red 0x2c, green 0x73 and blue 0x40 +
    // 0x55 = 0x95, giving 0xff2c7395. The salt must leave room for the added 0x40, or blue would
    // spill into green.
    Frame p;
    p.resize(kWidth, kHeight);
    for (int y = 0; y < kHeight; ++y)
        for (int x = 0; x < kWidth; ++x)
            p.row(y)[x] = 0xff000000u | ((static_cast<std::uint32_t>(x) & 0xff) << 16) |
                          ((static_cast<std::uint32_t>(y) * 3 + salt) & 0xff) << 8 | ((x >> 8) * 0x40 + salt);
    return p;
}

// The pixel of `p` as the window shows it: opaque, so without the alpha byte.
std::uint32_t shown(const Frame& p, int x, int y) { return p.row(y)[x] & 0xffffff; }

// How many pixels of the picture differ from the pixmap inside `r`.
int differing(const Picture& picture, const Frame& p, const CRect& r) {
    int n = 0;
    // The start is cut down to a whole pixel while the end is compared as it is, so a fractional
    // right or bottom edge still counts the pixel it touches. Nothing is clipped here: the
    // rectangle must lie inside both the picture and the frame.
    for (int y = static_cast<int>(r.top); y < r.bottom; ++y)
        for (int x = static_cast<int>(r.left); x < r.right; ++x)
            n += picture.at(x, y) != shown(p, x, y);
    return n;
}

// Fixture giving each test its own parent and toolkit window. A failed ASSERT in SetUp() keeps the
// test body from running, so tests may use both without checking them again.
class X11Window : public XvfbSuite {
protected:
    // The window's picture once `r` shows `p`: the window's connection and the test's reach the
    // server independently, so what was presented may take a moment to arrive.
    Picture shownOnce(const Frame& p, const CRect& r) {
        Picture picture;
        waitFor([&] {
            // The width is compared first, so differing() never reads pixels from a picture of the
            // wrong width. This wait does not pump, so it suits only content that arrives without
            // the window handling events.
            picture = x.grab(child);
            return picture.width == kWidth && differing(picture, p, r) == 0;
        });
        // On a timeout this is simply the last picture grabbed. Callers have to compare it again,
        // which also makes the failure message show how many pixels were wrong.
        return picture;
    }

    void SetUp() override {
        XvfbSuite::SetUp();
        ASSERT_TRUE(x) << "cannot connect to " << server->display();
        parent = x.topLevel(50, 60, kWidth, kHeight);
        window = createWindow(reinterpret_cast<void*>(parent), kWidth, kHeight, &client);
        ASSERT_TRUE(window);
        child = reinterpret_cast<Window>(window->nativeHandle());
        // Exposure reaches the client only while this thread pumps, hence the second argument. The
        // events gathered during start-up are then dropped so that each test counts from an empty
        // list; the exposure count is kept.
        ASSERT_TRUE(waitFor([&] { return client.exposed > 0; }, pumpEvents)) << "the window was never exposed";
        client.events.clear();
    }

    // Pumps until `count` events have arrived, then a little longer to catch any extra ones.
    void pumpFor(std::size_t count) {
        // A timeout is not reported here; the caller sees it as a list that is too short. With a
        // count of 0 the condition holds at once, and the ten rounds below, at least 20 ms in
        // total, are what would reveal an unwanted event.
        waitFor([&] { return client.events.size() >= count; }, pumpEvents, 2000);
        for (int i = 0; i < 10; ++i) {
            pumpEvents();
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
        }
    }

    // The test's own connection, apart from the one the window uses. Injected input and grabbed
    // pictures therefore pass through the server as they would for a foreign program.
    XSession x;
    Window parent = 0;
    Window child = 0;
    Recorder client;
    // Declared after the client because members are destroyed in reverse order: the window goes
    // first, while the client it points to still exists.
    std::unique_ptr<PlatformWindow> window;
};

TEST_F(X11Window, IsAChildOfTheParentWithTheFrameSize) {
    // Comparing the whole list also proves that the parent has no second child.
    EXPECT_EQ(x.children(parent), std::vector<Window>{child});
    XWindowAttributes a;
    ASSERT_TRUE(XGetWindowAttributes(x.get(), child, &a));
    EXPECT_EQ(a.x, 0);
    EXPECT_EQ(a.y, 0);
    EXPECT_EQ(a.width, kWidth);
    EXPECT_EQ(a.height, kHeight);
    // IsViewable requires the window and all its ancestors to be mapped, so a child that was
    // created but not mapped fails here.
    EXPECT_EQ(a.map_state, IsViewable);
}

TEST_F(X11Window, ShowsThePresentedFrameAndOnlyThePresentedRegion) {
    const Frame first = pattern(0);
    window->present(first, CRect(0, 0, kWidth, kHeight));
    const Picture whole = shownOnce(first, CRect(0, 0, kWidth, kHeight));
    ASSERT_EQ(whole.width, kWidth);
    EXPECT_EQ(differing(whole, first, CRect(0, 0, kWidth, kHeight)), 0);

    // A region with fractional edges covers every pixel it touches; the rest keeps the old frame.
    const Frame second = pattern(0x55);
    // The salts 0 and 0x55 give every pixel another green and blue value, so no pixel can pass for
    // both frames. That lets the checks below tell exactly where the new frame ends.
    const CRect region(100.5, 20.25, 140.5, 60);
    window->present(second, region);
    // The left edge 100.5 goes down to 100 and the right edge 140.5 up to 141, which is exclusive;
    // 20.25 goes down to 20 and 60 stays. That makes 41 x 40 pixels of the new frame.
    const Picture after = shownOnce(second, CRect(100, 20, 141, 60));
    EXPECT_EQ(differing(after, second, CRect(100, 20, 141, 60)), 0);
    // These four strips, left, right, above and below, together with the updated rectangle cover
    // the whole window without overlapping, so a single stray pixel anywhere is counted.
    EXPECT_EQ(differing(after, first, CRect(0, 0, 100, kHeight)), 0);
    EXPECT_EQ(differing(after, first, CRect(141, 0, kWidth, kHeight)), 0);
    EXPECT_EQ(differing(after, first, CRect(100, 0, 141, 20)), 0);
    EXPECT_EQ(differing(after, first, CRect(100, 60, 141, kHeight)), 0);

    // Regions reaching past the window or the frame are clipped, not trusted.
    window->present(first, CRect(-50, -50, 5000, 5000));
    EXPECT_EQ(differing(shownOnce(first, CRect(0, 0, kWidth, kHeight)), first, CRect(0, 0, kWidth, kHeight)), 0);
}

TEST_F(X11Window, RepaintsLostContentsItselfOnceAFrameWasShown) {
    const Frame frame = pattern(7);
    window->present(frame, CRect(0, 0, kWidth, kHeight));
    // Remembered so that the last check can tell a repaint from the window's own copy of the frame
    // from one that asks the client to draw again.
    const int exposedBefore = client.exposed;
    // Xvfb keeps no backing store: unmapping and mapping the parent loses the contents.
    XUnmapWindow(x.get(), parent);
    XMapWindow(x.get(), parent);
    // Waits until the server has handled both requests, so the grabs below cannot see the picture
    // from before the unmapping.
    XSync(x.get(), False);
    // Pumping matters here, unlike in shownOnce(): present() is not called again, so the contents
    // return only when the window handles its own expose event.
    ASSERT_TRUE(waitFor(
        [&] {
            const Picture p = x.grab(child);
            return p.width == kWidth && differing(p, frame, CRect(0, 0, kWidth, kHeight)) == 0;
        },
        pumpEvents));
    EXPECT_EQ(client.exposed, exposedBefore);
}

}  // namespace
}  // namespace vorpelix::test

namespace VSTGUI::platform {
// Defined in the namespace of PointerEvent because the comparison of two vectors inside EXPECT_EQ
// finds it through the argument's namespace. Coordinates are compared exactly, which works because
// the tests use whole numbers.
bool operator==(const PointerEvent& a, const PointerEvent& b) {
    return a.type == b.type && a.where == b.where && a.button == b.button && a.buttons == b.buttons &&
           a.modifiers == b.modifiers && a.wheelDelta == b.wheelDelta;
}
// GoogleTest finds this by the same lookup and uses it to print both lists when they differ,
// instead of raw bytes.
void PrintTo(const PointerEvent& e, std::ostream* os) {
    // Indexed by the numeric value of the type, so the order must follow the enumerators of
    // PointerEvent::Type.
    static const char* const names[] = {"down", "up", "move", "wheel", "leave"};
    *os << names[static_cast<int>(e.type)] << " at " << e.where.x << "," << e.where.y << " button " << e.button
        << " buttons " << e.buttons << " mods " << e.modifiers << " wheel " << e.wheelDelta;
}
}  // namespace VSTGUI::platform

namespace vorpelix::test {
namespace {

// One injected action and the events it must give, in frame coordinates.
struct Step {
    const char* what;
    // Receives the test's connection and the toolkit's child window; moveTo() takes its
    // coordinates relative to the latter.
    std::function<void(XSession&, Window)> act;
    std::vector<PointerEvent> expected;
};

// The button is the one that changed, or 0 if none did, while `buttons` is the mask of those held
// after the event. Button n has bit n - 1, so right button 3 appears as 4.
PointerEvent ev(Type type, double x, double y, int button, std::uint32_t buttons, std::uint32_t mods,
                float wheel = 0.0f) {
    PointerEvent e;
    e.type = type;
    e.where = {x, y};
    e.button = button;
    e.buttons = buttons;
    e.modifiers = mods;
    e.wheelDelta = wheel;
    return e;
}

TEST_F(X11Window, ReportsButtonsWheelModifiersAndMotion) {
    // The steps form one sequence and cannot be reordered freely: a step without a move expects
    // the position left by an earlier one, and each button or key pressed in a step must be
    // released before a later step expects it up.
    const std::vector<Step> steps = {
        {"motion", [](XSession& s, Window w) { s.moveTo(w, 10, 20); }, {ev(Type::move, 10, 20, 0, 0, 0)}},
        {"left press with shift",
         [](XSession& s, Window) {
             // The key goes down before the button, as an event carries the modifiers held when it
             // happens.
             s.key(XK_Shift_L, true);
             s.button(1, true);
         },
         {ev(Type::down, 10, 20, 1, 1, kModShift)}},
        {"drag", [](XSession& s, Window w) { s.moveTo(w, 12, 25); }, {ev(Type::move, 12, 25, 0, 1, kModShift)}},
        {"left release",
         [](XSession& s, Window) {
             // Released in the opposite order, so the button's release still reports shift.
             s.button(1, false);
             s.key(XK_Shift_L, false);
         },
         {ev(Type::up, 12, 25, 1, 0, kModShift)}},
        {"right click with control",
         [](XSession& s, Window) {
             s.key(XK_Control_L, true);
             s.click(3);
             s.key(XK_Control_L, false);
         },
         {ev(Type::down, 12, 25, 3, 4, kModControl), ev(Type::up, 12, 25, 3, 0, kModControl)}},
        {"middle press with alt, then left", [](XSession& s, Window) {
             // The mask follows the nesting: 2 for middle, 3 with left added, 2 after left is
             // released and 0 at the end.
             s.key(XK_Alt_L, true);
             s.button(2, true);
             s.button(1, true);
             s.button(1, false);
             s.button(2, false);
             s.key(XK_Alt_L, false);
         },
         {ev(Type::down, 12, 25, 2, 2, kModAlt), ev(Type::down, 12, 25, 1, 3, kModAlt),
          ev(Type::up, 12, 25, 1, 2, kModAlt), ev(Type::up, 12, 25, 2, 0, kModAlt)}},
        {"wheel up and down, one step per notch",
         [](XSession& s, Window) {
             // X11 delivers a wheel notch as a press and release of button 4 or 5. Just one event
             // per notch is expected, so the release must not count as a second step, nor may the
             // held mask change.
             s.click(4);
             s.click(5);
         },
         {ev(Type::wheel, 12, 25, 0, 0, 0, 1.0f), ev(Type::wheel, 12, 25, 0, 0, 0, -1.0f)}},
        {"horizontal wheel is ignored",
         [](XSession& s, Window) {
             s.click(6);
             s.click(7);
         },
         {}},
        {"press inside, release outside",
         [](XSession& s, Window w) {
             // While a button is held the server keeps sending pointer events to the window where
             // it was pressed. A drag to x = 400, beyond the width of 320, therefore gives a leave
             // followed by a move and the release, with coordinates outside the frame.
             s.button(1, true);
             s.moveTo(w, 400, 25);
             s.button(1, false);
         },
         {ev(Type::down, 12, 25, 1, 1, 0), ev(Type::leave, 400, 25, 0, 1, 0), ev(Type::move, 400, 25, 0, 1, 0),
          ev(Type::up, 400, 25, 1, 0, 0)}},
        {"motion outside reports nothing", [](XSession& s, Window w) { s.moveTo(w, 500, 100); }, {}},
    };
    for (const auto& step : steps) {
        SCOPED_TRACE(step.what);
        client.events.clear();
        step.act(x, child);
        pumpFor(step.expected.size());
        // Compares the whole list, so order, missing events and extras all count. EXPECT lets the
        // later steps run after a failure.
        EXPECT_EQ(client.events, step.expected);
    }
}

TEST_F(X11Window, LeavingTheWindowIsReported) {
    x.moveTo(child, 100, 100);
    // Row 200 lies below the 149-pixel-high window, so this second move crosses its lower edge.
    x.moveTo(child, 100, 200);
    pumpFor(2);
    // Has to stop the test on a wrong count, because the next lines index both entries.
    ASSERT_EQ(client.events.size(), 2u);
    EXPECT_EQ(client.events[0].type, Type::move);
    EXPECT_EQ(client.events[1].type, Type::leave);
}

TEST_F(X11Window, PumpsOnlyTheCallingThreadsWindows) {
    Recorder other;
    std::unique_ptr<PlatformWindow> theirs;
    Window theirChild = 0;
    const Window theirParent = x.topLevel(500, 500, kWidth, kHeight);
    // Creates the second window on a thread that ends before the test goes on. Joining at once
    // also makes `theirs` and `theirChild` readable here without a lock.
    std::thread([&] {
        theirs = createWindow(reinterpret_cast<void*>(theirParent), kWidth, kHeight, &other);
        if (theirs)
            theirChild = reinterpret_cast<Window>(theirs->nativeHandle());
    }).join();
    ASSERT_TRUE(theirs);
    x.moveTo(theirChild, 5, 5);
    // The pointer visits the other window first, so its event is already on the way when this
    // thread starts to pump. Only the second move may be reported here.
    x.moveTo(child, 5, 5);
    pumpFor(1);
    EXPECT_EQ(other.events.size(), 0u);
    // Even the exposure from creation must still be waiting, since nobody has pumped for that
    // window yet.
    EXPECT_EQ(other.exposed, 0);
    EXPECT_EQ(client.events.size(), 1u);
    std::thread([&] {
        waitFor([&] { return !other.events.empty(); }, pumpEvents, 2000);
        theirs.reset();
    }).join();
    EXPECT_FALSE(other.events.empty());
}

int trappedByTheTest = 0;
// Xlib's error handler is shared by the whole process, so this one stands for the host's. Its
// return value is ignored by Xlib; the counter is what the test reads.
int testErrorHandler(Display*, XErrorEvent*) {
    ++trappedByTheTest;
    return 0;
}

TEST_F(X11Window, OutlivingItsParentIsHarmlessAndTheHostsHandlerComesBack) {
    // The fixture's window goes first so that the host's handler is installed while no toolkit
    // window exists, and the next window has to cope with finding it in place.
    window.reset();
    XSetErrorHandler(&testErrorHandler);
    Recorder second;
    window = createWindow(reinterpret_cast<void*>(parent), kWidth, kHeight, &second);
    ASSERT_TRUE(window);
    XDestroyWindow(x.get(), parent);  // the host tears down its window before closing the editor
    // Destroying the parent also destroys the toolkit's child in the server. The sync makes sure
    // this has happened before present() draws into a window that is gone.
    XSync(x.get(), False);
    window->present(pattern(1), CRect(0, 0, kWidth, kHeight));
    pumpEvents();
    // Must happen before `second` goes out of scope, as the window is a member of the fixture and
    // would otherwise keep a pointer to a dead client.
    window.reset();
    EXPECT_EQ(trappedByTheTest, 0) << "errors of the window's own connection reached the host";
    // With no window left the handler is the host's again.
    EXPECT_EQ(XSetErrorHandler(nullptr), &testErrorHandler);
}

TEST_F(X11Window, NoWindowForAParentThatDoesNotExist) {
    Recorder r;
    // Three separate refusals: an id with no window behind it, a null parent, and a valid parent
    // with zero width. In the last case only the size can be the reason.
    EXPECT_FALSE(createWindow(reinterpret_cast<void*>(std::uintptr_t{0x7fffff0}), kWidth, kHeight, &r));
    EXPECT_FALSE(createWindow(nullptr, kWidth, kHeight, &r));
    EXPECT_FALSE(createWindow(reinterpret_cast<void*>(parent), 0, kHeight, &r));
}

// A screen of another pixel layout: the frame is converted to the visual's own pixel values.
TEST(X11WindowOnA16BitScreen, ShowsTheFrameInFiveSixFiveColour) {
    // Starts a server of its own because the depth is fixed when the server starts; hence this is
    // a plain TEST without the fixture.
    XvfbServer server("640x480x16");
    ASSERT_TRUE(server.running());
    XSession x;
    ASSERT_TRUE(x);
    const Window parent = x.topLevel(0, 0, kWidth, kHeight);
    Recorder client;
    auto window = createWindow(reinterpret_cast<void*>(parent), kWidth, kHeight, &client);
    ASSERT_TRUE(window);
    const Window child = reinterpret_cast<Window>(window->nativeHandle());
    const Frame frame = pattern(0x2b);
    window->present(frame, CRect(0, 0, kWidth, kHeight));
    // Keeps the top 5, 6 and 5 bits of each channel, dropping the rest without rounding. For (300,
    // 10), red 44, green 73 and blue 107 become 5, 18 and 13, which pack into 0x2a4d. The alpha
    // byte is masked away.
    auto rgb565 = [](std::uint32_t c) { return (c >> 19 & 0x1f) << 11 | (c >> 10 & 0x3f) << 5 | (c >> 3 & 0x1f); };
    Picture shown;
    // The width is tested before at() is reached, so a picture of another size ends the attempt at
    // the first pixel.
    EXPECT_TRUE(waitFor([&] {
        shown = x.grab(child);
        for (int y = 0; y < kHeight; ++y)
            for (int xx = 0; xx < kWidth; ++xx)
                if (shown.width != kWidth || shown.at(xx, y) != rgb565(frame.row(y)[xx]))
                    return false;
        return true;
    }));
}

TEST(X11WindowWithoutDisplay, CreatesNothing) {
    const char* old = std::getenv("DISPLAY");
    // Copied because the pointer from getenv() may become invalid once setenv() changes the
    // variable.
    const std::string saved = old ? old : "";
    setenv("DISPLAY", ":4095", 1);  // nothing listens there
    Recorder r;
    EXPECT_FALSE(createWindow(reinterpret_cast<void*>(std::uintptr_t{0x200001}), kWidth, kHeight, &r));
    unsetenv("DISPLAY");
    EXPECT_FALSE(createWindow(reinterpret_cast<void*>(std::uintptr_t{0x200001}), kWidth, kHeight, &r));
    // With no window ever created in this test, pumping must still return.
    pumpEvents();
    // If the variable was unset at the start, it stays unset, so later tests find the environment
    // as it was.
    if (old)
        setenv("DISPLAY", saved.c_str(), 1);
}

}  // namespace
}  // namespace vorpelix::test
