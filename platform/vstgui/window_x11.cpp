// The X11 window of the toolkit: a child of the host's window on the plug-in's own connection.
#include <X11/Xlib.h>
#include <X11/Xutil.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <mutex>
#include <thread>
#include <utility>
#include <vector>

#include "backend.h"

namespace VSTGUI::platform {
namespace {

// X protocol errors on our own connection (a host that destroys its window before closing the
// editor, a stale or bogus parent id) must not reach Xlib's default handler, which exits the
// process, nor the host's handler, which knows nothing of our connection. The handler is
// process-wide, so ours is installed only for the span of one batch of our requests and the one
// found is put back at the end: nothing points into this module between its calls, whatever the
// order in which instances and copies of the module come and go. The batch ends with a sync, so
// every error of its requests arrives while ours is installed; errors of other connections that
// arrive meanwhile go to the handler we found. Traps nest (on one thread, or on several threads of
// this module): the first installs, the last puts back.
class ErrorTrap {
public:
    explicit ErrorTrap(Display* display) : display(display) {
        std::lock_guard<std::mutex> guard(lock);
        if (active.empty())
            previous = XSetErrorHandler(&ErrorTrap::handle);
        active.push_back(this);
    }

    ~ErrorTrap() {
        // With every request answered (a batch that only read events) there is nothing to wait for.
        if (NextRequest(display) - 1 > LastKnownRequestProcessed(display))
            XSync(display, False);
        std::lock_guard<std::mutex> guard(lock);
        std::erase(active, this);
        // `previous` stays: another thread may have taken our handler for the installed one just
        // before it went, and its error belongs to the handler we found.
        if (active.empty())
            XSetErrorHandler(previous);
    }

    ErrorTrap(const ErrorTrap&) = delete;
    ErrorTrap& operator=(const ErrorTrap&) = delete;

    // Waits for the answers to the requests made so far; true when none of them failed.
    bool succeeded() {
        XSync(display, False);
        std::lock_guard<std::mutex> guard(lock);
        return errors == 0;
    }

private:
    static int handle(Display* display, XErrorEvent* event) {
        XErrorHandler other = nullptr;
        {
            std::lock_guard<std::mutex> guard(lock);
            for (auto it = active.rbegin(); it != active.rend(); ++it)
                if ((*it)->display == display) {
                    ++(*it)->errors;
                    return 0;
                }
            other = previous;
        }
        return other ? other(display, event) : 0;
    }

    Display* display;
    unsigned long errors = 0;

    static inline std::mutex lock;
    static inline std::vector<ErrorTrap*> active;
    static inline XErrorHandler previous = nullptr;
};

// How the pixels of one TrueColor visual are laid out: where each 8-bit channel goes.
struct PixelFormat {
    unsigned long redMask = 0, greenMask = 0, blueMask = 0;
    unsigned long opaque = 0;  // the alpha bits of a 32-bit visual, all set: a compositor shows it whole
    int depth = 0;
    bool direct = false;  // 0x00RRGGBB in 32-bit words of the host's byte order: copy as it is

    static int shiftOf(unsigned long mask) { return mask ? __builtin_ctzl(mask) : 0; }
    static unsigned long place(std::uint32_t channel, unsigned long mask) {
        if (!mask)
            return 0;
        const int bits = __builtin_popcountl(mask);
        const unsigned long scaled = bits >= 8 ? channel << (bits - 8) : channel >> (8 - bits);
        return (scaled << shiftOf(mask)) & mask;
    }
    // One opaque frame pixel (0xAARRGGBB) as a pixel value of the visual.
    unsigned long convert(std::uint32_t argb) const {
        return place((argb >> 16) & 0xff, redMask) | place((argb >> 8) & 0xff, greenMask) |
               place(argb & 0xff, blueMask) | opaque;
    }
};

bool hostIsLittleEndian() {
    const std::uint16_t probe = 1;
    return *reinterpret_cast<const std::uint8_t*>(&probe) == 1;
}

class X11Window;

// The windows of each thread, for pumpEvents; a window is looked up again after every event
// because a client may destroy its own window while handling one.
class WindowList {
public:
    static void add(X11Window* w) {
        std::lock_guard<std::mutex> guard(lock);
        windows.push_back({w, std::this_thread::get_id()});
    }
    static void remove(X11Window* w) {
        std::lock_guard<std::mutex> guard(lock);
        std::erase_if(windows, [w](const Entry& e) { return e.window == w; });
    }
    static std::vector<X11Window*> ofThisThread() {
        std::lock_guard<std::mutex> guard(lock);
        std::vector<X11Window*> mine;
        for (const auto& e : windows)
            if (e.thread == std::this_thread::get_id())
                mine.push_back(e.window);
        return mine;
    }
    static bool contains(X11Window* w) {
        std::lock_guard<std::mutex> guard(lock);
        return std::any_of(windows.begin(), windows.end(), [w](const Entry& e) { return e.window == w; });
    }

private:
    struct Entry {
        X11Window* window;
        std::thread::id thread;
    };
    static inline std::mutex lock;
    static inline std::vector<Entry> windows;
};

std::uint32_t modifiersOf(unsigned int state) {
    std::uint32_t m = 0;
    if (state & ShiftMask)
        m |= kModShift;
    if (state & ControlMask)
        m |= kModControl;
    if (state & Mod1Mask)
        m |= kModAlt;
    return m;
}

std::uint32_t buttonsOf(unsigned int state) {
    std::uint32_t b = 0;
    if (state & Button1Mask)
        b |= 1u << 0;
    if (state & Button2Mask)
        b |= 1u << 1;
    if (state & Button3Mask)
        b |= 1u << 2;
    return b;
}

// An event at (x, y) with the buttons and modifiers of an X state field.
PointerEvent pointer(PointerEvent::Type type, int x, int y, unsigned int state) {
    PointerEvent e;
    e.type = type;
    e.where = CPoint(x, y);
    e.buttons = buttonsOf(state);
    e.modifiers = modifiersOf(state);
    return e;
}

class X11Window final : public PlatformWindow {
public:
    // Null when the display, the parent or the visual does not serve.
    static std::unique_ptr<X11Window> create(Window parent, int width, int height, WindowClient* client) {
        Display* display = XOpenDisplay(nullptr);
        if (!display)
            return nullptr;
        std::unique_ptr<X11Window> w(new X11Window(display, width, height, client));
        bool built = false;
        {
            ErrorTrap trap(display);
            built = w->build(parent, trap);
        }
        if (!built)
            return nullptr;
        WindowList::add(w.get());
        return w;
    }

