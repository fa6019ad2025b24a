// The bundled host's editor window on X11, its idle loop and its PNG pictures.
#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <png.h>
#include <poll.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <csetjmp>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>

#include "EditorWindow.h"

namespace vorpelix::host {
namespace {

int fail(const char* why) {
    std::fprintf(stderr, "vorpelix-host: %s\n", why);
    return 1;
}

using Clock = std::chrono::steady_clock;
constexpr auto kIdlePeriod = std::chrono::milliseconds(33);  // about 30 editor-idle calls a second

// The handler does no more than set this flag, which is all a signal handler can do without care
// for what it interrupted; idleLoop reads it at the top of each turn.
volatile std::sig_atomic_t stopRequested = 0;
void requestStop(int) { stopRequested = 1; }

// X errors on the host's connection (a picture of a window that just went away) are reported by
// the call that caused them, never by ending the process.
int xErrors = 0;
// Xlib's default handler would exit the process. Xlib ignores the value returned here, so the
// count is the only trace of an error, and grab() reads it.
int countXError(Display*, XErrorEvent*) {
    ++xErrors;
    return 0;
}

// The position of the mask's lowest set bit, 16 for 0xff0000. The zero test is needed because
// __builtin_ctzl is undefined for 0.
int channelShift(unsigned long mask) { return mask ? __builtin_ctzl(mask) : 0; }
// Brings one colour channel of a pixel to 8 bits, whatever depth the visual has. A 10-bit channel
// loses its low 2 bits (1023 becomes 255); a 5-bit one is stretched, so 31 becomes 255 and 16
// becomes 16 * 255 / 31 = 131.
std::uint32_t channel(unsigned long pixel, unsigned long mask) {
    if (!mask)
        return 0;
    const int bits = __builtin_popcountl(mask);
    const unsigned long v = (pixel & mask) >> channelShift(mask);
    return static_cast<std::uint32_t>(bits >= 8 ? v >> (bits - 8) : (v * 255) / ((1ul << bits) - 1));
}

// The top-level window that a host gives a plug-in editor: fixed size, closed by the window manager.
class HostWindow {
public:
    // The window goes before the connection it belongs to. Either may still be unset, when
    // connect() failed or runEditor returned before open().
    ~HostWindow() {
        if (display) {
            if (window)
                XDestroyWindow(display, window);
            XCloseDisplay(display);
        }
    }

    // Must succeed before any other method is called, since they all use `display`. The error
    // handler it installs holds for the whole process, not just for this connection.
    bool connect() {
        display = XOpenDisplay(nullptr);
        if (display)
            XSetErrorHandler(&countXError);
        return display != nullptr;
    }

    void open(int width, int height) {
        const int screen = DefaultScreen(display);
        window = XCreateSimpleWindow(display, RootWindow(display, screen), 0, 0, static_cast<unsigned>(width),
                                     static_cast<unsigned>(height), 0, BlackPixel(display, screen),
                                     BlackPixel(display, screen));
        XStoreName(display, window, "Vorpelix");
        XSizeHints hints{};
        // Equal minimum and maximum sizes ask the window manager not to let the user resize the
        // window.
        hints.flags = PMinSize | PMaxSize;
        hints.min_width = hints.max_width = width;
        hints.min_height = hints.max_height = height;
        XSetWMNormalHints(display, window, &hints);
        // With this protocol registered, the close button sends a ClientMessage that
        // processEvents() can see, so the editor can be closed in order; without it the window
        // manager would typically cut the connection.
        deleteMessage = XInternAtom(display, "WM_DELETE_WINDOW", False);
        XSetWMProtocols(display, window, &deleteMessage, 1);
        // Selected before mapping, or the MapNotify that the loop below waits for might never be
        // delivered. The substructure mask adds events of child windows, among them the plug-in's.
        XSelectInput(display, window, StructureNotifyMask | SubstructureNotifyMask);
        XMapWindow(display, window);
        for (;;) {  // the plug-in's own connection must find the window there
            XEvent event;
            XNextEvent(display, &event);
            if (event.type == MapNotify && event.xmap.window == window)
                break;
        }
    }

