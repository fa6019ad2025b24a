// The bundled host's editor window on Windows: a Win32 host window, its message loop with the
// editor idles, and PNG pictures through the Windows Imaging Component.
#if defined(_WIN32)

#include <windows.h>
#include <wincodec.h>

#include <atomic>
#include <cstdio>
#include <deque>
#include <iostream>
#include <memory>
#include <mutex>
#include <thread>

#include "EditorWindow.h"
#include "HostWindow_win32.h"

namespace vorpelix::host {
namespace {

constexpr ULONGLONG kIdlePeriodMs = 33;  // about 30 editor-idle calls a second

std::atomic<bool> stopRequested{false};
BOOL WINAPI requestStop(DWORD) {
    stopRequested = true;
    return TRUE;
}

int fail(const char* why) {
    std::fprintf(stderr, "vorpelix-host: %s\n", why);
    return 1;
}

// The commands of standard input, read on a thread of their own (a Windows console or pipe cannot
// be polled together with the message queue) and carried out on the window's thread.
class CommandReader {
public:
    explicit CommandReader(bool enabled) {
        if (!enabled)
            return;
        input = std::make_shared<Input>();
        std::thread([input = input] {
            std::string line;
            while (std::getline(std::cin, line)) {
                if (!line.empty() && line.back() == '\r')
                    line.pop_back();
                std::lock_guard<std::mutex> guard(input->lock);
                input->lines.push_back(line);
            }
        }).detach();  // may stay blocked on input to the end of the process
    }