    ~X11Window() override {
        WindowList::remove(this);
        {
            // A parent that went first makes these fail.
            ErrorTrap trap(display);
            if (image) {
                image->data = nullptr;  // the pixels belong to `buffer`
                XDestroyImage(image);
            }
            if (gc)
                XFreeGC(display, gc);
            if (window)
                XDestroyWindow(display, window);
            if (colormap)
                XFreeColormap(display, colormap);
        }
        XCloseDisplay(display);
    }

    // UI thread, as every call of a window: the thread that created it.
    void present(const Pixmap& frame, const CRect& region) override {
        const int x0 = std::max(0, static_cast<int>(std::floor(region.left)));
        const int y0 = std::max(0, static_cast<int>(std::floor(region.top)));
        const int x1 = std::min({width, frame.width, static_cast<int>(std::ceil(region.right))});
        const int y1 = std::min({height, frame.height, static_cast<int>(std::ceil(region.bottom))});
        if (x1 <= x0 || y1 <= y0)
            return;
        for (int y = y0; y < y1; ++y) {
            const std::uint32_t* src = frame.row(y);
            if (format.direct) {
                auto* dst = reinterpret_cast<std::uint32_t*>(image->data + y * image->bytes_per_line);
                for (int x = x0; x < x1; ++x)
                    dst[x] = (src[x] & 0x00ffffffu) | static_cast<std::uint32_t>(format.opaque);
            } else {
                for (int x = x0; x < x1; ++x)
                    XPutPixel(image, x, y, format.convert(src[x]));
            }
        }
        if (x0 == 0 && y0 == 0 && x1 == width && y1 == height)
            complete = true;
        ErrorTrap trap(display);
        XPutImage(display, window, gc, image, x0, y0, x0, y0, static_cast<unsigned>(x1 - x0),
                  static_cast<unsigned>(y1 - y0));
    }

    void* nativeHandle() const override { return reinterpret_cast<void*>(window); }

    // Handles what the server has sent, stopping when the client destroyed the window meanwhile.
    // Each event is handled outside the trap that read it: a client may close the window, and
    // with it the connection, while it handles one.
    void pump() {
        for (;;) {
            XEvent event;
            {
                ErrorTrap trap(display);
                if (XPending(display) == 0)
                    return;
                XNextEvent(display, &event);
            }
            handle(event);
            if (!WindowList::contains(this))
                return;
        }
    }

private:
    X11Window(Display* d, int w, int h, WindowClient* c) : display(d), width(w), height(h), client(c) {}