    Window handle() const { return window; }

    // Handles the window's events; false once the window manager asked to close it.
    bool processEvents() {
        // XPending also flushes the requests queued so far, and stops the loop before XNextEvent
        // could block.
        while (XPending(display) > 0) {
            XEvent event;
            XNextEvent(display, &event);
            if (event.type == ClientMessage && static_cast<Atom>(event.xclient.data.l[0]) == deleteMessage)
                closed = true;
            else if (event.type == DestroyNotify && event.xdestroywindow.window == window)
                closed = true;
        }
        return !closed;
    }

    // Waits for the window's events, or input on `other` when it is not -1, until `deadline`.
    void waitUntil(Clock::time_point deadline, int other) {
        // The cast cuts to whole milliseconds, so with 0.6 ms left the wait is skipped.
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count();
        // Events that Xlib has already read into its own queue no longer make the socket readable,
        // so poll would sleep past them.
        if (left <= 0 || XPending(display) > 0)
            return;
        // poll ignores an entry with a negative descriptor, which is how -1 switches `other` off.
        // The result is not needed: the idle loop looks at the events, commands and stop flag
        // itself after any wake-up, including one by a signal.
        pollfd fds[2] = {{ConnectionNumber(display), POLLIN, 0}, {other, POLLIN, 0}};
        poll(fds, 2, static_cast<int>(left));
    }

    // The first mapped child: the plug-in's window.
    Window pluginWindow() {
        Window root = 0, parent = 0, *children = nullptr;
        unsigned count = 0;
        Window found = 0;
        // XQueryTree allocates the child list, which has to go back through XFree; with no
        // children the pointer stays null.
        if (XQueryTree(display, window, &root, &parent, &children, &count)) {
            for (unsigned i = 0; i < count && !found; ++i) {
                XWindowAttributes a;
                if (XGetWindowAttributes(display, children[i], &a) && a.map_state == IsViewable)
                    found = children[i];
            }
            if (children)
                XFree(children);
        }
        return found;
    }

    // Reads the window's pixels into `out` as 0x00RRGGBB. It returns false, with `out` untouched,
    // when the window has gone or cannot be read.
    bool grab(Window source, Picture& out) {
        XWindowAttributes a;
        // Cleared first so that the test after XSync counts only errors raised during this
        // capture.
        xErrors = 0;
        if (!XGetWindowAttributes(display, source, &a))
            return false;
        XImage* image = XGetImage(display, source, 0, 0, static_cast<unsigned>(a.width),
                                  static_cast<unsigned>(a.height), AllPlanes, ZPixmap);
        // Waits until the server has dealt with all requests, so that their errors have reached
        // countXError before the count is tested.
        XSync(display, False);
        if (!image || xErrors) {
            if (image)
                XDestroyImage(image);
            return false;
        }
        out.width = a.width;
        out.height = a.height;
        out.pixels.resize(static_cast<std::size_t>(a.width) * static_cast<std::size_t>(a.height));
        for (int y = 0; y < a.height; ++y)
            for (int x = 0; x < a.width; ++x) {
                const unsigned long p = XGetPixel(image, x, y);
                // The visual's masks decide where each channel lies, so the server's pixel layout
                // does not matter: channels 0x12, 0x34 and 0x56 give 0x00123456.
                out.pixels[static_cast<std::size_t>(y) * a.width + x] = channel(p, a.visual->red_mask) << 16 |
                                                                          channel(p, a.visual->green_mask) << 8 |
                                                                          channel(p, a.visual->blue_mask);
            }
        XDestroyImage(image);
        return true;
    }

private:
    Display* display = nullptr;
    Window window = 0;
    Atom deleteMessage = 0;
    bool closed = false;
};

// The commands of standard input, taken without blocking between editor idles.
class CommandReader {
public:
    // A descriptor of -1 means no commands, both for run() and for the poll in waitUntil().
    explicit CommandReader(bool enabled) : fd(enabled ? STDIN_FILENO : -1) {}
    int descriptor() const { return fd; }

