// The toolkit's Windows platform: a child window of the host's window that shows the frame with
// GDI, text drawn by GDI, images decoded by the Windows Imaging Component from the module's own
// PNG resources, and timers on the message queue of the thread that starts them.
#include "backend.h"

#include <windows.h>
#include <windowsx.h>
#include <wincodec.h>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <map>
#include <mutex>
#include <string>
#include <utility>

namespace VSTGUI::platform {
namespace {

// The module that holds this code: the plug-in DLL (or a test program that links the toolkit),
// whose resources carry the images and which owns the window class.
HMODULE ownModule() {
    // The address of this very function picks the module, so a DLL finds itself and not the host's
    // executable. The reference count is left as it was, so the handle needs no FreeLibrary.
    HMODULE module = nullptr;
    GetModuleHandleExW(GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS | GET_MODULE_HANDLE_EX_FLAG_UNCHANGED_REFCOUNT,
                       reinterpret_cast<LPCWSTR>(&ownModule), &module);
    return module;
}

// Gives back one COM reference and clears the pointer. Null is accepted, so a caller can release a
// whole set of pointers even when only the first few were ever filled.
template <typename T>
void release(T*& p) {
    if (p)
        p->Release();
    p = nullptr;
}

// COM for the calling thread for as long as it lives; a thread that already has COM, in either
// apartment model, keeps it.
class ComScope {
public:
    // S_FALSE, COM already set up in the same model, counts as success and must be paired with
    // CoUninitialize. A thread in the other model gets an error code here, so `owned` stays false
    // and the destructor leaves that thread's COM alone.
    ComScope() : owned(SUCCEEDED(CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED))) {}
    ~ComScope() {
        if (owned)
            CoUninitialize();
    }
    ComScope(const ComScope&) = delete;
    ComScope& operator=(const ComScope&) = delete;

private:
    bool owned;
};

// 0 to 255 times 0 to 255, divided by 255 and rounded to nearest, exactly.
std::uint32_t multiply255(std::uint32_t a, std::uint32_t b) {
    // The shifts stand in for the division. For 255 and 128: t = 32640 + 128 = 32768, t >> 8 =
    // 128, and (128 + 32768) >> 8 = 128. For 100 and 128: t = 12928, and (50 + 12928) >> 8 = 50,
    // where the exact quotient is 50.2.
    const std::uint32_t t = a * b + 0x80u;
    return ((t >> 8) + t) >> 8;
}

// Packs 0xAARRGGBB with each colour scaled by alpha, so no colour channel exceeds the alpha.
// Half-transparent red, alpha 128 and red 255, becomes 0x80800000. The blending in drawText relies
// on this form.
std::uint32_t premultiplied(std::uint32_t alpha, std::uint32_t red, std::uint32_t green, std::uint32_t blue) {
    return (alpha << 24) | (multiply255(red, alpha) << 16) | (multiply255(green, alpha) << 8) |
           multiply255(blue, alpha);
}

// Decodes one PNG held in memory into straight 8-bit BGRA, then premultiplies it.
bool decodePng(const void* data, DWORD size, Pixmap& out) {
    // Declared before the interface pointers and destroyed on return, so COM stays up until after
    // the release calls below.
    ComScope com;
    IWICImagingFactory* factory = nullptr;
    IWICStream* stream = nullptr;
    IWICBitmapDecoder* decoder = nullptr;
    IWICBitmapFrameDecode* frame = nullptr;
    IWICFormatConverter* converter = nullptr;
    bool ok = false;
    UINT width = 0;
    UINT height = 0;
    // The chain stops at the first failure, and the pointers not yet reached stay null for the
    // release calls. The stream reads `data` in place, so that memory has to stay valid until the
    // stream is released.
    if (SUCCEEDED(CoCreateInstance(CLSID_WICImagingFactory, nullptr, CLSCTX_INPROC_SERVER, IID_IWICImagingFactory,
                                   reinterpret_cast<void**>(&factory))) &&
        SUCCEEDED(factory->CreateStream(&stream)) &&
        SUCCEEDED(stream->InitializeFromMemory(static_cast<BYTE*>(const_cast<void*>(data)), size)) &&
        SUCCEEDED(factory->CreateDecoderFromStream(stream, &GUID_ContainerFormatPng, WICDecodeMetadataCacheOnDemand,
                                                   &decoder)) &&
        SUCCEEDED(decoder->GetFrame(0, &frame)) && SUCCEEDED(frame->GetSize(&width, &height)) && width > 0 &&
        height > 0 && width < 32768 && height < 32768 && SUCCEEDED(factory->CreateFormatConverter(&converter)) &&
        SUCCEEDED(converter->Initialize(frame, GUID_WICPixelFormat32bppBGRA, WICBitmapDitherTypeNone, nullptr, 0.0,
                                        WICBitmapPaletteTypeCustom))) {
        out.resize(static_cast<int>(width), static_cast<int>(height));
        const UINT stride = width * 4;
        // Rows are written back to back, width * 4 bytes each, straight into the pixmap's words.
        ok = SUCCEEDED(converter->CopyPixels(nullptr, stride, stride * height,
                                             reinterpret_cast<BYTE*>(out.pixels.data())));
    }
    release(converter);
    release(frame);
    release(decoder);
    release(stream);
    release(factory);
    if (!ok) {
        // A failed copy may have filled part of the pixmap, so failure hands back an empty one.
        out.resize(0, 0);
        return false;
    }
    // The bytes B, G, R, A read as a little-endian word give 0xAARRGGBB, hence alpha in the top
    // byte and blue in the lowest.
    for (std::uint32_t& p : out.pixels)
        p = premultiplied(p >> 24, (p >> 16) & 0xffu, (p >> 8) & 0xffu, p & 0xffu);
    return true;
}

std::wstring widen(const char* utf8) {
    // With a length of -1 the count includes the terminating zero: 0 means failure and 1 an empty
    // string, and both give an empty result. "abc" gives 4; the string is sized for 4 so that the
    // second call can write the terminator, then cut to 3.
    const int n = MultiByteToWideChar(CP_UTF8, 0, utf8, -1, nullptr, 0);
    if (n <= 1)
        return {};
    std::wstring text(static_cast<std::size_t>(n), L'\0');
    MultiByteToWideChar(CP_UTF8, 0, utf8, -1, text.data(), n);
    text.resize(static_cast<std::size_t>(n - 1));
    return text;
}

// A 32-bit top-down device-independent bitmap of the given size.
BITMAPINFO topDownInfo(int width, int height) {
    BITMAPINFO info{};
    info.bmiHeader.biSize = sizeof(BITMAPINFOHEADER);
    info.bmiHeader.biWidth = width;
    // A negative height makes the first row in memory the top one, the order in which the frame's
    // rows are copied. A positive height would show the picture upside down.
    info.bmiHeader.biHeight = -height;
    info.bmiHeader.biPlanes = 1;
    info.bmiHeader.biBitCount = 32;
    info.bmiHeader.biCompression = BI_RGB;
    return info;
}

// Whole pixels of a rectangle: left and top rounded down, right and bottom up.
RECT pixelsOf(const CRect& r) {
    // A rectangle from 10.2 to 20.1 covers pixels 10 up to but not including 21, so partly covered
    // edge pixels are included.
    return RECT{static_cast<LONG>(std::floor(r.left)), static_cast<LONG>(std::floor(r.top)),
                static_cast<LONG>(std::ceil(r.right)), static_cast<LONG>(std::ceil(r.bottom))};
}

RECT intersection(const RECT& a, const RECT& b) {
    RECT r{std::max(a.left, b.left), std::max(a.top, b.top), std::min(a.right, b.right),
           std::min(a.bottom, b.bottom)};
    // Rectangles that do not meet give an empty result, not a negative size: 0 to 10 with 20 to 30
    // gives left 20 and right 10, and right is then raised to 20.
    if (r.right < r.left)
        r.right = r.left;
    if (r.bottom < r.top)
        r.bottom = r.top;
    return r;
}

std::uint32_t modifiersOf(WPARAM keys) {
    std::uint32_t m = 0;
    if (keys & MK_SHIFT)
        m |= kModShift;
    if (keys & MK_CONTROL)
        m |= kModControl;
    // Mouse messages carry Shift and Control in their key flags but not Alt, so Alt is read from
    // the keyboard state that goes with the current message. A negative value means the key is
    // down.
    if (GetKeyState(VK_MENU) < 0)
        m |= kModAlt;
    return m;
}

std::uint32_t buttonsOf(WPARAM keys) {
    // Bit n - 1 stands for button n, with the numbers of kButtonMessages: left 1, middle 2, right
    // 3. Left and right held together give 5.
    return ((keys & MK_LBUTTON) ? 1u : 0u) | ((keys & MK_MBUTTON) ? 2u : 0u) | ((keys & MK_RBUTTON) ? 4u : 0u);
}

struct ButtonMessage {
    UINT message;
    PointerEvent::Type type;
    int button;
};
// handle() looks messages up here before its switch. Double-click messages need no entry because
// the window class is registered without CS_DBLCLKS, so a second quick press arrives as another
// down message.
constexpr ButtonMessage kButtonMessages[] = {
    {WM_LBUTTONDOWN, PointerEvent::Type::down, 1}, {WM_LBUTTONUP, PointerEvent::Type::up, 1},
    {WM_MBUTTONDOWN, PointerEvent::Type::down, 2}, {WM_MBUTTONUP, PointerEvent::Type::up, 2},
    {WM_RBUTTONDOWN, PointerEvent::Type::down, 3}, {WM_RBUTTONUP, PointerEvent::Type::up, 3},
};

constexpr wchar_t kWindowClass[] = L"VorpelixFrameWindow";

// The window class lives while windows of it exist, so that an unloaded and reloaded DLL never
// finds a class whose window procedure has gone with the old copy.
std::mutex classLock;
// Guarded by classLock. create() adds one even when the window then fails to open, and the
// destructor takes one off, so create() has to run exactly once for each object.
int classUsers = 0;

class Win32Window final : public PlatformWindow {
public:
    // The client is not owned and has to outlive the window, since messages are passed to it
    // through this pointer.
    Win32Window(WindowClient* c) : client(c) {}
    ~Win32Window() override {
        // The handle is null when creation failed or when the window has already gone with its
        // parent. Clearing the user data first keeps the messages sent during DestroyWindow from
        // reaching the client. DestroyWindow works only on the thread that created the window.
        if (hwnd) {
            SetWindowLongPtrW(hwnd, GWLP_USERDATA, 0);
            DestroyWindow(hwnd);
        }
        // The window has to be gone by now: Windows refuses to unregister a class that still has
        // windows.
        std::lock_guard<std::mutex> guard(classLock);
        if (--classUsers == 0)
            UnregisterClassW(kWindowClass, ownModule());
    }

