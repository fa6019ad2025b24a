// The editor object: what the effect reports before any window, the images, the redraw timer
// and its messages, and the editor's end with the effect.
#include <gtest/gtest.h>

#include "EditorFixture.h"

namespace vorpelix::test {
namespace {

using namespace VSTGUI;

TEST_F(EditorTest, EffectReportsItsEditorAndSizeBeforeAnyWindow) {
    effect.reset();  // the only effect of the module, so its editor decodes the images
    takeRequestedImages();
    effect = std::make_unique<ScalderEdit>(&callback);
    EXPECT_EQ(takeRequestedImages(), (std::vector<int>{128, 129, 130, 131}));
    EXPECT_TRUE(effect->getAeffect()->flags & effFlagsHasEditor);
    ASSERT_NE(effect->getEditor(), nullptr);
    ERect* rect = nullptr;
    EXPECT_EQ(dispatch(effEditGetRect, 0, 0, &rect), 1);
    ASSERT_NE(rect, nullptr);
    EXPECT_EQ(rect->top, 0);
    EXPECT_EQ(rect->left, 0);
    EXPECT_EQ(rect->bottom, 149);
    EXPECT_EQ(rect->right, 320);
    EXPECT_EQ(frame(), nullptr);
    EXPECT_FALSE(ADEditorProbe::windowOpen(editor()));
    EXPECT_EQ(ADEditorProbe::bitmap(editor(), kBitmapBackground)->getWidth(), 320.0);
    EXPECT_EQ(ADEditorProbe::bitmap(editor(), kBitmapSwitch)->getHeight(), 26.0);
    EXPECT_EQ(ADEditorProbe::bitmap(editor(), kBitmapBlank)->getWidth(), 2.0);
    EXPECT_EQ(ADEditorProbe::bitmap(editor(), kBitmapKnob)->getHeight(), 3840.0);
    EXPECT_TRUE(sent().empty());
}

// Editors share the decoded pixels while any of them holds them; each keeps bitmaps of its own.
TEST_F(EditorTest, ImagesAreDecodedOncePerModuleWhileAnyEditorHoldsThem) {
    takeRequestedImages();
    auto second = std::make_unique<ScalderEdit>(&callback);
    EXPECT_TRUE(takeRequestedImages().empty());
    auto& secondEditor = *static_cast<ADEditor*>(second->getEditor());
    for (int id = kBitmapBackground; id <= kBitmapKnob; ++id) {
        CBitmap* mine = ADEditorProbe::bitmap(editor(), id);
        CBitmap* theirs = ADEditorProbe::bitmap(secondEditor, id);
        EXPECT_NE(mine, theirs) << id;
        EXPECT_EQ(&mine->pixels(), &theirs->pixels()) << id;
    }
    // The first effect goes; the second keeps the pixels, and a third shares them.
    effect.reset();
    effect = std::make_unique<ScalderEdit>(&callback);
    EXPECT_TRUE(takeRequestedImages().empty());
    EXPECT_EQ(&ADEditorProbe::bitmap(editor(), kBitmapKnob)->pixels(),
              &ADEditorProbe::bitmap(secondEditor, kBitmapKnob)->pixels());
    // Once nothing holds them they are gone, and the next editor decodes them again.
    effect.reset();
    second.reset();
    effect = std::make_unique<ScalderEdit>(&callback);
    EXPECT_EQ(takeRequestedImages(), (std::vector<int>{128, 129, 130, 131}));
}

TEST_F(EditorTest, RedrawTimerRunsAt150ClosedAnd50Open) {
    CVSTGUITimer* timer = ADEditorProbe::timer(editor());
    EXPECT_TRUE(timer->isRunning());
    EXPECT_EQ(timer->getFireTime(), 150u);
    ASSERT_TRUE(open());
    EXPECT_EQ(timer->getFireTime(), 50u);
    EXPECT_TRUE(timer->isRunning());
    close();
    EXPECT_EQ(timer->getFireTime(), 150u);
    EXPECT_TRUE(timer->isRunning());
    ASSERT_TRUE(open());
    EXPECT_EQ(timer->getFireTime(), 50u);
}

// A tick with the window open repaints what changed; nothing else does.
TEST_F(EditorTest, TicksRepaintChangedViewsEvery50MsWithTheWindowOpen) {
    ASSERT_TRUE(open());
    clock.advance(50);
    platform::fireDueTimers();
    const platform::Pixmap before = frame()->getPixmap();
    hostSets(kParamInGain, 1.0f);
    dispatch(effEditIdle);  // the host's own idle changes nothing by itself...
    clock.advance(49);
    platform::fireDueTimers();
    EXPECT_EQ(frame()->getPixmap().pixels, before.pixels);
    clock.advance(1);
    dispatch(effEditIdle);  // ...but runs the thread's due timers
    EXPECT_NE(frame()->getPixmap().pixels, before.pixels);
}

TEST_F(EditorTest, NotifyHandlesOnlyTheTimerMessageByAddress) {
    ASSERT_TRUE(open());
    frame()->idle();
    hostSets(kParamDryThru, 1.0f);
    char sameText[] = "timer fired";
    EXPECT_EQ(editor().notify(nullptr, sameText), 0);
    EXPECT_EQ(editor().notify(nullptr, "something else"), 0);
    EXPECT_TRUE(ADEditorProbe::label(editor(), kParamDryThru)->isDirty());
    // Any sender will do.
    EXPECT_EQ(editor().notify(nullptr, CVSTGUITimer::kMsgTimer), 1);
    EXPECT_FALSE(ADEditorProbe::label(editor(), kParamDryThru)->isDirty());
    close();
    EXPECT_EQ(editor().notify(ADEditorProbe::timer(editor()), CVSTGUITimer::kMsgTimer), 1);
}

TEST_F(EditorTest, TwoEffectsHaveIndependentTimers) {
    ScalderEdit other(&callback);
    auto& otherEditor = *static_cast<ADEditor*>(other.getEditor());
    ASSERT_TRUE(open());
    EXPECT_NE(ADEditorProbe::timer(editor()), ADEditorProbe::timer(otherEditor));
    EXPECT_EQ(ADEditorProbe::timer(editor())->getFireTime(), 50u);
    EXPECT_EQ(ADEditorProbe::timer(otherEditor)->getFireTime(), 150u);
    EXPECT_EQ(other.dispatcher(effEditOpen, 0, 0, kParentWindow, 0.0f), 1);
    close();
    EXPECT_EQ(ADEditorProbe::timer(otherEditor)->getFireTime(), 50u);
    other.dispatcher(effEditClose, 0, 0, nullptr, 0.0f);
}

struct MissingImage {
    int id;
    ImageState state;
};

class EditorImages : public EditorTest, public testing::WithParamInterface<MissingImage> {
protected:
    void SetUp() override {
        override_ = std::make_unique<ImageOverride>(GetParam().id, GetParam().state);
        EditorTest::SetUp();
    }
    std::unique_ptr<ImageOverride> override_;
};

TEST_P(EditorImages, UnloadableImageIsZeroByZeroAndWithoutBackgroundSoIsTheEditor) {
    EXPECT_EQ(ADEditorProbe::bitmap(editor(), GetParam().id)->getWidth(), 0.0);
    EXPECT_EQ(ADEditorProbe::bitmap(editor(), GetParam().id)->getHeight(), 0.0);
    ERect* rect = nullptr;
    dispatch(effEditGetRect, 0, 0, &rect);
    const bool background = GetParam().id == kBitmapBackground;
    EXPECT_EQ(rect->bottom, background ? 0 : 149);
    EXPECT_EQ(rect->right, background ? 0 : 320);
    // The window still opens, and closes.
    EXPECT_TRUE(open());
    frame()->render();
    close();
}

INSTANTIATE_TEST_SUITE_P(Images, EditorImages,
                         testing::Values(MissingImage{kBitmapBackground, ImageState::missing},
                                         MissingImage{kBitmapBackground, ImageState::broken},
                                         MissingImage{kBitmapSwitch, ImageState::missing},
                                         MissingImage{kBitmapKnob, ImageState::broken}));

// The host closes the effect with the window open: window, views and timer go with the editor,
// and nothing points at it afterwards (the sanitizers watch).
TEST_F(EditorTest, EffectClosedWithTheWindowOpenTakesTheWindowAlong) {
    ASSERT_TRUE(open());
    frame()->remember();
    CFrame* window = frame();
    dispatch(effClose) /* deletes the effect */;
    (void)effect.release();
    EXPECT_EQ(window->getNbReference(), 1);
    window->forget();
    clock.advance(1000);
    platform::fireDueTimers();
}

}  // namespace
}  // namespace vorpelix::test