    // Carries out the commands that have arrived; false once one of them closed the editor.
    bool run(PluginHost& host) {
        if (fd < 0)
            return true;
        pollfd p{fd, POLLIN, 0};
        // A zero timeout only asks whether input is there, so the read below cannot hold up the
        // editor's idles.
        if (poll(&p, 1, 0) != 1)
            return true;
        char chunk[512];
        // One chunk is taken per call. Input beyond 512 bytes stays in the descriptor and ends the
        // next waitUntil() early.
        const ssize_t n = read(fd, chunk, sizeof chunk);
        if (n <= 0) {
            // Dropping the descriptor also keeps waitUntil() from being woken over and over by an
            // input that has ended.
            fd = -1;  // end of input: the editor stays open
            return true;
        }
        // A chunk may end in the middle of a line. After "close\nset 2" the first line is carried
        // out, while "set 2" would wait in `pending` for its newline.
        pending.append(chunk, static_cast<std::size_t>(n));
        for (std::size_t end; (end = pending.find('\n')) != std::string::npos;) {
            const std::string line = pending.substr(0, end);
            pending.erase(0, end + 1);
            if (!carryOutCommand(host, line))
                return false;
        }
        return true;
    }

private:
    int fd;
    std::string pending;
};

// Idles the editor until the window is closed, a limit is reached or a signal asks to stop; with
// only a snapshot wanted, until the plug-in's window shows the same picture twice in a row.
void idleLoop(PluginHost& host, HostWindow& window, const EditorOptions& options) {
    const auto start = Clock::now();
    auto next = start;
    auto nextLook = start + std::chrono::milliseconds(300);
    // Starts with width 0 and no pixels, so the first real picture cannot match it and at least
    // two captures are compared.
    Picture previous;
    const bool untilDrawn = !options.editor;
    CommandReader commands(options.commands);
    for (long idles = 0;; ++idles) {
        if (stopRequested || !window.processEvents() || !commands.run(host))
            return;
        // Tested before the idle is sent, so a limit of 3 gives exactly 3 idles and a limit of 0
        // gives none.
        if (options.maxIdles >= 0 && idles >= options.maxIdles)
            return;
        const double elapsed = std::chrono::duration<double>(Clock::now() - start).count();
        if (options.maxSeconds >= 0 && elapsed >= options.maxSeconds)
            return;
        // Bounds the wait for an editor that keeps animating; runEditor still takes its snapshot
        // afterwards.
        if (untilDrawn && elapsed >= 5.0)
            return;
        host.dispatch(effEditIdle);
        if (untilDrawn && Clock::now() >= nextLook) {
            nextLook += std::chrono::milliseconds(100);
            Picture now;
            const Window plugin = window.pluginWindow();
            if (plugin && window.grab(plugin, now)) {
                // Equal widths and equally long pixel arrays imply equal heights, so height needs
                // no test of its own.
                if (now.width == previous.width && now.pixels == previous.pixels)
                    return;
                previous = std::move(now);
            }
        }
        // Counts from the last deadline, not from the present, so a slow idle is made up for. If
        // the first takes 50 ms, its deadline of 33 ms has passed and the second follows at once;
        // the next deadline is 66 ms, leaving a wait of about 16 ms.
        next += kIdlePeriod;
        window.waitUntil(next, commands.descriptor());
    }
}

}  // namespace

// The size is asked for and checked before the window is made, because the window is created at
// that fixed size. `window` cleans up after itself on every return.
int runEditor(PluginHost& host, const EditorOptions& options) {
    HostWindow window;
    if (!window.connect())
        return fail("no X display: the editor needs one (DISPLAY is unset or the server cannot be reached)");
    if (!(host.effect()->flags & effFlagsHasEditor))
        return fail("the plug-in has no editor");
    ERect* rect = nullptr;
    // The plug-in answers by storing a pointer to its own rectangle in `rect`, so the host does
    // not free it.
    host.dispatch(effEditGetRect, 0, 0, &rect);
    if (!rect)
        return fail("the plug-in gave no editor size");
    const int width = rect->right - rect->left;
    const int height = rect->bottom - rect->top;
    if (width <= 0 || height <= 0)
        return fail("the plug-in gave an empty editor size");

    // Ready for a stop request before anyone can learn that the editor is open.
    struct sigaction action{};
    // Replaces the default action of ending the process, so that Ctrl+C or SIGTERM still leads
    // through the snapshot and effEditClose.
    action.sa_handler = &requestStop;
    sigaction(SIGINT, &action, nullptr);
    sigaction(SIGTERM, &action, nullptr);
    window.open(width, height);
    // The window's ID itself travels in the pointer argument, not the address of a variable.
    // open() has already waited for the mapping, so the plug-in can use the ID from its own
    // connection.
    if (host.dispatch(effEditOpen, 0, 0, reinterpret_cast<void*>(window.handle())) == 0)
        return fail("the plug-in did not open its editor");
    std::printf("editor open window=0x%lx size=%dx%d\n", static_cast<unsigned long>(window.handle()), width, height);
    std::fflush(stdout);

    idleLoop(host, window, options);

    int status = 0;
    if (!options.snapshot.empty()) {
        Picture picture;
        // Looked up afresh and before effEditClose, while the plug-in's window should still be
        // there to read.
        const Window plugin = window.pluginWindow();
        // A failed capture is passed on as an empty picture, which writeSnapshot turns into an
        // error message and exit code 1; the editor is closed all the same.
        if (!plugin || !window.grab(plugin, picture))
            picture = Picture{};
        status = writeSnapshot(options.snapshot, picture);
    }
    host.dispatch(effEditClose);
    std::printf("editor closed\n");
    std::fflush(stdout);
    return status;
}

bool writePng(const std::string& path, const Picture& picture, std::string& error) {
    // The owner closes the file on each return below, including those after an error.
    std::unique_ptr<std::FILE, int (*)(std::FILE*)> file(std::fopen(path.c_str(), "wb"), &std::fclose);
    if (!file) {
        error = "cannot write " + path + ": " + std::strerror(errno);
        return false;
    }
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    png_infop info = png ? png_create_info_struct(png) : nullptr;
    // `info` is also null when `png` could not be made, so one test covers both failures.
    if (!info) {
        png_destroy_write_struct(&png, nullptr);
        error = "out of memory writing " + path;
        return false;
    }
    // Allocated before setjmp because libpng reports errors by longjmp, which runs no destructors
    // for objects created after that point.
    std::vector<png_byte> row(static_cast<std::size_t>(picture.width) * 3);
    // Returns 0 on the direct call; an error in any libpng call below comes back here with a
    // nonzero value.
    if (setjmp(png_jmpbuf(png))) {
        png_destroy_write_struct(&png, &info);
        error = "cannot write " + path;
        return false;
    }
    png_init_io(png, file.get());
    png_set_IHDR(png, info, static_cast<png_uint_32>(picture.width), static_cast<png_uint_32>(picture.height), 8,
                 PNG_COLOR_TYPE_RGB, PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
    png_write_info(png, info);
    for (int y = 0; y < picture.height; ++y) {
        const std::uint32_t* src = picture.pixels.data() + static_cast<std::size_t>(y) * picture.width;
        for (int x = 0; x < picture.width; ++x) {
            // PNG wants the bytes in the order red, green, blue: 0x00123456 is stored as 0x12,
            // 0x34, 0x56, and the unused top byte is dropped.
            row[x * 3] = static_cast<png_byte>(src[x] >> 16);
            row[x * 3 + 1] = static_cast<png_byte>(src[x] >> 8);
            row[x * 3 + 2] = static_cast<png_byte>(src[x]);
        }
        png_write_row(png, row.data());
    }
    png_write_end(png, info);
    png_destroy_write_struct(&png, &info);
    // Buffered bytes may reach the disk only now, so a full disk can first show here; the result
    // of the later fclose is discarded.
    if (std::fflush(file.get()) != 0) {
        error = "cannot write " + path + ": " + std::strerror(errno);
        return false;
    }
    return true;
}

}  // namespace vorpelix::host