    // Carries out the commands that have arrived; false once one of them closed the editor.
    bool run(PluginHost& host) {
        while (input) {
            std::string line;
            {
                std::lock_guard<std::mutex> guard(input->lock);
                if (input->lines.empty())
                    return true;
                line = input->lines.front();
                input->lines.pop_front();
            }
            if (!carryOutCommand(host, line))
                return false;
        }
        return true;
    }

private:
    struct Input {
        std::mutex lock;
        std::deque<std::string> lines;
    };
    std::shared_ptr<Input> input;  // shared with the reading thread, which may outlive the reader
};

Picture pictureOf(const WindowsEditor& window) {
    Picture picture;
    picture.pixels = window.capture();
    if (!picture.pixels.empty()) {
        picture.width = window.width;
        picture.height = window.height;
    }
    return picture;
}

// Idles the editor until the window is closed, a limit is reached or Ctrl+C asks to stop; with
// only a snapshot wanted, until the plug-in's window shows the same picture twice in a row.
void idleLoop(PluginHost& host, WindowsEditor& window, const EditorOptions& options) {
    const ULONGLONG start = GetTickCount64();
    ULONGLONG next = start;
    ULONGLONG nextLook = start + 300;
    Picture previous;
    const bool untilDrawn = !options.editor;
    CommandReader commands(options.commands);
    for (long idles = 0;; ++idles) {
        if (stopRequested || !commands.run(host))
            return;
        if (options.maxIdles >= 0 && idles >= options.maxIdles)
            return;
        const double elapsed = static_cast<double>(GetTickCount64() - start) / 1000.0;
        if (options.maxSeconds >= 0 && elapsed >= options.maxSeconds)
            return;
        if (untilDrawn && elapsed >= 5.0)
            return;
        host.dispatch(effEditIdle);
        if (untilDrawn && GetTickCount64() >= nextLook) {
            nextLook += 100;
            Picture now = pictureOf(window);
            if (!now.pixels.empty() && now.width == previous.width && now.pixels == previous.pixels)
                return;
            previous = std::move(now);
        }
        next += kIdlePeriodMs;
        const ULONGLONG current = GetTickCount64();
        if (!window.pump(next > current ? static_cast<unsigned>(next - current) : 0))
            return;
    }
}

std::wstring widen(const std::string& text) {
    const int n = MultiByteToWideChar(CP_UTF8, 0, text.c_str(), -1, nullptr, 0);
    std::wstring wide(n > 0 ? static_cast<std::size_t>(n) : 1u, L'\0');
    if (n > 0)
        MultiByteToWideChar(CP_UTF8, 0, text.c_str(), -1, wide.data(), n);
    wide.resize(wide.size() - 1);
    return wide;
}

template <typename T>
void release(T*& p) {
    if (p)
        p->Release();
    p = nullptr;
}

}  // namespace

int runEditor(PluginHost& host, const EditorOptions& options) {
    if (!(host.effect()->flags & effFlagsHasEditor))
        return fail("the plug-in has no editor");
    // Ready for Ctrl+C before anyone can learn that the editor is open.
    SetConsoleCtrlHandler(&requestStop, TRUE);
    WindowsEditor window(host);
    if (!window.open())
        return fail("the plug-in did not open its editor");
    std::printf("editor open window=0x%llx size=%dx%d\n",
                static_cast<unsigned long long>(reinterpret_cast<std::uintptr_t>(window.hostWindow())), window.width,
                window.height);
    std::fflush(stdout);

    idleLoop(host, window, options);

    const int status = options.snapshot.empty() ? 0 : writeSnapshot(options.snapshot, pictureOf(window));
    window.close();
    std::printf("editor closed\n");
    std::fflush(stdout);
    return status;
}

bool writePng(const std::string& path, const Picture& picture, std::string& error) {
    const bool comOwned = SUCCEEDED(CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED));
    IWICImagingFactory* factory = nullptr;
    IWICStream* stream = nullptr;
    IWICBitmapEncoder* encoder = nullptr;
    IWICBitmapFrameEncode* frame = nullptr;
    IPropertyBag2* properties = nullptr;
    std::vector<BYTE> rows(static_cast<std::size_t>(picture.width) * 3 * static_cast<std::size_t>(picture.height));
    for (std::size_t i = 0; i < picture.pixels.size(); ++i) {
        rows[i * 3] = static_cast<BYTE>(picture.pixels[i]);             // blue
        rows[i * 3 + 1] = static_cast<BYTE>(picture.pixels[i] >> 8);    // green
        rows[i * 3 + 2] = static_cast<BYTE>(picture.pixels[i] >> 16);   // red
    }
    WICPixelFormatGUID format = GUID_WICPixelFormat24bppBGR;
    const UINT stride = static_cast<UINT>(picture.width) * 3;
    const bool ok =
        SUCCEEDED(CoCreateInstance(CLSID_WICImagingFactory, nullptr, CLSCTX_INPROC_SERVER, IID_IWICImagingFactory,
                                   reinterpret_cast<void**>(&factory))) &&
        SUCCEEDED(factory->CreateStream(&stream)) &&
        SUCCEEDED(stream->InitializeFromFilename(widen(path).c_str(), GENERIC_WRITE)) &&
        SUCCEEDED(factory->CreateEncoder(GUID_ContainerFormatPng, nullptr, &encoder)) &&
        SUCCEEDED(encoder->Initialize(stream, WICBitmapEncoderNoCache)) &&
        SUCCEEDED(encoder->CreateNewFrame(&frame, &properties)) && SUCCEEDED(frame->Initialize(properties)) &&
        SUCCEEDED(frame->SetSize(static_cast<UINT>(picture.width), static_cast<UINT>(picture.height))) &&
        SUCCEEDED(frame->SetPixelFormat(&format)) && format == GUID_WICPixelFormat24bppBGR &&
        SUCCEEDED(frame->WritePixels(static_cast<UINT>(picture.height), stride, static_cast<UINT>(rows.size()),
                                     rows.data())) &&
        SUCCEEDED(frame->Commit()) && SUCCEEDED(encoder->Commit());
    release(properties);
    release(frame);
    release(encoder);
    release(stream);
    release(factory);
    if (comOwned)
        CoUninitialize();
    if (!ok)
        error = "cannot write " + path;
    return ok;
}

}  // namespace vorpelix::host

#endif
