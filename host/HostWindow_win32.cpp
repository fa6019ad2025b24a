// The Win32 host window for a plug-in's editor.
#if defined(_WIN32)

#include "HostWindow_win32.h"

#include <cstdio>

namespace vorpelix::host {

namespace {

// Opens a plug-in's editor inside a top-level window, feeds it input and messages, and reads its
// pixels back. open() asks the plug-in for a size, builds the window and hands it over; the first
// child window found there is the target of posted input and of captures. Posted input waits in
// the queue until run() or pump() dispatches it, so a caller posts, pumps, then captures. `window`
// and `editorOpen` are tracked apart, so close() can undo an open that got only part way.
constexpr wchar_t kHostClass[] = L"VorpelixHostWindow";

LRESULT CALLBACK hostProcedure(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
    // The default handling of WM_CLOSE destroys the window and posts no quit message, which is why
    // pump() tests the handle itself.
    return DefWindowProcW(hwnd, message, wParam, lParam);
}

void registerHostClass() {
    // The static initialiser runs once per process, since registering the same class name again
    // would fail.
    static const bool registered = [] {
        WNDCLASSEXW wc{};
        wc.cbSize = sizeof wc;
        wc.lpfnWndProc = &hostProcedure;
        wc.hInstance = GetModuleHandleW(nullptr);
        wc.hCursor = LoadCursorW(nullptr, MAKEINTRESOURCEW(32512));  // IDC_ARROW
        wc.hbrBackground = static_cast<HBRUSH>(GetStockObject(GRAY_BRUSH));
        wc.lpszClassName = kHostClass;
        return RegisterClassExW(&wc) != 0;
    }();
    (void)registered;
}

}  // namespace

bool WindowsEditor::open() {
    close();
    if (!host.effect() || !(host.effect()->flags & effFlagsHasEditor))
        return false;
    // Stays null when the plug-in fills in no rectangle, which ends the open before a window
    // exists.
    ERect* rect = nullptr;
    host.dispatch(effEditGetRect, 0, 0, &rect);
    if (!rect)
        return false;
    width = rect->right - rect->left;
    height = rect->bottom - rect->top;
    registerHostClass();
    const DWORD style = WS_OVERLAPPED | WS_CAPTION | WS_SYSMENU | WS_MINIMIZEBOX | WS_CLIPCHILDREN;
    // Starts as the wanted client area and grows by the frame and caption; left and top may turn
    // negative, so the outer size is taken from differences.
    RECT outer{0, 0, width, height};
    AdjustWindowRectEx(&outer, style, FALSE, 0);
    window = CreateWindowExW(0, kHostClass, L"Vorpelix", style, 0, 0, outer.right - outer.left,
                             outer.bottom - outer.top, nullptr, nullptr, GetModuleHandleW(nullptr), nullptr);
    if (!window)
        return false;
    // The editor is opened while the window is still hidden, so it is in place when first shown.
    // On a zero reply the window stays until close(), which then sends no effEditClose.
    editorOpen = host.dispatch(effEditOpen, 0, 0, window) != 0;
    ShowWindow(window, SW_SHOW);
    UpdateWindow(window);
    return editorOpen;
}

void WindowsEditor::close() {
    // The editor is told first, while its parent window has not yet been destroyed here.
    if (editorOpen)
        host.dispatch(effEditClose);
    editorOpen = false;
    if (window)
        DestroyWindow(window);
    window = nullptr;
}

void WindowsEditor::run(unsigned ms, bool idle) {
    const ULONGLONG end = GetTickCount64() + ms;
    // Zero makes the first idle due on the first pass.
    ULONGLONG nextIdle = 0;
    MSG msg;
    for (;;) {
        // The null window filter takes messages for every window of this thread, the editor's
        // included. Draining comes before the time check, so even `ms` of 0 handles what is
        // already queued.
        while (PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) {
            TranslateMessage(&msg);
            DispatchMessageW(&msg);
        }
        const ULONGLONG now = GetTickCount64();
        if (now >= end)
            break;
        if (idle && editorOpen && now >= nextIdle) {
            host.dispatch(effEditIdle);
            // Counted from this send, so a late idle is not made up for: one sent at 1007 makes
            // the next due at 1027.
            nextIdle = now + 20;
        }
        // Wakes on new input or after 5 ms, so the idle time is checked even when no messages
        // come.
        MsgWaitForMultipleObjects(0, nullptr, FALSE, 5, QS_ALLINPUT);
    }
}

bool WindowsEditor::pump(unsigned ms) {
    const ULONGLONG end = GetTickCount64() + ms;
    MSG msg;
    for (;;) {
        while (PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) {
            TranslateMessage(&msg);
            DispatchMessageW(&msg);
        }
        if (!window || !IsWindow(window))
            return false;
        const ULONGLONG now = GetTickCount64();
        if (now >= end)
            return true;
        // Sleeps for the whole remainder, as there is no idle to send; `now < end` here, so the
        // subtraction cannot wrap.
        MsgWaitForMultipleObjects(0, nullptr, FALSE, static_cast<DWORD>(end - now), QS_ALLINPUT);
    }
}

void WindowsEditor::post(UINT message, WPARAM wParam, int x, int y) {
    if (HWND target = editorWindow())
        PostMessageW(target, message, wParam, MAKELPARAM(x, y));
}

// The button flag describes the state after the event, so a press adds it and a release clears it.
void WindowsEditor::press(int x, int y, WPARAM keys) { post(WM_LBUTTONDOWN, keys | MK_LBUTTON, x, y); }
void WindowsEditor::release(int x, int y, WPARAM keys) { post(WM_LBUTTONUP, keys & ~WPARAM{MK_LBUTTON}, x, y); }
void WindowsEditor::moveTo(int x, int y, WPARAM keys) { post(WM_MOUSEMOVE, keys, x, y); }

void WindowsEditor::wheel(int x, int y, int steps, WPARAM keys) {
    HWND target = editorWindow();
    if (!target)
        return;
    POINT screen{x, y};
    ClientToScreen(target, &screen);  // the wheel message carries screen coordinates
    // Going through a 16-bit word keeps a negative delta from spreading over the upper bits: -1
    // step is -120, or 0xFF88, which lands in the high half above the key flags.
    const auto delta = static_cast<WORD>(static_cast<short>(steps * WHEEL_DELTA));
    PostMessageW(target, WM_MOUSEWHEEL, (static_cast<WPARAM>(delta) << 16) | (keys & 0xffff),
                 MAKELPARAM(screen.x, screen.y));
}

std::vector<std::uint32_t> WindowsEditor::capture() const {
    std::vector<std::uint32_t> pixels;
    HWND source = editorWindow();
    if (!source || width <= 0 || height <= 0)
        return pixels;
    pixels.assign(static_cast<std::size_t>(width) * static_cast<std::size_t>(height), 0u);
    BITMAPINFO info{};
    info.bmiHeader.biSize = sizeof(BITMAPINFOHEADER);
    info.bmiHeader.biWidth = width;
    // A negative height makes the rows run top to bottom, so the buffer can be copied straight
    // through.
    info.bmiHeader.biHeight = -height;
    info.bmiHeader.biPlanes = 1;
    info.bmiHeader.biBitCount = 32;
    info.bmiHeader.biCompression = BI_RGB;
    HDC windowDC = GetDC(source);
    HDC memoryDC = CreateCompatibleDC(windowDC);
    void* bits = nullptr;
    HBITMAP bitmap = CreateDIBSection(memoryDC, &info, DIB_RGB_COLORS, &bits, nullptr, 0);
    HGDIOBJ old = SelectObject(memoryDC, bitmap);
    BitBlt(memoryDC, 0, 0, width, height, windowDC, 0, 0, SRCCOPY);
    // GDI may batch the copy; it has to be finished before the bits are read directly.
    GdiFlush();
    const auto* p = static_cast<const std::uint32_t*>(bits);
    for (std::size_t i = 0; i < pixels.size(); ++i)
        pixels[i] = p[i] & 0x00ffffffu;
    // A bitmap must be out of the device context before it can be deleted.
    SelectObject(memoryDC, old);
    DeleteObject(bitmap);
    DeleteDC(memoryDC);
    ReleaseDC(source, windowDC);
    return pixels;
}

bool WindowsEditor::saveBmp(const std::string& path) const {
    const std::vector<std::uint32_t> pixels = capture();
    if (pixels.empty())
        return false;
    // Four bytes a pixel, and 32-bit rows need no padding: 100 by 50 gives 20000.
    const auto imageBytes = static_cast<DWORD>(pixels.size() * 4);
    BITMAPFILEHEADER file{};
    BITMAPINFOHEADER info{};
    file.bfType = 0x4d42;  // "BM"
    file.bfOffBits = sizeof file + sizeof info;
    file.bfSize = file.bfOffBits + imageBytes;
    info.biSize = sizeof info;
    info.biWidth = width;
    info.biHeight = -height;
    info.biPlanes = 1;
    info.biBitCount = 32;
    info.biCompression = BI_RGB;
    FILE* out = std::fopen(path.c_str(), "wb");
    if (!out)
        return false;
    const bool ok = std::fwrite(&file, sizeof file, 1, out) == 1 && std::fwrite(&info, sizeof info, 1, out) == 1 &&
                    std::fwrite(pixels.data(), imageBytes, 1, out) == 1;
    // The close comes first in the test so that it happens even after a failed write; it also
    // reports errors from flushing buffered data.
    return std::fclose(out) == 0 && ok;
}

}  // namespace vorpelix::host

#endif