    bool create(HWND parent, int width, int height) {
        HMODULE module = ownModule();
        {
            // Counting and registering happen under one lock, so a second thread cannot see a
            // count above zero before the class has been registered.
            std::lock_guard<std::mutex> guard(classLock);
            if (classUsers++ == 0) {
                WNDCLASSEXW wc{};
                wc.cbSize = sizeof wc;
                wc.lpfnWndProc = &Win32Window::procedure;
                wc.hInstance = module;
                wc.hCursor = LoadCursorW(nullptr, MAKEINTRESOURCEW(32512));  // IDC_ARROW
                wc.lpszClassName = kWindowClass;
                RegisterClassExW(&wc);
            }
        }
        // Passing `this` lets the window procedure tie the handle to the object while this call is
        // still running. The class is looked up by name together with the module, so the module
        // must be the one it was registered with.
        hwnd = CreateWindowExW(0, kWindowClass, L"", WS_CHILD | WS_VISIBLE | WS_CLIPSIBLINGS | WS_CLIPCHILDREN, 0, 0,
                               width, height, parent, nullptr, module, this);
        return hwnd != nullptr;
    }

    void present(const Pixmap& frame, const CRect& region) override {
        if (!hwnd || frame.width <= 0 || frame.height <= 0)
            return;
        // Clipping to the frame keeps the row copies below inside the pixmap, whatever region the
        // caller asks for.
        const RECT r = intersection(pixelsOf(region), RECT{0, 0, frame.width, frame.height});
        const int w = r.right - r.left;
        const int h = r.bottom - r.top;
        if (w <= 0 || h <= 0)
            return;
        // Only the changed part is packed into its own small bitmap, so its first pixel is the
        // region's top left corner and the source offsets stay 0. The buffer is a member so that
        // its memory can be reused from one call to the next.
        staging.resize(static_cast<std::size_t>(w) * static_cast<std::size_t>(h));
        for (int y = 0; y < h; ++y)
            std::copy_n(frame.row(r.top + y) + r.left, w, staging.data() + static_cast<std::size_t>(y) * w);
        const BITMAPINFO info = topDownInfo(w, h);
        // Inside WM_PAINT the DC from BeginPaint is used, and EndPaint gives it back; at any other
        // time one is borrowed from the window and must be released here.
        HDC dc = paintDC ? paintDC : GetDC(hwnd);
        SetDIBitsToDevice(dc, r.left, r.top, static_cast<DWORD>(w), static_cast<DWORD>(h), 0, 0, 0,
                          static_cast<UINT>(h), staging.data(), &info, DIB_RGB_COLORS);
        if (!paintDC)
            ReleaseDC(hwnd, dc);
    }

