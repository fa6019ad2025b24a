// Parameter changes, mains off and on and host queries from other threads while audio runs.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <thread>

#include "Plugins.h"

namespace vorpelix::test {
namespace {

class Threads : public testing::TestWithParam<Profile> {};

TEST_P(Threads, ChangesWhileTheAudioThreadProcesses) {
    auto host = loadStarted(GetParam());
    ASSERT_TRUE(host);
    std::atomic<bool> stop{false};
    std::thread audio([&] {
        std::vector<float> inL(256), inR(256), outL(256), outR(256);
        for (std::size_t i = 0; i < inL.size(); ++i)
            inL[i] = inR[i] = (i % 64) < 32 ? 0.25f : 0.0f;
        float* ins[2] = {inL.data(), inR.data()};
        float* outs[2] = {outL.data(), outR.data()};
        while (!stop.load())
            host->processReplacing(ins, outs, 256);
    });
    std::thread queries([&] {
        while (!stop.load())
            for (VstInt32 i = 0; i < 8; ++i) {
                host->getParameter(i);
                host->parameterDisplay(i);
            }
    });
    const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(1500);
    unsigned k = 0;
    while (std::chrono::steady_clock::now() < end) {
        host->setParameter(static_cast<VstInt32>(k % 8), static_cast<float>(k % 17) / 16.0f);
        if (k % 97 == 0) {
            host->dispatch(effMainsChanged, 0, 0);
            host->dispatch(effMainsChanged, 0, 1);
        }
        if (k % 501 == 0)
            host->dispatch(effSetProgram, 0, 0);
        ++k;
    }
    stop.store(true);
    audio.join();
    queries.join();
    EXPECT_GT(k, 0u);
}

VORPELIX_BOTH_PROFILES(Threads);

}  // namespace
}  // namespace vorpelix::test
