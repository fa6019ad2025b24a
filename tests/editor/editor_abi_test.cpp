// The editor as a host sees it through the built modules: the editor flag and size, and the
// editor requests in the orders hosts send them.
#include <dlfcn.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <thread>

#include "Plugins.h"

namespace vorpelix::test {
namespace {

class EditorAbi : public testing::TestWithParam<Profile> {};

TEST_P(EditorAbi, ReportsAnEditorOf320By149BeforeAnyWindow) {
    auto host = loadStarted(GetParam());
    ASSERT_TRUE(host);
    EXPECT_TRUE(host->effect()->flags & effFlagsHasEditor);
    ERect* rect = nullptr;
    EXPECT_EQ(host->dispatch(effEditGetRect, 0, 0, &rect), 1);
    ASSERT_NE(rect, nullptr);
    EXPECT_EQ(rect->top, 0);
    EXPECT_EQ(rect->left, 0);
    EXPECT_EQ(rect->bottom, 149);
    EXPECT_EQ(rect->right, 320);
}

TEST_P(EditorAbi, EditorRequestsInHostOrder) {
    auto host = loadStarted(GetParam());
    ASSERT_TRUE(host);
    EXPECT_EQ(host->dispatch(effEditClose), 0);  // before any open
    EXPECT_EQ(host->dispatch(effEditOpen, 0, 0, nullptr), 1);
    EXPECT_EQ(host->dispatch(effSetEditKnobMode, 0, 2), 1);
    for (int i = 0; i < 3; ++i) {
        host->setParameter(i, 0.75f);
        EXPECT_EQ(host->dispatch(effEditIdle), 0);
    }
    EXPECT_EQ(host->dispatch(effEditClose), 0);
    EXPECT_EQ(host->dispatch(effEditClose), 0);
    host->setParameter(3, 1.0f);
    EXPECT_EQ(host->dispatch(effEditOpen, 0, 0, nullptr), 1);
    EXPECT_EQ(host->dispatch(effEditOpen, 0, 0, nullptr), 1);  // a second open without close
    // Editing and showing values sends the host nothing by itself.
    EXPECT_TRUE(host->messages().empty());
    // Closing the effect with the window open.
    host->unload();
}

// The images live as long as the module's instances: once the last one is closed the host may
// unload the module, and a module loaded again decodes them afresh.
TEST_P(EditorAbi, ModuleLoadedAgainAfterItsLastInstanceWasUnloadedHasItsImages) {
    for (int round = 0; round < 2; ++round) {
        auto first = loadStarted(GetParam());
        auto second = loadStarted(GetParam());
        ASSERT_TRUE(first && second);
        for (host::PluginHost* host : {first.get(), second.get()}) {
            ERect* rect = nullptr;
            EXPECT_EQ(host->dispatch(effEditGetRect, 0, 0, &rect), 1);
            ASSERT_NE(rect, nullptr);
            EXPECT_EQ(rect->bottom, 149) << round;
            EXPECT_EQ(rect->right, 320) << round;
            EXPECT_EQ(host->dispatch(effEditOpen, 0, 0, nullptr), 1);
            EXPECT_EQ(host->dispatch(effEditClose), 0);
        }
        first.reset();
        second.reset();
        EXPECT_EQ(dlopen(GetParam().path, RTLD_NOW | RTLD_NOLOAD), nullptr) << "the module stayed loaded";
    }
}

// Two copies of the module in one process, as a host that finds the plug-in in two folders has
// them: each keeps its own images, so the one left still draws its window when the other is gone.
TEST_P(EditorAbi, SecondCopyOfTheModuleDrawsAfterTheFirstIsUnloaded) {
    const std::filesystem::path copy =
        std::filesystem::path(testing::TempDir()) / ("copy-" + std::to_string(getpid()) + "-" + GetParam().name + ".so");
    std::filesystem::copy_file(GetParam().path, copy, std::filesystem::copy_options::overwrite_existing);
    auto original = loadStarted(GetParam());
    Profile copied = GetParam();
    const std::string copyPath = copy.string();
    copied.path = copyPath.c_str();
    auto other = loadStarted(copied);
    ASSERT_TRUE(original && other);
    EXPECT_EQ(other->dispatch(effEditOpen, 0, 0, nullptr), 1);
    original.reset();
    EXPECT_EQ(dlopen(GetParam().path, RTLD_NOW | RTLD_NOLOAD), nullptr) << "the first copy stayed loaded";
    // The redraw timer's first tick with the window open paints the whole frame from the images.
    std::this_thread::sleep_for(std::chrono::milliseconds(60));
    EXPECT_EQ(other->dispatch(effEditIdle), 0);
    ERect* rect = nullptr;
    EXPECT_EQ(other->dispatch(effEditGetRect, 0, 0, &rect), 1);
    ASSERT_NE(rect, nullptr);
    EXPECT_EQ(rect->right, 320);
    EXPECT_EQ(other->dispatch(effEditClose), 0);
    other.reset();
    std::filesystem::remove(copy);
}

VORPELIX_BOTH_PROFILES(EditorAbi);

}  // namespace
}  // namespace vorpelix::test