    void* nativeHandle() const override { return hwnd; }

private:
    static LRESULT CALLBACK procedure(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
        // The first message to carry the object pointer. Messages that arrive before it, or after
        // the user data has been cleared, find no object and get the default handling.
        if (message == WM_NCCREATE) {
            auto* window = static_cast<Win32Window*>(reinterpret_cast<CREATESTRUCTW*>(lParam)->lpCreateParams);
            window->hwnd = hwnd;
            SetWindowLongPtrW(hwnd, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(window));
        }
        auto* self = reinterpret_cast<Win32Window*>(GetWindowLongPtrW(hwnd, GWLP_USERDATA));
        if (self)
            return self->handle(message, wParam, lParam);
        return DefWindowProcW(hwnd, message, wParam, lParam);
    }

    void pointer(PointerEvent::Type type, int button, WPARAM keys, CPoint where) {
        PointerEvent event;
        event.type = type;
        event.where = where;
        event.button = button;
        event.buttons = buttonsOf(keys);
        event.modifiers = modifiersOf(keys);
        client->onPointer(event);
    }

    void button(PointerEvent::Type type, int which, WPARAM keys, LPARAM lParam) {
        // Capture keeps moves and the release coming while a drag leaves the window. It ends only
        // when the last button goes up: with left and right held, releasing left still leaves the
        // right flag in `keys`. If another window has taken the capture, it is left alone.
        if (type == PointerEvent::Type::down)
            SetCapture(hwnd);
        else if (buttonsOf(keys) == 0 && GetCapture() == hwnd)
            ReleaseCapture();
        // The macros keep the sign, which matters during capture: a point left of or above the
        // window has negative coordinates.
        pointer(type, which, keys, CPoint(GET_X_LPARAM(lParam), GET_Y_LPARAM(lParam)));
    }

