// The built modules loaded into the test process as a host loads them, their editors opened into
// the test's windows on Xvfb: the host's X error handling with copies of the module coming and
// going.
#include <gtest/gtest.h>

#include <stdlib.h>

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>
#include <vector>

#include "Plugins.h"
#include "XSession.h"
#include "Xvfb.h"

namespace vorpelix::test {
namespace {

using host::HostMessage;
using host::PluginHost;

// The host's own X error handler: counts the errors of the host's connection and those of any
// other connection, which should never reach it.
Display* hostDisplay = nullptr;
int hostErrors = 0;
int foreignErrors = 0;
int hostHandler(Display* display, XErrorEvent*) {
    ++(display == hostDisplay ? hostErrors : foreignErrors);
    return 0;
}

// No window has this id on the test's server.
constexpr std::uintptr_t kNoWindow = 0x12345678;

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
    Window pluginWindow(PluginHost& host, Window parent) {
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

// The order in which two copies of the module open their editors, close them and are unloaded:
// the copy that goes first in each step.
struct Order {
    const char* name;
    int openFirst;
    int closeFirst;
    int unloadFirst;
};
void PrintTo(const Order& o, std::ostream* os) { *os << o.name; }

class TwoCopies : public WithXvfb<testing::TestWithParam<Order>> {};

TEST_P(TwoCopies, LeaveTheHostsErrorHandlerAlone) {
    HostSide side;
    ASSERT_TRUE(side.x);
    const Order& order = GetParam();
    ModuleCopy copies[2] = {ModuleCopy(kVorpelix.path), ModuleCopy(kVorpelix.path)};
    PluginHost hosts[2];
    Window parents[2];
    for (int i = 0; i < 2; ++i) {
        ASSERT_TRUE(hosts[i].load(copies[i].path)) << hosts[i].error();
        hosts[i].start(44100.0f, 512);
        parents[i] = side.x.topLevel(10 + 400 * i, 10, 320, 149);
    }
    ASSERT_NE(hosts[0].effect()->dispatcher, hosts[1].effect()->dispatcher) << "one module, not two copies";

    for (int i : {order.openFirst, 1 - order.openFirst}) {
        ASSERT_EQ(hosts[i].dispatch(effEditOpen, 0, 0, reinterpret_cast<void*>(parents[i])), 1);
        ASSERT_NE(side.pluginWindow(hosts[i], parents[i]), 0u);
    }
    side.expectHostHandlesItsErrors("both editors open");
    for (int i : {order.closeFirst, 1 - order.closeFirst}) {
        hosts[i].dispatch(effEditIdle);
        hosts[i].dispatch(effEditClose);
        side.expectHostHandlesItsErrors("an editor closed");
    }
    for (int i : {order.unloadFirst, 1 - order.unloadFirst}) {
        hosts[i].unload();
        EXPECT_FALSE(copies[i].mapped()) << "the copy stayed loaded";
        side.expectHostHandlesItsErrors("a copy unloaded");
    }
}

INSTANTIATE_TEST_SUITE_P(Orders, TwoCopies,
                         testing::Values(Order{"OpenSecondFirstCloseSecondFirstUnloadSecondFirst", 1, 1, 1},
                                         Order{"OpenFirstFirstCloseFirstFirstUnloadFirstFirst", 0, 0, 0},
                                         Order{"OpenSecondFirstCloseFirstFirstUnloadSecondFirst", 1, 0, 1},
                                         Order{"OpenFirstFirstCloseSecondFirstUnloadFirstFirst", 0, 1, 0}),
                         [](const testing::TestParamInfo<Order>& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace vorpelix::test
