// The window: its thirteen views, what they show for the effect's values, and its pixels
// compared region by region with the images it is made of.
#include <gtest/gtest.h>

#include <cmath>
#include <typeinfo>

#include "EditorFixture.h"

namespace vorpelix::test {
namespace {

using namespace VSTGUI;

// Rectangles are left, top, right, bottom. Knobs are 32 by 32 in columns 58 apart, so knob i
// starts at 29 + 58 * i; each label shares its knob's left and right edges and starts 6 below it.
const CRect kKnobRects[5] = {{29, 44, 61, 76}, {87, 44, 119, 76}, {145, 44, 177, 76}, {203, 44, 235, 76},
                             {261, 44, 293, 76}};
const CRect kLabelRects[5] = {{29, 82, 61, 94}, {87, 82, 119, 94}, {145, 82, 177, 94}, {203, 82, 235, 94},
                              {261, 82, 293, 94}};
// 13 by 13 each, the height of one of the two states stacked in the 26 high switch image. Index t
// - 5 belongs to parameter t.
const CRect kSwitchRects[3] = {{22, 14, 35, 27}, {192, 14, 205, 27}, {22, 30, 35, 43}};

// View order follows the parameters: knobs 0 to 4, their labels at 5 to 9, then the switches of
// parameters 5 to 7 at 10 to 12, so switch t is view 5 + t.
TEST_F(EditorTest, WindowHoldsThirteenViewsInOrderWithTheirGeometry) {
    ASSERT_TRUE(open());
    ASSERT_NE(frame(), nullptr);
    EXPECT_EQ(frame()->getViewSize(), CRect(0, 0, 320, 149));
    EXPECT_EQ(frame()->getBackground(), ADEditorProbe::bitmap(editor(), kBitmapBackground));
    EXPECT_EQ(frame()->getEditor(), static_cast<VSTGUIEditorInterface*>(&editor()));
    const auto& views = frame()->getViews();
    ASSERT_EQ(views.size(), 13u);
    for (int i = 0; i < 5; ++i) {
        EXPECT_EQ(typeid(*views[i]), typeid(CAnimKnob));
        EXPECT_EQ(views[i], control(i));
        EXPECT_EQ(views[i]->getViewSize(), kKnobRects[i]);
        EXPECT_EQ(control(i)->getTag(), i);
        EXPECT_EQ(control(i)->getListener(), static_cast<IControlListener*>(&editor()));
        EXPECT_EQ(typeid(*views[5 + i]), typeid(CTextLabel));
        EXPECT_EQ(views[5 + i], ADEditorProbe::label(editor(), i));
        EXPECT_EQ(views[5 + i]->getViewSize(), kLabelRects[i]);
    }
    for (int t = 5; t < 8; ++t) {
        EXPECT_EQ(typeid(*views[5 + t]), typeid(COnOffButton));
        EXPECT_EQ(views[5 + t], control(t));
        EXPECT_EQ(views[5 + t]->getViewSize(), kSwitchRects[t - 5]);
        EXPECT_EQ(control(t)->getTag(), t);
    }
}

TEST_F(EditorTest, FreshEffectShowsTheInitProgram) {
    ASSERT_TRUE(open());
    const float values[8] = {0.0f, 0.25f, 0.5f, 0.5f, 0.0f, 1.0f, 1.0f, 0.0f};
    // The knob image holds 3840 / 32 = 120 frames, and a value picks frame floor(value * 119):
    // 0.25 gives 29.75, hence 29, and 0.5 gives 59.5, hence 59.
    const int subImages[5] = {0, 29, 59, 59, 0};
    const float defaults[5] = {0.0f, 0.25f, 0.5f, 0.5f, 0.0f};
    const char* texts[5] = {"44100", "4.00", "100 %", "100 %", " 0 %"};
    for (int i = 0; i < 8; ++i)
        EXPECT_EQ(control(i)->getValue(), values[i]) << i;
    for (int i = 0; i < 5; ++i) {
        EXPECT_EQ(static_cast<CAnimKnob*>(control(i))->subImage(), subImages[i]) << i;
        EXPECT_EQ(control(i)->getDefaultValue(), defaults[i]) << i;
        EXPECT_EQ(label(i), texts[i]) << i;
    }
    EXPECT_TRUE(static_cast<COnOffButton*>(control(5))->isOn());
    EXPECT_TRUE(static_cast<COnOffButton*>(control(6))->isOn());
    EXPECT_FALSE(static_cast<COnOffButton*>(control(7))->isOn());
}

TEST_F(EditorTest, EachOpenBuildsAFreshWindowFromTheCurrentValues) {
    ASSERT_TRUE(open());
    close();
    EXPECT_EQ(frame(), nullptr);
    // Both change while there is no window, so the second open has to read them from the effect,
    // not from anything the first window left.
    hostSets(kParamOutGain, 1.0f);
    hostSets(kParamLinIntrp, 1.0f);
    ASSERT_TRUE(open());
    EXPECT_EQ(label(kParamOutGain), "400 %");
    EXPECT_EQ(control(kParamOutGain)->getValue(), 1.0f);
    EXPECT_TRUE(static_cast<COnOffButton*>(control(kParamLinIntrp))->isOn());
}

TEST_F(EditorTest, CloseWithoutOpenOrTwiceOnlyTouchesTimerAndFlag) {
    close();
    close();
    EXPECT_EQ(frame(), nullptr);
    EXPECT_EQ(ADEditorProbe::timer(editor())->getFireTime(), 150u);
    ASSERT_TRUE(open());
    close();
    close();
    EXPECT_EQ(frame(), nullptr);
    EXPECT_FALSE(ADEditorProbe::windowOpen(editor()));
}

TEST_F(EditorTest, SecondOpenReplacesTheFirstWindow) {
    ASSERT_TRUE(open());
    CFrame* first = frame();
    // The extra reference keeps the old frame alive past the second open. Without it the pointer
    // would dangle, and a new frame could be given the same address, which would spoil the
    // comparison below.
    first->remember();
    ASSERT_TRUE(open());
    EXPECT_NE(frame(), first);
    EXPECT_EQ(first->getNbReference(), 1);  // the editor let go of the first window
    first->forget();
    EXPECT_EQ(frame()->getViews().size(), 13u);
    EXPECT_EQ(ADEditorProbe::timer(editor())->getFireTime(), 50u);
}

// No parent, no window: the host hears so, and the editor stays as closed as before, whether or
// not a window was open; the next open with a parent works.
TEST_F(EditorTest, WithoutAParentNothingOpensAndNothingStays) {
    // The first pass starts closed; the second starts with a window, which the failed open must
    // take down as well.
    for (bool openBefore : {false, true}) {
        SCOPED_TRACE(openBefore ? "a window open before" : "no window before");
        if (openBefore) {
            ASSERT_TRUE(open());
        }
        EXPECT_EQ(dispatch(effEditOpen, 0, 0, nullptr), 0);
        EXPECT_EQ(frame(), nullptr);
        EXPECT_FALSE(ADEditorProbe::windowOpen(editor()));
        EXPECT_FALSE(editor().isOpen());
        EXPECT_EQ(ADEditorProbe::timer(editor())->getFireTime(), 150u);
        // Changing a parameter with no window must reach the effect without touching views that no
        // longer exist; the value shows up in the next window as 8.00.
        hostSets(kParamBits, 0.5f);
    }
    ASSERT_TRUE(open());
    EXPECT_NE(frame()->getPlatformWindow(), nullptr);
    EXPECT_EQ(label(kParamBits), "8.00");
    close();
}

// The effect keeps 1.5 while the knob cuts it to 1.0 and so shows the last frame, 119. The label
// is built from the effect's own display text plus the unit, so it follows the unbounded value:
// 900 %.
TEST_F(EditorTest, KnobIsBoundedWhileItsLabelShowsTheEffectsText) {
    hostSets(kParamInGain, 1.5f);
    ASSERT_TRUE(open());
    EXPECT_EQ(control(kParamInGain)->getValue(), 1.0f);
    EXPECT_EQ(static_cast<CAnimKnob*>(control(kParamInGain))->subImage(), 119);
    char display[32];
    effect->getParameterDisplay(kParamInGain, display);
    EXPECT_EQ(label(kParamInGain), std::string(display) + " %");
    EXPECT_EQ(label(kParamInGain), "900 %");
}

TEST_F(EditorTest, WithoutKnobImageKnobsAreEmptyAndLabelsStay) {
    effect.reset();  // else the new editor shares the knob image that this one holds
    // Must be in place before the new effect is built, since its editor decodes the images then.
    ImageOverride missing(kBitmapKnob, ImageState::missing);
    effect = std::make_unique<ScalderEdit>(&callback);
    ASSERT_TRUE(open());
    for (int i = 0; i < 5; ++i) {
        // A missing image measures 0 by 0 and the knob takes its size from it, so right equals
        // left and bottom equals top; only the position is kept.
        EXPECT_EQ(control(i)->getViewSize(), CRect(29 + 58 * i, 44, 29 + 58 * i, 44)) << i;
        EXPECT_EQ(ADEditorProbe::label(editor(), i)->getViewSize(), kLabelRects[i]) << i;
    }
    frame()->render();
}

// Pixels: each region of the frame against the images, composited by the test itself.
class EditorPixels : public EditorTest {
protected:
    // The size checks are fatal, and a fatal failure in SetUp keeps the test body from running, so
    // rows such as 119 * 32 = 3808 are known to lie inside the knob image.
    void SetUp() override {
        EditorTest::SetUp();
        background = shippedImage(kBitmapBackground);
        knobs = shippedImage(kBitmapKnob);
        switches = shippedImage(kBitmapSwitch);
        ASSERT_EQ(background.width, 320);
        ASSERT_EQ(knobs.height, 3840);
    }