    LRESULT handle(UINT message, WPARAM wParam, LPARAM lParam) {
        using Type = PointerEvent::Type;
        for (const ButtonMessage& b : kButtonMessages)
            if (b.message == message) {
                button(b.type, b.button, wParam, lParam);
                return 0;
            }
        switch (message) {
        case WM_MOUSEMOVE:
            // A leave request serves once only, so the first move after each leave asks again. If
            // the request fails, the flag stays false and the next move retries.
            if (!trackingLeave) {
                TRACKMOUSEEVENT track{sizeof(TRACKMOUSEEVENT), TME_LEAVE, hwnd, 0};
                trackingLeave = TrackMouseEvent(&track) != FALSE;
            }
            pointer(Type::move, 0, wParam, CPoint(GET_X_LPARAM(lParam), GET_Y_LPARAM(lParam)));
            return 0;
        case WM_MOUSELEAVE: {
            trackingLeave = false;
            // The leave message carries no position, so the cursor is asked for its own and
            // converted to window coordinates.
            POINT p{};
            GetCursorPos(&p);
            ScreenToClient(hwnd, &p);
            PointerEvent event;
            event.type = Type::leave;
            event.where = CPoint(p.x, p.y);
            client->onPointer(event);
            return 0;
        }
        case WM_MOUSEWHEEL: {
            // The wheel reports screen coordinates.
            POINT p{GET_X_LPARAM(lParam), GET_Y_LPARAM(lParam)};
            ScreenToClient(hwnd, &p);
            PointerEvent event;
            event.type = Type::wheel;
            event.where = CPoint(p.x, p.y);
            event.buttons = buttonsOf(GET_KEYSTATE_WPARAM(wParam));
            event.modifiers = modifiersOf(GET_KEYSTATE_WPARAM(wParam));
            // One notch of an ordinary wheel is 120 units and gives 1.0, or -1.0 towards the user;
            // a finer wheel reporting 30 units gives 0.25.
            event.wheelDelta = static_cast<float>(GET_WHEEL_DELTA_WPARAM(wParam)) / static_cast<float>(WHEEL_DELTA);
            client->onPointer(event);
            return 0;
        }
        case WM_ERASEBKGND:
            return 1;  // the frame covers the whole window
        case WM_PAINT: {
            PAINTSTRUCT ps;
            // BeginPaint also marks the damage as repaired; without it Windows would go on sending
            // WM_PAINT. Any present() the client makes from onExposed draws through this DC,
            // clipped to the damaged area.
            paintDC = BeginPaint(hwnd, &ps);
            client->onExposed();
            EndPaint(hwnd, &ps);
            paintDC = nullptr;
            return 0;
        }
        case WM_NCDESTROY:
            SetWindowLongPtrW(hwnd, GWLP_USERDATA, 0);
            hwnd = nullptr;
            break;
        default:
            break;
        }
        return DefWindowProcW(hwnd, message, wParam, lParam);
    }

