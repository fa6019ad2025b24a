// The editor as a host sees it through the built modules: the editor flag and size, and the
// editor requests in the orders hosts send them.
#include <dlfcn.h>
#include <gtest/gtest.h>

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
    // Without a parent no window opens, and the host hears so; the requests around it still hold.
    EXPECT_EQ(host->dispatch(effEditOpen, 0, 0, nullptr), 0);
    EXPECT_EQ(host->dispatch(effSetEditKnobMode, 0, 2), 1);
    for (int i = 0; i < 3; ++i) {
        host->setParameter(i, 0.75f);
        EXPECT_EQ(host->dispatch(effEditIdle), 0);
    }
    EXPECT_EQ(host->dispatch(effEditClose), 0);
    EXPECT_EQ(host->dispatch(effEditClose), 0);
    host->setParameter(3, 1.0f);
    EXPECT_EQ(host->dispatch(effEditOpen, 0, 0, nullptr), 0);
    EXPECT_EQ(host->dispatch(effEditOpen, 0, 0, nullptr), 0);  // a second open without close
    // Editing and showing values sends the host nothing by itself.
    EXPECT_TRUE(host->messages().empty());
    host->unload();
}

// The images live as long as the module's instances: once the last one is closed the host may
// unload the module, and a module loaded again decodes them afresh (the editor's size is the
// background image's). The window over them is opened in the X11 tests.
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
        }
        first.reset();
        second.reset();
        EXPECT_EQ(dlopen(GetParam().path, RTLD_NOW | RTLD_NOLOAD), nullptr) << "the module stayed loaded";
    }
}

VORPELIX_BOTH_PROFILES(EditorAbi);

}  // namespace
}  // namespace vorpelix::test
