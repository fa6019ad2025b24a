// The host's side of the tests that load the built modules into the test process: its X
// connection with an error handler of its own, its windows, and copies of a module under paths of
// their own.
#pragma once

#include <gtest/gtest.h>
#include <stdlib.h>

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

#include "PluginHost.h"
#include "XSession.h"

namespace vorpelix::test {

// The host's own X error handler: counts the errors of the host's connection and those of any
// other connection, which should never reach it.
inline Display* hostDisplay = nullptr;
inline int hostErrors = 0;
inline int foreignErrors = 0;
inline int hostHandler(Display* display, XErrorEvent*) {
    ++(display == hostDisplay ? hostErrors : foreignErrors);
    return 0;
}

// No window has this id on the test's server, nor the id with all bits set.
constexpr std::uintptr_t kNoWindow = 0x12345678;
constexpr std::uintptr_t kAllBits = ~std::uintptr_t{0};

// The host's side: its connection with its own error handler, and its top-level windows.
class HostSide {
public:
    HostSide() {
        hostDisplay = x.get();
        hostErrors = foreignErrors = 0;
        XSetErrorHandler(&hostHandler);
    }
    ~HostSide() {
        XSetErrorHandler(nullptr);
        hostDisplay = nullptr;
    }

    // A request of the host's own that fails: the host's handler must see it, and must be the
    // handler installed.
    void expectHostHandlesItsErrors(const char* when) {
        SCOPED_TRACE(when);
        const int before = hostErrors;
        XMapWindow(x.get(), static_cast<Window>(kNoWindow));
        XSync(x.get(), False);
        EXPECT_EQ(hostErrors, before + 1) << "the host's error did not reach its handler";
        EXPECT_EQ(XSetErrorHandler(&hostHandler), &hostHandler) << "another handler is installed";
        EXPECT_EQ(foreignErrors, 0) << "an error of another connection reached the host";
    }

    // The plug-in's window inside `parent` once it is shown, idling the editor meanwhile; 0 when
    // none came.
    Window pluginWindow(host::PluginHost& host, Window parent) {
        Window found = 0;
        waitFor(
            [&] {
                const auto kids = x.children(parent);
                found = kids.empty() ? 0 : kids.front();
                return found && x.viewable(found);
            },
            [&] { host.dispatch(effEditIdle); });
        return found;
    }

    XSession x;
};

// A copy of a module under a path of its own, as a user with the plug-in both in ~/.vst and in a
// system folder has; removed with its folder.
class ModuleCopy {
public:
    explicit ModuleCopy(const char* original) {
        char pattern[] = "/tmp/vorpelix-copy-XXXXXX";
        if (!mkdtemp(pattern))
            return;
        folder = pattern;
        path = folder + "/Vorpelix.so";
        std::filesystem::copy_file(original, path);
    }
    ~ModuleCopy() {
        if (!folder.empty())
            std::filesystem::remove_all(folder);
    }
    ModuleCopy(const ModuleCopy&) = delete;
    ModuleCopy& operator=(const ModuleCopy&) = delete;

    // Whether the process has the copy mapped.
    bool mapped() const {
        std::ifstream maps("/proc/self/maps");
        const std::string text((std::istreambuf_iterator<char>(maps)), std::istreambuf_iterator<char>());
        return text.find(path) != std::string::npos;
    }

    std::string folder;
    std::string path;
};

}  // namespace vorpelix::test
