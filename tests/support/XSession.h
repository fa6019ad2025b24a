// The test's own X connection: windows to act as a host's parent, injected input (XTest) and
// pictures of windows (XGetImage) as 0x00RRGGBB pixels.
#pragma once

#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/extensions/XTest.h>
#include <X11/keysym.h>

#include <chrono>
#include <cstdint>
#include <functional>
#include <thread>
#include <vector>

namespace vorpelix::test {

struct Picture {
    int width = 0;
    int height = 0;
    std::vector<std::uint32_t> pixels;  // 0x00RRGGBB, rows top to bottom
    std::uint32_t at(int x, int y) const { return pixels[static_cast<std::size_t>(y) * width + x]; }
};

// Polls `done` every few milliseconds, doing `step` before each look, until it holds or
// `timeoutMs` has passed; returns whether it held.
inline bool waitFor(const std::function<bool()>& done, const std::function<void()>& step = {}, int timeoutMs = 5000) {
    const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
    for (;;) {
        if (step)
            step();
        if (done())
            return true;
        if (std::chrono::steady_clock::now() > end)
            return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
}

class XSession {
public:
    XSession() : display(XOpenDisplay(nullptr)) {}
    ~XSession() {
        if (display)
            XCloseDisplay(display);
    }
    XSession(const XSession&) = delete;
    XSession& operator=(const XSession&) = delete;

    Display* get() const { return display; }
    explicit operator bool() const { return display != nullptr; }

    // A mapped top-level window at (x, y) on the root, as a host's editor window.
    Window topLevel(int x, int y, int width, int height) {
        const int screen = DefaultScreen(display);
        Window w = XCreateSimpleWindow(display, RootWindow(display, screen), x, y, static_cast<unsigned>(width),
                                       static_cast<unsigned>(height), 0, BlackPixel(display, screen),
                                       BlackPixel(display, screen));
        XSelectInput(display, w, StructureNotifyMask);
        XMapWindow(display, w);
        XEvent e;
        do
            XNextEvent(display, &e);
        while (!(e.type == MapNotify && e.xmap.window == w));
        return w;
    }

    // Position of a window's (x, y) on the root.
    void toRoot(Window w, int x, int y, int& rootX, int& rootY) {
        Window child = 0;
        XTranslateCoordinates(display, w, DefaultRootWindow(display), x, y, &rootX, &rootY, &child);
    }

    // Injected input, as from the real pointer and keyboard; positions are in window `w`.
    void moveTo(Window w, int x, int y) {
        int rx = 0, ry = 0;
        toRoot(w, x, y, rx, ry);
        XTestFakeMotionEvent(display, -1, rx, ry, CurrentTime);
        XSync(display, False);
    }
    void button(unsigned number, bool press) {
        XTestFakeButtonEvent(display, number, press, CurrentTime);
        XSync(display, False);
    }
    void key(KeySym sym, bool press) {
        XTestFakeKeyEvent(display, XKeysymToKeycode(display, sym), press, CurrentTime);
        XSync(display, False);
    }
    void click(unsigned number) {
        button(number, true);
        button(number, false);
    }

    // What a window manager sends when the user closes a top-level window.
    void askToClose(Window w) {
        XEvent e{};
        e.xclient.type = ClientMessage;
        e.xclient.window = w;
        e.xclient.message_type = XInternAtom(display, "WM_PROTOCOLS", False);
        e.xclient.format = 32;
        e.xclient.data.l[0] = static_cast<long>(XInternAtom(display, "WM_DELETE_WINDOW", False));
        XSendEvent(display, w, False, NoEventMask, &e);
        XSync(display, False);
    }

    bool viewable(Window w) {
        XWindowAttributes a;
        return XGetWindowAttributes(display, w, &a) && a.map_state == IsViewable;
    }

    Picture grab(Window w) {
        Picture p;
        XWindowAttributes a;
        if (!XGetWindowAttributes(display, w, &a))
            return p;
        XImage* image = XGetImage(display, w, 0, 0, static_cast<unsigned>(a.width), static_cast<unsigned>(a.height),
                                  AllPlanes, ZPixmap);
        if (!image)
            return p;
        p.width = a.width;
        p.height = a.height;
        p.pixels.resize(static_cast<std::size_t>(a.width) * static_cast<std::size_t>(a.height));
        for (int y = 0; y < a.height; ++y)
            for (int x = 0; x < a.width; ++x)
                p.pixels[static_cast<std::size_t>(y) * a.width + x] =
                    static_cast<std::uint32_t>(XGetPixel(image, x, y) & 0xffffff);
        XDestroyImage(image);
        return p;
    }

    // The children of `w`, bottom to top.
    std::vector<Window> children(Window w) {
        Window root = 0, parent = 0, *list = nullptr;
        unsigned count = 0;
        std::vector<Window> out;
        if (XQueryTree(display, w, &root, &parent, &list, &count) && list) {
            out.assign(list, list + count);
            XFree(list);
        }
        return out;
    }

private:
    Display* display;
};

}  // namespace vorpelix::test