    // Source over destination, with alpha in the top byte and colours already multiplied by it:
    // the source is added unscaled, the destination weighted by what the source leaves. With
    // source alpha 128, a destination channel of 200 adds 200 * 127 / 255 = 99.6, rounded to 100.
    static std::uint32_t composite(std::uint32_t s, std::uint32_t d) {
        const double keep = (255 - (s >> 24)) / 255.0;
        std::uint32_t out = 0;
        for (int shift = 0; shift < 32; shift += 8) {
            const double v = ((s >> shift) & 255) + std::floor(((d >> shift) & 255) * keep + 0.5 - 1e-9);
            // The cap keeps a sum above 255 from carrying into the next channel.
            out |= static_cast<std::uint32_t>(std::min(v, 255.0)) << shift;
        }
        return out;
    }

    // The frame region `rect` equals `image` from (sx, sy) composited over the background.
    ::testing::AssertionResult regionShows(const platform::Pixmap& shown, const CRect& rect,
                                           const platform::Pixmap& image, int sx, int sy) {
        // Right and bottom are exclusive. Image coordinates count from the rectangle's corner: for
        // knob 1 at frame 119, frame pixel (90, 50) is column 90 - 87 = 3 and row 3808 + 50 - 44 =
        // 3814.
        for (int y = int(rect.top); y < int(rect.bottom); ++y)
            for (int x = int(rect.left); x < int(rect.right); ++x) {
                const std::uint32_t expected =
                    composite(image.row(sy + y - int(rect.top))[sx + x - int(rect.left)], background.row(y)[x]);
                if (shown.row(y)[x] != expected)
                    return ::testing::AssertionFailure() << "pixel " << x << "," << y << std::hex << " shows "
                                                         << shown.row(y)[x] << " instead of " << expected;
            }
        return ::testing::AssertionSuccess();
    }

