// A Win32 host window for a plug-in's editor, as Windows hosts give one: a top-level window of
// the editor's size, the editor opened into it, a message loop that also sends editor-idle.
#pragma once

#if defined(_WIN32)

#include <windows.h>

#include <cstdint>
#include <string>
#include <vector>

#include "PluginHost.h"

namespace vorpelix::host {

class WindowsEditor {
public:
    explicit WindowsEditor(PluginHost& host) : host(host) {}
    ~WindowsEditor() { close(); }
    WindowsEditor(const WindowsEditor&) = delete;
    WindowsEditor& operator=(const WindowsEditor&) = delete;

    // Asks the editor's size, makes the host window and opens the editor in it; false when the
    // plug-in has no editor or refuses to open.
    bool open();
    // Closes the editor (editor-close) and destroys the host window; safe to call twice.
    void close();
    // Runs the message loop for about `ms` milliseconds, with editor-idle every 20 ms unless
    // `idle` is false.
    void run(unsigned ms, bool idle = true);
    // Handles the messages that arrive within `ms` milliseconds, no editor-idle; false once the host
    // window has been closed.
    bool pump(unsigned ms);

    // Pointer input as the user gives it, posted to the editor's own window, then delivered.
    void press(int x, int y, WPARAM keys = 0);
    void release(int x, int y, WPARAM keys = 0);
    void moveTo(int x, int y, WPARAM keys = 0);
    void wheel(int x, int y, int steps, WPARAM keys = 0);

    // The editor's pixels as shown, 0x00RRGGBB, rows top to bottom.
    std::vector<std::uint32_t> capture() const;
    // The same as a 32-bit BMP file.
    bool saveBmp(const std::string& path) const;

    HWND hostWindow() const { return window; }
    HWND editorWindow() const { return window ? GetWindow(window, GW_CHILD) : nullptr; }
    int width = 0;
    int height = 0;

private:
    void post(UINT message, WPARAM wParam, int x, int y);

    PluginHost& host;
    HWND window = nullptr;
    bool editorOpen = false;
};

}  // namespace vorpelix::host

#endif