    bool build(Window parent, ErrorTrap& trap) {
        XWindowAttributes parentAttributes;
        if (!XGetWindowAttributes(display, parent, &parentAttributes) || !trap.succeeded())
            return false;
        if (!chooseVisual(parentAttributes))
            return false;
        // No background: X would clear exposed parts before they are repainted, which flickers.
        XSetWindowAttributes attributes{};
        attributes.background_pixmap = None;
        attributes.border_pixel = 0;
        attributes.colormap = colormap ? colormap : parentAttributes.colormap;
        attributes.event_mask = ExposureMask | ButtonPressMask | ButtonReleaseMask | PointerMotionMask |
                                LeaveWindowMask;
        window = XCreateWindow(display, parent, 0, 0, static_cast<unsigned>(width), static_cast<unsigned>(height),
                               0, format.depth, InputOutput, visual,
                               CWBackPixmap | CWBorderPixel | CWColormap | CWEventMask, &attributes);
        gc = XCreateGC(display, window, 0, nullptr);
        buffer.assign(static_cast<std::size_t>(width) * static_cast<std::size_t>(height), 0u);
        image = XCreateImage(display, visual, static_cast<unsigned>(format.depth), ZPixmap, 0,
                             reinterpret_cast<char*>(buffer.data()), static_cast<unsigned>(width),
                             static_cast<unsigned>(height), 32, width * 4);
        if (!image)
            return false;
        format.direct = image->bits_per_pixel == 32 && format.redMask == 0xff0000 && format.greenMask == 0xff00 &&
                        format.blueMask == 0xff &&
                        (image->byte_order == LSBFirst) == hostIsLittleEndian();
        XMapWindow(display, window);
        return trap.succeeded();
    }

    // The parent's visual when it is TrueColor (the usual case, no colormap of our own); otherwise
    // a 24-bit TrueColor visual of the screen with a colormap for it.
    bool chooseVisual(const XWindowAttributes& parent) {
        Visual* v = parent.visual;
        int depth = parent.depth;
        if (v->c_class != TrueColor) {
            XVisualInfo info;
            if (!XMatchVisualInfo(display, XScreenNumberOfScreen(parent.screen), 24, TrueColor, &info))
                return false;
            v = info.visual;
            depth = info.depth;
            colormap = XCreateColormap(display, parent.root, v, AllocNone);
        }
        visual = v;
        format.depth = depth;
        format.redMask = v->red_mask;
        format.greenMask = v->green_mask;
        format.blueMask = v->blue_mask;
        if (depth == 32)
            format.opaque = 0xffffffffu & ~(v->red_mask | v->green_mask | v->blue_mask);
        return true;
    }

    void handle(const XEvent& event) {
        switch (event.type) {
        case Expose:
            repaint(event.xexpose);
            break;
        case ButtonPress:
        case ButtonRelease:
            button(event.xbutton);
            break;
        case MotionNotify:
            client->onPointer(pointer(PointerEvent::Type::move, event.xmotion.x, event.xmotion.y, event.xmotion.state));
            break;
        case LeaveNotify:
            // Once per exit: the crossing that X adds when a button grab ends outside repeats it.
            if (event.xcrossing.detail != NotifyInferior && event.xcrossing.mode == NotifyNormal)
                client->onPointer(
                    pointer(PointerEvent::Type::leave, event.xcrossing.x, event.xcrossing.y, event.xcrossing.state));
            break;
        default:
            break;
        }
    }

    // Until the whole frame has been shown once the client has to present it; after that the
    // image holds what the window shows and repaints the damage itself.
    void repaint(const XExposeEvent& e) {
        if (!complete) {
            if (e.count == 0)
                client->onExposed();
            return;
        }
        ErrorTrap trap(display);
        XPutImage(display, window, gc, image, e.x, e.y, e.x, e.y, static_cast<unsigned>(e.width),
                  static_cast<unsigned>(e.height));
    }

    // X reports the state before the event; the toolkit wants the buttons held after it. Buttons 4
    // and 5 are the vertical wheel, one step per press; 6 and 7 (horizontal) and higher are ignored.
    void button(const XButtonEvent& b) {
        PointerEvent e = pointer(PointerEvent::Type::down, b.x, b.y, b.state);
        if (b.button == Button4 || b.button == Button5) {
            if (b.type != ButtonPress)
                return;
            e.type = PointerEvent::Type::wheel;
            e.wheelDelta = b.button == Button4 ? 1.0f : -1.0f;
        } else if (b.button >= Button1 && b.button <= Button3) {
            const std::uint32_t bit = 1u << (b.button - Button1);
            e.type = b.type == ButtonPress ? PointerEvent::Type::down : PointerEvent::Type::up;
            e.button = static_cast<int>(b.button);
            e.buttons = b.type == ButtonPress ? (e.buttons | bit) : (e.buttons & ~bit);
        } else {
            return;
        }
        client->onPointer(e);
    }

    Display* display;
    int width;
    int height;
    WindowClient* client;
    Window window = 0;
    Visual* visual = nullptr;
    Colormap colormap = 0;
    GC gc = nullptr;
    XImage* image = nullptr;
    std::vector<std::uint32_t> buffer;
    PixelFormat format;
    bool complete = false;
};

}  // namespace

std::unique_ptr<PlatformWindow> createWindow(void* parent, int width, int height, WindowClient* client) {
    if (!parent || !client || width <= 0 || height <= 0)
        return nullptr;
    return X11Window::create(static_cast<Window>(reinterpret_cast<std::uintptr_t>(parent)), width, height, client);
}

void pumpEvents() {
    for (X11Window* w : WindowList::ofThisThread())
        if (WindowList::contains(w))
            w->pump();
}

}  // namespace VSTGUI::platform