    platform::Pixmap background, knobs, switches;
};

TEST_F(EditorPixels, EveryRegionShowsItsImage) {
    hostSets(kParamBits, 1.0f);
    hostSets(kParamDryThru, 0.7f);
    ASSERT_TRUE(open());
    const platform::Pixmap& shown = frame()->render();
    ASSERT_EQ(shown.width, 320);
    ASSERT_EQ(shown.height, 149);
    // Again floor(value * 119): the bits knob at 1.0 gives 119, the untouched knobs at 0.5 give
    // 59, and 0.7 gives 83.3, hence 83.
    const int frames[5] = {0, 119, 59, 59, static_cast<int>(std::floor(0.7f * 119))};
    for (int i = 0; i < 5; ++i)
        EXPECT_TRUE(regionShows(shown, kKnobRects[i], knobs, 0, frames[i] * 32)) << "knob " << i;
    const bool on[3] = {true, true, false};
    for (int t = 0; t < 3; ++t)
        EXPECT_TRUE(regionShows(shown, kSwitchRects[t], switches, 0, on[t] ? 13 : 0)) << "switch " << t;
    // Outside the views, the background itself.
    const platform::Pixmap transparent = [] {
        platform::Pixmap p;
        // All-zero pixels are needed here: for source 0 composite returns the destination
        // unchanged, so regionShows then compares the frame with the bare background.
        p.resize(320, 149);
        return p;
    }();
    EXPECT_TRUE(regionShows(shown, CRect(0, 0, 320, 14), transparent, 0, 0));
    EXPECT_TRUE(regionShows(shown, CRect(0, 94, 320, 149), transparent, 0, 94));
    EXPECT_TRUE(regionShows(shown, CRect(61, 44, 87, 94), transparent, 61, 44));

    // Glyph shapes are not compared. Instead each label has to be opaque, purely grey, black in
    // its top and bottom rows, and hold more than 6 bright pixels, which shows that something was
    // drawn.
    for (int i = 0; i < 5; ++i) {
        const CRect& r = kLabelRects[i];
        int bright = 0;
        for (int y = int(r.top); y < int(r.bottom); ++y)
            for (int x = int(r.left); x < int(r.right); ++x) {
                const std::uint32_t p = shown.row(y)[x];
                // The text may be wider than the label, not taller.
                const bool edge = y == r.top || y == r.bottom - 1;
                const std::uint32_t red = (p >> 16) & 255, green = (p >> 8) & 255, blue = p & 255;
                ASSERT_EQ(p >> 24, 255u) << "label " << i;
                ASSERT_TRUE(red == green && green == blue) << "label " << i << " pixel " << x << "," << y;
                if (edge) {
                    EXPECT_EQ(p, 0xff000000u) << "label " << i << " edge " << x << "," << y;
                }
                bright += red > 160;
            }
        EXPECT_GT(bright, 6) << "label " << i;
    }
}

TEST_F(EditorPixels, IdleRepaintsAChangedKnobAndSwitch) {
    ASSERT_TRUE(open());
    // Clears what is pending from the opening, so that the next idle has only the two changes to
    // paint.
    frame()->idle();
    hostSets(kParamSRate, 1.0f);
    hostSets(kParamGate, 0.0f);
    frame()->idle();
    // The pixmap is read without calling render, so the changes must have been painted by idle
    // itself.
    const platform::Pixmap& shown = frame()->getPixmap();
    EXPECT_TRUE(regionShows(shown, kKnobRects[0], knobs, 0, 119 * 32));
    EXPECT_TRUE(regionShows(shown, kSwitchRects[1], switches, 0, 0));
}

}  // namespace
}  // namespace vorpelix::test
