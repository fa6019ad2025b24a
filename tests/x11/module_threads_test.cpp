// Editors of one built module in the test process, on threads of their own, beside the host's
// own X requests on Xvfb.
#include <gtest/gtest.h>

#include <atomic>
#include <thread>
#include <vector>

#include "ModuleHost.h"
#include "Plugins.h"
#include "Xvfb.h"

namespace vorpelix::test {
namespace {

using host::PluginHost;

// Two editors of one module, each opened, idled and closed on a thread of its own, while the
// host's thread makes failing requests of its own: every one of them reaches the host's handler,
// none of the plug-in's does, and the host's handler is the one installed at the end.
TEST(EditorsOnTwoThreads, LeaveTheHostsErrorHandlerAlone) {
    XvfbServer server;
    ASSERT_TRUE(server.running());
    HostSide side;
    ASSERT_TRUE(side.x);
    PluginHost hosts[2];
    Window parents[2];
    for (int i = 0; i < 2; ++i) {
        ASSERT_TRUE(hosts[i].load(kVorpelix.path)) << hosts[i].error();
        hosts[i].start(44100.0f, 512);
        parents[i] = side.x.topLevel(10 + 400 * i, 10, 320, 149);
    }
    std::atomic<int> running{2};
    std::atomic<int> opened{0};
    std::vector<std::thread> threads;
    for (int i = 0; i < 2; ++i)
        threads.emplace_back([&, i] {
            for (int round = 0; round < 20; ++round) {
                opened += hosts[i].dispatch(effEditOpen, 0, 0, reinterpret_cast<void*>(parents[i])) == 1;
                for (int idle = 0; idle < 5; ++idle) {
                    hosts[i].setParameter(1, static_cast<float>(idle) / 5.0f);
                    hosts[i].dispatch(effEditIdle);
                }
                hosts[i].dispatch(effEditClose);
            }
            --running;
        });
    int provoked = 0;
    while (running.load() > 0) {
        XMapWindow(side.x.get(), static_cast<Window>(kNoWindow));
        XSync(side.x.get(), False);
        ++provoked;
    }
    for (auto& t : threads)
        t.join();
    EXPECT_EQ(opened.load(), 40);
    EXPECT_EQ(hostErrors, provoked);
    side.expectHostHandlesItsErrors("after both threads");
}

}  // namespace
}  // namespace vorpelix::test
