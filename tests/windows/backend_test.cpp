// The toolkit's Windows platform on its own: images from the module's PNG resources, GDI text,
// the child window with its pointer events, and timers on the starting thread's message queue.
#include <windows.h>

#include <gtest/gtest.h>

#include <atomic>
#include <thread>
#include <vector>

#include "platform/vstgui/backend.h"

namespace VSTGUI::platform {
namespace {

// One missing or wrongly sized image should not hide the others. Size mismatches are therefore
// non-fatal, while a failed load or a wrong pixel count ends the test, because the pixel loop
// would mean nothing after it.
TEST(WindowsImages, DecodedFromTheModulesPngResources) {
    const struct {
        int id;
        int width;
        int height;
    } images[] = {{128, 320, 149}, {129, 13, 26}, {130, 2, 2}, {131, 32, 3840}};
    for (const auto& image : images) {
        SCOPED_TRACE(image.id);
        Pixmap pixmap;
        ASSERT_TRUE(loadImageResource(image.id, pixmap));
        EXPECT_EQ(pixmap.width, image.width);
        EXPECT_EQ(pixmap.height, image.height);
        // The pixel count equals width times height, so rows are packed with no padding. Image 131
        // must hold 32 * 3840 = 122880 pixels.
        ASSERT_EQ(pixmap.pixels.size(), static_cast<std::size_t>(image.width * image.height));
        for (std::uint32_t p : pixmap.pixels) {  // premultiplied: no channel above alpha
            const std::uint32_t a = p >> 24;
            // 0x80400000 passes, since red 0x40 is within alpha 0x80, while 0x40800000 fails. The
            // assertion is fatal, so a badly converted image reports one pixel instead of
            // thousands.
            ASSERT_TRUE(((p >> 16) & 0xff) <= a && ((p >> 8) & 0xff) <= a && (p & 0xff) <= a) << std::hex << p;
        }
    }
    Pixmap background;
    ASSERT_TRUE(loadImageResource(128, background));
    for (std::uint32_t p : background.pixels)
        ASSERT_EQ(p >> 24, 0xffu);
    // Fully transparent pixels must be zero in their colour channels too, because premultiplying
    // by an alpha of 0 leaves no colour behind.
    Pixmap blank;
    ASSERT_TRUE(loadImageResource(130, blank));
    for (std::uint32_t p : blank.pixels)
        EXPECT_EQ(p, 0u);
}

TEST(WindowsImages, MissingIdGivesAnEmptyPixmap) {
    Pixmap pixmap;
    // The pixmap starts at 3x3 so that the failing load has something to clear. One that was empty
    // from the start would pass even if the load left it alone.
    pixmap.resize(3, 3);
    EXPECT_FALSE(loadImageResource(127, pixmap));
    EXPECT_EQ(pixmap.width, 0);
    EXPECT_EQ(pixmap.height, 0);
    EXPECT_TRUE(pixmap.pixels.empty());
}

// Bounding box of the pixels that differ from `background`.
RECT inked(const Pixmap& p, std::uint32_t background) {
    // The box starts inside out, so the first differing pixel sets all four sides. If none
    // differs, right stays -1 and below left, which is how the callers detect missing text. Unlike
    // in a usual RECT, right and bottom are inclusive: a single pixel at (5, 7) gives {5, 7, 5,
    // 7}.
    RECT r{p.width, p.height, -1, -1};
    for (int y = 0; y < p.height; ++y)
        for (int x = 0; x < p.width; ++x)
            if (p.row(y)[x] != background) {
                // LONG is long on Windows and x is int, so the template argument must be given;
                // deduction would fail on the two types.
                r.left = std::min<LONG>(r.left, x);
                r.top = std::min<LONG>(r.top, y);
                r.right = std::max<LONG>(r.right, x);
                r.bottom = std::max<LONG>(r.bottom, y);
            }
    return r;
}

TEST(WindowsText, DrawnByGdiInsideTheClip) {
    constexpr std::uint32_t kBlack = 0xff000000u;
    Pixmap p;
    p.resize(64, 20);
    std::fill(p.pixels.begin(), p.pixels.end(), kBlack);
    const CRect box(16, 4, 48, 16);
    drawText(p, box, box, "44100", "Arial", 12, kWhiteCColor, TextAlign::center);
    const RECT ink = inked(p, kBlack);
    ASSERT_GE(ink.right, ink.left) << "no text drawn";
    // The box covers columns 16 to 47 and rows 4 to 15. Because the ink's right and bottom are
    // inclusive, they must stay strictly below 48 and 16.
    EXPECT_GE(ink.left, 16);
    EXPECT_LT(ink.right, 48);
    EXPECT_GE(ink.top, 4);
    EXPECT_LT(ink.bottom, 16);
    // The middle of the box is (16 + 48) / 2 = 32. Ink from 17 to 46 has its middle at 31, which
    // is within the two pixels allowed for uneven glyph edges.
    EXPECT_LT(std::abs((ink.left + ink.right) / 2 - 32), 3) << "centred";
    // At least one pixel must reach the full text colour; text blended too weakly would leave only
    // greys.
    bool fullWhite = false;
    for (std::uint32_t px : p.pixels) {
        EXPECT_EQ(px >> 24, 0xffu);                                       // opaque stays opaque
        EXPECT_TRUE(((px >> 16) & 0xff) == (px & 0xff)) << std::hex << px;  // grey, no colour fringes
        fullWhite = fullWhite || px == 0xffffffffu;
    }
    EXPECT_TRUE(fullWhite);

    // Left-aligned text, clipped to the left half of its box.
    Pixmap q;
    q.resize(64, 20);
    std::fill(q.pixels.begin(), q.pixels.end(), kBlack);
    // The box runs to x = 62 but the clip ends at 20, so text drawn by the box alone would put ink
    // at column 20 or beyond.
    drawText(q, CRect(2, 4, 62, 16), CRect(0, 0, 20, 20), "Vorpelix lofi", "Arial", 12, kWhiteCColor,
             TextAlign::left);
    const RECT clipped = inked(q, kBlack);
    ASSERT_GE(clipped.right, clipped.left);
    EXPECT_LE(clipped.left, 4);
    EXPECT_LT(clipped.right, 20);
}

// Keeps events in order of arrival, so tests can pick them out by index.
struct Recorder : WindowClient {
    std::vector<PointerEvent> events;
    int exposed = 0;
    void onPointer(const PointerEvent& e) override { events.push_back(e); }
    void onExposed() override { ++exposed; }
};

// A top-level window standing in for the host's editor window.
class WindowsWindow : public testing::Test {
protected:
    void SetUp() override {
        // STATIC is a predefined window class, so nothing has to be registered. The window is
        // visible because the child inside it must be on screen to be painted and read back.
        parent = CreateWindowExW(0, L"STATIC", L"host", WS_OVERLAPPEDWINDOW | WS_VISIBLE, 0, 0, 400, 240, nullptr,
                                 nullptr, GetModuleHandleW(nullptr), nullptr);
        // A fatal failure here skips the test body but not TearDown, which is why TearDown checks
        // the parent for null.
        ASSERT_NE(parent, nullptr) << GetLastError();
        window = createWindow(parent, 320, 149, &client);
        ASSERT_TRUE(window);
        child = static_cast<HWND>(window->nativeHandle());
    }
    void TearDown() override {
        // The child goes before its parent: DestroyWindow on the parent also destroys its child
        // windows, and the PlatformWindow would then hold a dead handle.
        window.reset();
        if (parent)
            DestroyWindow(parent);
    }
    HWND parent = nullptr;
    HWND child = nullptr;
    Recorder client;
    // Declared after client so that it is destroyed first; the window was given a pointer to
    // client.
    std::unique_ptr<PlatformWindow> window;
};

TEST_F(WindowsWindow, ChildOfTheHostWindow) {
    EXPECT_EQ(GetParent(child), parent);
    EXPECT_TRUE(GetWindowLongW(child, GWL_STYLE) & WS_CHILD);
    RECT r{};
    GetClientRect(child, &r);
    EXPECT_EQ(r.right, 320);
    EXPECT_EQ(r.bottom, 149);
    EXPECT_EQ(createWindow(nullptr, 320, 149, &client), nullptr);
}

TEST_F(WindowsWindow, PresentShowsThePixmap) {
    Pixmap frame;
    frame.resize(320, 149);
    // Each pixel encodes its position: red is the low byte of x, green is y, blue is constant. At
    // x = 319 (0x13f) the ninth bit lands in alpha, which is already 0xff, and red becomes 0x3f.
    for (int y = 0; y < 149; ++y)
        for (int x = 0; x < 320; ++x)
            frame.row(y)[x] = 0xff000000u | (static_cast<std::uint32_t>(x) << 16) | (static_cast<std::uint32_t>(y) << 8) | 0x40u;
    window->present(frame, CRect(0, 0, 320, 149));
    // Only this one pixel changes, and the second present names just its 1x1 rectangle.
    frame.row(10)[300] = 0xff123456u;
    window->present(frame, CRect(300, 10, 301, 11));
    HDC dc = GetDC(child);
    for (auto [x, y] : {std::pair{0, 0}, std::pair{200, 100}, std::pair{319, 148}}) {
        const COLORREF c = GetPixel(dc, x, y);
        EXPECT_EQ(GetRValue(c), x & 0xff);
        EXPECT_EQ(GetGValue(c), y);
        EXPECT_EQ(GetBValue(c), 0x40);
    }
    EXPECT_EQ(GetPixel(dc, 300, 10), RGB(0x12, 0x34, 0x56));
    ReleaseDC(child, dc);

    client.exposed = 0;
    InvalidateRect(child, nullptr, FALSE);
    // UpdateWindow sends WM_PAINT straight to the window procedure, so no message loop is needed.
    // The counter was reset because earlier painting may have raised it.
    UpdateWindow(child);
    EXPECT_EQ(client.exposed, 1);
}

TEST_F(WindowsWindow, PointerEventsWithModifiersAndCapture) {
    using Type = PointerEvent::Type;
    // Sending to a window of the same thread calls its procedure directly, so each event is
    // recorded before the next line runs.
    SendMessageW(child, WM_LBUTTONDOWN, MK_LBUTTON | MK_CONTROL, MAKELPARAM(10, 20));
    EXPECT_EQ(GetCapture(), child);
    SendMessageW(child, WM_MOUSEMOVE, MK_LBUTTON | MK_SHIFT, MAKELPARAM(12, 18));
    SendMessageW(child, WM_LBUTTONUP, 0, MAKELPARAM(12, 18));
    EXPECT_NE(GetCapture(), child);

    BYTE keys[256] = {};
    GetKeyboardState(keys);
    // The wheel message's key flags have no bit for Alt, so Alt is set in this thread's keyboard
    // state, where 0x80 means held. It is cleared again below so that later tests don't see it.
    keys[VK_MENU] = 0x80;
    SetKeyboardState(keys);
    // Wheel messages carry screen coordinates, unlike the button and move messages, so the event
    // must come back converted to client (40, 30).
    POINT screen{40, 30};
    ClientToScreen(child, &screen);
    // The delta sits in the high word: -240 becomes 0xff10, giving 0xff100000 with no key flags in
    // the low word.
    const WPARAM twoStepsDown = static_cast<WPARAM>(static_cast<WORD>(-2 * WHEEL_DELTA)) << 16;
    SendMessageW(child, WM_MOUSEWHEEL, twoStepsDown, MAKELPARAM(screen.x, screen.y));
    keys[VK_MENU] = 0;
    SetKeyboardState(keys);

    ASSERT_EQ(client.events.size(), 4u);
    const auto& down = client.events[0];
    EXPECT_EQ(down.type, Type::down);
    EXPECT_EQ(down.where, CPoint(10, 20));
    EXPECT_EQ(down.button, 1);
    EXPECT_EQ(down.buttons, 1u);
    EXPECT_EQ(down.modifiers, static_cast<std::uint32_t>(kModControl));
    const auto& move = client.events[1];
    EXPECT_EQ(move.type, Type::move);
    EXPECT_EQ(move.where, CPoint(12, 18));
    EXPECT_EQ(move.button, 0);
    EXPECT_EQ(move.modifiers, static_cast<std::uint32_t>(kModShift));
    const auto& up = client.events[2];
    EXPECT_EQ(up.type, Type::up);
    EXPECT_EQ(up.button, 1);
    EXPECT_EQ(up.buttons, 0u);
    const auto& wheel = client.events[3];
    EXPECT_EQ(wheel.type, Type::wheel);
    EXPECT_EQ(wheel.where, CPoint(40, 30));
    EXPECT_EQ(wheel.wheelDelta, -2.0f);
    EXPECT_EQ(wheel.modifiers, static_cast<std::uint32_t>(kModAlt));
}

// Runs the calling thread's message loop for about `ms` milliseconds.
void pumpMessages(unsigned ms) {
    const std::uint64_t end = steadyMilliseconds() + ms;
    MSG msg;
    while (steadyMilliseconds() < end) {
        // PeekMessageW returns at once on an empty queue, so the deadline is still checked when no
        // message comes; GetMessageW would block.
        while (PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) {
            TranslateMessage(&msg);
            DispatchMessageW(&msg);
        }
        Sleep(1);
    }
}

TEST(WindowsTimer, FiresOnTheStartingThreadUntilDestroyed) {
    std::atomic<int> fired{0};
    std::atomic<bool> wrongThread{false};
    std::atomic<int> firedAfterStop{0};
    std::thread ui([&] {
        const DWORD self = GetCurrentThreadId();
        auto timer = startTimer(20, [&] {
            ++fired;
            wrongThread = wrongThread || GetCurrentThreadId() != self;
        });
        // A fatal failure inside the lambda only leaves the lambda; the count of fired then stays
        // 0 and fails the check after the join.
        ASSERT_TRUE(timer);
        pumpMessages(300);
        timer.reset();
        const int before = fired;
        pumpMessages(100);
        firedAfterStop = fired - before;
    });
    pumpMessages(400);  // this thread's loop delivers none of them
    ui.join();
    // 300 ms at 20 ms allows about 15 ticks. The lower bound is loose to tolerate a busy machine.
    EXPECT_GE(fired, 3);
    EXPECT_LE(fired, 16);
    EXPECT_FALSE(wrongThread);
    EXPECT_EQ(firedAfterStop, 0);
}

TEST(WindowsTimer, DestroyedOnAnotherThreadNeverFiresAgain) {
    std::atomic<int> fired{0};
    std::unique_ptr<PlatformTimer> timer = startTimer(10, [&] { ++fired; });
    ASSERT_TRUE(timer);
    // The join makes sure the timer is gone before this thread first pumps messages, so not even a
    // tick already due may be delivered.
    std::thread([&] { timer.reset(); }).join();
    pumpMessages(100);
    EXPECT_EQ(fired, 0);
}

TEST(WindowsClock, Steady) {
    const std::uint64_t a = steadyMilliseconds();
    Sleep(30);
    const std::uint64_t b = steadyMilliseconds();
    // Sleep may wake slightly early on a coarse clock, hence 20 and not 30. If the clock ran
    // backwards, the unsigned difference would wrap to a huge value and fail the upper bound.
    EXPECT_GE(b - a, 20u);
    EXPECT_LT(b - a, 1000u);
}

}  // namespace
}  // namespace VSTGUI::platform