    WindowClient* client;
    HWND hwnd = nullptr;
    HDC paintDC = nullptr;  // set while the window procedure handles WM_PAINT
    bool trackingLeave = false;
    std::vector<std::uint32_t> staging;
};

// Thread timers of SetTimer, found again by their thread and id when their message arrives. A
// timer destroyed on another thread than its own cannot be killed from there; its next message,
// on its own thread, finds it gone and kills it then.
struct TimerState {
    // Held through a shared pointer, so the callback stays alive while it runs even if it destroys
    // its own timer.
    std::function<void()> onFire;
};

// Guards the map, which timers of all threads share. The key needs the thread as well as the id,
// because ids of timers without a window are looked up per thread here.
std::mutex timerLock;
std::map<std::pair<DWORD, UINT_PTR>, std::shared_ptr<TimerState>>& timers() {
    static std::map<std::pair<DWORD, UINT_PTR>, std::shared_ptr<TimerState>> all;
    return all;
}

void CALLBACK timerProc(HWND, UINT, UINT_PTR id, DWORD) {
    std::shared_ptr<TimerState> state;
    {
        // The lock covers only the lookup. The callback runs without it, since it may start or
        // destroy timers, and both take this same non-recursive lock.
        std::lock_guard<std::mutex> guard(timerLock);
        auto found = timers().find({GetCurrentThreadId(), id});
        if (found != timers().end())
            state = found->second;
    }
    if (state)
        state->onFire();
    else
        KillTimer(nullptr, id);
}

class Win32Timer final : public PlatformTimer {
public:
    Win32Timer(DWORD t, UINT_PTR i) : thread(t), id(i) {}
    ~Win32Timer() override {
        {
            // Once the entry is gone, a timer message already waiting in the queue finds nothing
            // to call.
            std::lock_guard<std::mutex> guard(timerLock);
            timers().erase({thread, id});
        }
        if (GetCurrentThreadId() == thread)
            KillTimer(nullptr, id);
    }

private:
    DWORD thread;
    UINT_PTR id;
};

}  // namespace

