// Instances created and closed on several threads at once through the built modules, as a host
// loading a session does: whichever thread decodes an image, every editor gets the whole of it.
// Run under ThreadSanitizer.
#include <dlfcn.h>
#include <gtest/gtest.h>

#include <atomic>
#include <thread>
#include <vector>

#include "Plugins.h"

namespace vorpelix::test {
namespace {

class InstancesOnThreads : public testing::TestWithParam<Profile> {};

TEST_P(InstancesOnThreads, EveryEditorHasItsImagesWhileOthersComeAndGo) {
    constexpr int kThreads = 4;
    constexpr int kRounds = 12;
    // The module stays loaded, but no instance outlives its round: the images are decoded, shared
    // and freed again while other threads are taking them.
    void* module = dlopen(GetParam().path, RTLD_NOW | RTLD_LOCAL);
    ASSERT_NE(module, nullptr) << dlerror();
    std::atomic<int> ready{0};
    std::atomic<int> wrongSizes{0};
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t)
        threads.emplace_back([&, t] {
            ready.fetch_add(1);
            while (ready.load() < kThreads)
                std::this_thread::yield();
            for (int round = 0; round < kRounds; ++round) {
                host::PluginHost host;
                if (!host.load(GetParam().path)) {
                    wrongSizes.fetch_add(1);
                    continue;
                }
                host.start(44100.0f, 512);
                ERect* rect = nullptr;
                host.dispatch(effEditGetRect, 0, 0, &rect);
                if (!rect || rect->bottom != 149 || rect->right != 320)
                    wrongSizes.fetch_add(1);
                // Every other round opens the editor, so closes overlap other threads' openings.
                if ((round + t) % 2 == 0) {
                    host.dispatch(effEditOpen, 0, 0, nullptr);
                    host.dispatch(effEditClose);
                }
            }
        });
    for (std::thread& thread : threads)
        thread.join();
    EXPECT_EQ(wrongSizes.load(), 0);
    dlclose(module);
}

VORPELIX_BOTH_PROFILES(InstancesOnThreads);

}  // namespace
}  // namespace vorpelix::test
