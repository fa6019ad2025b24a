// The one internal interface that each platform file of the toolkit implements. The toolkit draws
// everything into a Pixmap with its own code; a platform only decodes images, draws text with its
// own font machinery, shows a finished frame in a native child window, reports pointer events and
// tells the time.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

#include "geometry.h"

namespace VSTGUI::platform {

// 32-bit pixels 0xAARRGGBB with premultiplied alpha, rows top to bottom (cairo's ARGB32, a
// Windows 32-bit DIB and a 24-bit X11 visual all read these bytes as they are).
struct Pixmap {
    int width = 0;
    int height = 0;
    std::vector<std::uint32_t> pixels;  // width * height

    void resize(int w, int h) {
        width = w;
        height = h;
        pixels.assign(static_cast<std::size_t>(w) * static_cast<std::size_t>(h), 0u);
    }
    std::uint32_t* row(int y) { return pixels.data() + static_cast<std::size_t>(y) * width; }
    const std::uint32_t* row(int y) const { return pixels.data() + static_cast<std::size_t>(y) * width; }
};

// Loads one of the plug-in's images by its integer id from the deliverable's own storage (built
// into the Linux module, PNG resources of the Windows DLL, files of the macOS bundle). False, and
// an empty pixmap, when it is missing or cannot be decoded.
bool loadImageResource(int id, Pixmap& out);

enum class TextAlign { left, center, right };

// Draws one line of text into `target`, clipped to `clip`, vertically centred in `box` and
// aligned horizontally within it.
void drawText(Pixmap& target, const CRect& box, const CRect& clip, const char* utf8, const char* fontName,
              double fontSize, CColor color, TextAlign align);

// Modifier bits carried by pointer events.
enum Modifier : std::uint32_t {
    kModShift = 1u << 0,
    kModControl = 1u << 1,
    kModAlt = 1u << 2,
    kModCommand = 1u << 3,  // macOS Command; never set elsewhere
};

struct PointerEvent {
    enum class Type { down, up, move, wheel, leave };
    Type type = Type::move;
    CPoint where;                 // frame coordinates
    int button = 0;               // 1 left, 2 middle, 3 right; 0 for move, wheel and leave
    std::uint32_t buttons = 0;    // buttons held after the event: bit 0 left, 1 middle, 2 right
    std::uint32_t modifiers = 0;  // Modifier bits
    float wheelDelta = 0.0f;      // wheel steps, positive away from the user (up)
};

// What a native window reports to the frame that owns it; called on the window's thread from
// pumpEvents (or, on Windows, from the window procedure).
class WindowClient {
public:
    virtual ~WindowClient() = default;
    virtual void onPointer(const PointerEvent& event) = 0;
    // The window system lost the window's contents: present the whole frame again.
    virtual void onExposed() = 0;
};

// A native child window of the host's parent window that shows the frame's pixmap.
class PlatformWindow {
public:
    virtual ~PlatformWindow() = default;
    // Shows the given region of the finished frame.
    virtual void present(const Pixmap& frame, const CRect& region) = 0;
    virtual void* nativeHandle() const = 0;
};

// Null when there is no parent or the window cannot be made; the frame then renders headless.
std::unique_ptr<PlatformWindow> createWindow(void* parent, int width, int height, WindowClient* client);

// Handles the pending window events of the calling thread's windows (no-op where the system
// delivers them itself).
void pumpEvents();

// A periodic timer on the thread that started it; destroying it stops it.
class PlatformTimer {
public:
    virtual ~PlatformTimer() = default;
};

// Starts a timer on the calling thread: the first call of onFire comes one period later, then one
// each period, always on this thread. On Windows this is the thread's message queue; on Linux the
// thread's own run loop, which fireDueTimers drives.
std::unique_ptr<PlatformTimer> startTimer(unsigned periodMs, std::function<void()> onFire);

// Fires the calling thread's timers that are due. Linux hosts give a plug-in no run loop, so the
// host's editor-idle calls drive this; a no-op where the system's message queue delivers timers.
void fireDueTimers();

// Milliseconds on a steady clock; tests replace it to drive timers without sleeping.
std::uint64_t steadyMilliseconds();

// Replaces the clock of steadyMilliseconds (and with it of the timers) by `clock`; null gives
// the steady clock back. For tests; any thread.
void setTestClock(std::uint64_t (*clock)());

}  // namespace VSTGUI::platform
