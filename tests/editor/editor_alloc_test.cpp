// Memory running out at any allocation while the effect with its editor is made, or while the
// window opens: what was built so far is released, and the sanitizers watch for leaks and for
// anything left pointing at freed memory.
#include <gtest/gtest.h>

#include <atomic>
#include <cstdlib>
#include <new>

#include "EditorFixture.h"

namespace {
// Counts down allocations of this thread; the one that reaches zero fails.
thread_local long failAfter = -1;
}  // namespace

// The replaced global operators pair malloc with free themselves.
#pragma GCC diagnostic ignored "-Wmismatched-new-delete"

void* operator new(std::size_t size) {
    if (failAfter >= 0 && failAfter-- == 0)
        throw std::bad_alloc();
    if (void* p = std::malloc(size ? size : 1))
        return p;
    throw std::bad_alloc();
}
void operator delete(void* p) noexcept { std::free(p); }
void operator delete(void* p, std::size_t) noexcept { std::free(p); }

namespace vorpelix::test {
namespace {

TEST(EditorAllocation, CreationFailingAtAnyAllocationGivesTheHostNoEffect) {
    auto callback = [](AEffect*, VstInt32 opcode, VstInt32, VstIntPtr, void*, float) -> VstIntPtr {
        return opcode == audioMasterVersion ? 2400 : 0;
    };
    testing::internal::CaptureStderr();
    int failures = 0;
    for (long n = 0;; ++n) {
        failAfter = n;
        AudioEffect* effect = createEffectInstance(callback);
        const bool failed = failAfter < 0;
        failAfter = -1;
        if (!failed) {
            ASSERT_NE(effect, nullptr);
            EXPECT_NE(effect->getEditor(), nullptr);
            delete effect;
            break;
        }
        ++failures;
        EXPECT_EQ(effect, nullptr) << n;
    }
    testing::internal::GetCapturedStderr();
    EXPECT_GE(failures, 6);
}

TEST_F(EditorTest, OpenFailingAtAnyAllocationLeavesTheEditorClosed) {
    int failures = 0;
    for (long n = 0;; ++n) {
        failAfter = n;
        const bool opened = editor().open(kParentWindow);
        const bool failed = failAfter < 0;
        failAfter = -1;
        if (!failed) {
            EXPECT_TRUE(opened);
            break;
        }
        ++failures;
        EXPECT_FALSE(opened) << n;
        EXPECT_EQ(frame(), nullptr) << n;
        EXPECT_FALSE(ADEditorProbe::windowOpen(editor())) << n;
        hostSets(kParamBits, 0.5f);  // finds the window closed
    }
    EXPECT_GT(failures, 13);
    EXPECT_EQ(frame()->getViews().size(), 13u);
    EXPECT_EQ(label(kParamBits), "8.00");
    close();
}

}  // namespace
}  // namespace vorpelix::test