bool loadImageResource(int id, Pixmap& out) {
    // Emptied first, so a missing resource cannot leave an earlier image in the caller's pixmap.
    out.resize(0, 0);
    HMODULE module = ownModule();
    HRSRC found = FindResourceW(module, MAKEINTRESOURCEW(id), L"PNG");
    if (!found)
        return false;
    HGLOBAL loaded = LoadResource(module, found);
    // Resource memory belongs to the module and stays mapped with it, so nothing is unlocked or
    // freed here, and the decoder can read it in place.
    const void* data = loaded ? LockResource(loaded) : nullptr;
    const DWORD size = SizeofResource(module, found);
    return data && size > 0 && decodePng(data, size, out);
}

void drawText(Pixmap& target, const CRect& box, const CRect& clip, const char* utf8, const char* fontName,
              double fontSize, CColor color, TextAlign align) {
    const RECT area = pixelsOf(box);
    // Text is laid out in the whole box but blended only where box, clip and target overlap, so a
    // partial redraw puts the glyphs exactly where a full one would.
    const RECT visible = intersection(intersection(area, pixelsOf(clip)), RECT{0, 0, target.width, target.height});
    const int w = area.right - area.left;
    const int h = area.bottom - area.top;
    if (visible.right <= visible.left || visible.bottom <= visible.top || w <= 0 || h <= 0 || !utf8)
        return;
    const std::wstring text = widen(utf8);
    const std::wstring face = widen(fontName ? fontName : "Arial");

    // White text on black in a bitmap of the box: a pixel's brightness is the glyphs' coverage.
    HDC dc = CreateCompatibleDC(nullptr);
    const BITMAPINFO info = topDownInfo(w, h);
    void* bits = nullptr;
    HBITMAP bitmap = CreateDIBSection(dc, &info, DIB_RGB_COLORS, &bits, nullptr, 0);
    if (!dc || !bitmap || !bits) {
        if (bitmap)
            DeleteObject(bitmap);
        if (dc)
            DeleteDC(dc);
        return;
    }
    HGDIOBJ oldBitmap = SelectObject(dc, bitmap);
    // Black means no coverage, so every pixel the text does not touch is skipped by the blending
    // loop.
    std::fill_n(static_cast<std::uint32_t*>(bits), static_cast<std::size_t>(w) * static_cast<std::size_t>(h), 0u);
    // A negative height asks for the size of the characters themselves, without the font's
    // internal leading: a size of 12.4 is passed as -12.
    HFONT font = CreateFontW(-static_cast<int>(std::lround(fontSize)), 0, 0, 0, FW_NORMAL, FALSE, FALSE, FALSE,
                             DEFAULT_CHARSET, OUT_DEFAULT_PRECIS, CLIP_DEFAULT_PRECIS, ANTIALIASED_QUALITY,
                             DEFAULT_PITCH | FF_SWISS, face.c_str());
    HGDIOBJ oldFont = SelectObject(dc, font);
    SetBkMode(dc, TRANSPARENT);
    SetTextColor(dc, RGB(255, 255, 255));
    RECT inBox{0, 0, w, h};
    const UINT horizontal = align == TextAlign::left ? DT_LEFT : align == TextAlign::right ? DT_RIGHT : DT_CENTER;
    DrawTextW(dc, text.c_str(), static_cast<int>(text.size()), &inBox,
              horizontal | DT_VCENTER | DT_SINGLELINE | DT_NOPREFIX | DT_NOCLIP);
    // GDI may queue drawing calls, so they have to be finished before the bitmap's memory is read
    // directly.
    GdiFlush();

    // The colour, scaled by coverage, over the target (premultiplied "over").
    const auto* coverage = static_cast<const std::uint32_t*>(bits);
    for (LONG y = visible.top; y < visible.bottom; ++y) {
        std::uint32_t* row = target.row(static_cast<int>(y));
        // Coverage rows count from the top of the box and target rows from the top of the target:
        // with a box at y = 40, target row 45 reads coverage row 5.
        const std::uint32_t* cov = coverage + static_cast<std::size_t>(y - area.top) * w;
        for (LONG x = visible.left; x < visible.right; ++x) {
            const std::uint32_t c = cov[x - area.left];
            // The brightest of the three channels serves as one coverage value. The top byte is
            // left out, since GDI does not keep an alpha there.
            const std::uint32_t level = std::max({(c >> 16) & 0xffu, (c >> 8) & 0xffu, c & 0xffu});
            if (level == 0)
                continue;
            const std::uint32_t a = multiply255(color.alpha, level);
            const std::uint32_t src = premultiplied(a, color.red, color.green, color.blue);
            const std::uint32_t dst = row[x];
            const std::uint32_t keep = 255u - a;
            std::uint32_t result = 0;
            // Opaque black text at level 128 over white: a = 128, keep = 127, so each colour
            // becomes 0 + 127 and alpha 128 + 127 = 255. The source part is at most `a` and the
            // kept part at most 255 - a, so no channel spills into the next.
            for (int shift = 0; shift < 32; shift += 8)
                result |= std::min(255u, ((src >> shift) & 0xffu) + multiply255((dst >> shift) & 0xffu, keep))
                          << shift;
            row[x] = result;
        }
    }

    // GDI does not delete a bitmap that is still selected into a DC, so the old objects go back in
    // before the new ones are deleted.
    SelectObject(dc, oldFont);
    DeleteObject(font);
    SelectObject(dc, oldBitmap);
    DeleteObject(bitmap);
    DeleteDC(dc);
}

