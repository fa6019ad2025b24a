// The audio thread's call allocates nothing, whatever the settings.
#include <gtest/gtest.h>

#include <atomic>
#include <cstdlib>
#include <new>

#include "Probe.h"

namespace {
// Replaces the global allocation operators with versions that count. An effect then runs over
// blocks of 4096 frames under three groups of settings. The counter is read after the parameters
// are set and again after eight calls, so a difference can come just from processing.
std::atomic<long> allocations{0};
}

void* operator new(std::size_t size) {
    allocations.fetch_add(1);
    // A request for zero bytes asks malloc for one, since malloc(0) may return null and would end
    // as a bad_alloc.
    if (void* p = std::malloc(size ? size : 1))
        return p;
    throw std::bad_alloc();
}
void* operator new[](std::size_t size) { return operator new(size); }
void operator delete(void* p) noexcept { std::free(p); }
void operator delete[](void* p) noexcept { std::free(p); }
void operator delete(void* p, std::size_t) noexcept { std::free(p); }
void operator delete[](void* p, std::size_t) noexcept { std::free(p); }

namespace vorpelix::test {
namespace {

TEST(RealTime, ProcessingAllocatesNothing) {
    Probe p;
    std::vector<float> inL(4096), inR(4096), outL(4096), outR(4096);
    for (std::size_t i = 0; i < inL.size(); ++i) {
        // Loud and silent runs of 200 samples alternate, long enough for the gate to close within
        // a block.
        inL[i] = (i / 200) % 2 ? 0.0f : 0.5f;
        inR[i] = -inL[i];
    }
    float* ins[2] = {inL.data(), inR.data()};
    float* outs[2] = {outL.data(), outR.data()};
    const float settings[][8] = {{0.0f, 0.25f, 0.5f, 0.5f, 0.0f, 1.0f, 1.0f, 0.0f},
                                 {0.25f, 0.5f, 0.7f, 0.4f, 0.3f, 0.0f, 1.0f, 1.0f},
                                 {1.0f, 1.0f, 1.0f, 1.0f, 1.0f, 0.0f, 0.0f, 1.0f}};
    for (const auto& values : settings) {
        for (VstInt32 i = 0; i < 8; ++i)
            p.setParameter(i, values[i]);
        const long before = allocations.load();
        for (int block = 0; block < 8; ++block)
            p.processReplacing(ins, outs, 4096);
        EXPECT_EQ(allocations.load(), before);
    }
}

}  // namespace
}  // namespace vorpelix::test