std::unique_ptr<PlatformWindow> createWindow(void* parent, int width, int height, WindowClient* client) {
    // A parent that is no window (destroyed, or a bogus handle) gets no window.
    if (!parent || !client || !IsWindow(static_cast<HWND>(parent)))
        return nullptr;
    // If create() fails, the destructor still runs and gives back the count of the window class.
    auto window = std::make_unique<Win32Window>(client);
    if (!window->create(static_cast<HWND>(parent), width, height))
        return nullptr;
    return window;
}

// The host's message loop delivers the window's messages.
void pumpEvents() {}

std::unique_ptr<PlatformTimer> startTimer(unsigned periodMs, std::function<void()> onFire) {
    // The timer belongs to the calling thread, which has to run a message loop for it to fire. Its
    // procedure runs only when that thread dispatches messages, so it cannot be called before the
    // entry below is in the map.
    const UINT_PTR id = SetTimer(nullptr, 0, periodMs, &timerProc);
    if (id == 0)
        return nullptr;
    const DWORD thread = GetCurrentThreadId();
    {
        std::lock_guard<std::mutex> guard(timerLock);
        timers()[{thread, id}] = std::make_shared<TimerState>(TimerState{std::move(onFire)});
    }
    return std::make_unique<Win32Timer>(thread, id);
}

// The thread's message queue delivers the timers.
void fireDueTimers() {}

namespace {
// Null selects the performance counter. Atomic, so the clock can be set on one thread while others
// read the time.
std::atomic<std::uint64_t (*)()> testClock{nullptr};
}  // namespace

// Only steadyMilliseconds follows it: the timers are the system's and keep real time.
void setTestClock(std::uint64_t (*clock)()) { testClock = clock; }

// The performance counter: GetTickCount64 moves in steps of the system tick (about 16 ms).
std::uint64_t steadyMilliseconds() {
    if (auto clock = testClock.load())
        return clock();
    // The frequency is fixed while the system runs, so it is asked for once.
    static const LONGLONG frequency = [] {
        LARGE_INTEGER f;
        QueryPerformanceFrequency(&f);
        return f.QuadPart;
    }();
    LARGE_INTEGER now;
    QueryPerformanceCounter(&now);
    const auto ticks = static_cast<std::uint64_t>(now.QuadPart);
    const auto perSecond = static_cast<std::uint64_t>(frequency);
    // Whole seconds and the remainder are converted apart, because ticks * 1000 could overflow
    // after a long uptime. At 10000000 ticks a second, 12345678 ticks give 1 * 1000 + 2345678 *
    // 1000 / 10000000 = 1234 ms, rounded down.
    return ticks / perSecond * 1000u + ticks % perSecond * 1000u / perSecond;
}

}  // namespace VSTGUI::platform
