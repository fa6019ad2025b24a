// The editor images as shipped in resources/: format, the face's layout, the knob strip and the lamp.
#include <gtest/gtest.h>
#include <png.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <numbers>
#include <string>
#include <vector>

#include "PngImage.h"

namespace vorpelix::test {
namespace {

// Checks the four shipped images against geometry and colour limits written out here as numbers.
// shipped() decodes them once for all tests, and a single background pixel serves as the reference
// that separates plain panel from painted pixels. The knob tests turn a frame and pixel into a
// radius and an angle, then compare these with the angle expected for that frame. Tests that look
// at single pixels first assert that the image has some, because at() does not check its index.
// When the build names the artwork tool, a last test redraws the images and compares the result.
const std::string kResources = std::string(VORPELIX_SOURCE_DIR) + "/resources/";
const char* const kNames[] = {"bmp00128.png", "bmp00129.png", "bmp00130.png", "bmp00131.png"};

// The ids 128 to 131 become indices 0 to 3, so kNames must stay in id order. An image that fails
// to load keeps its place in the vector, with its error, and the others do not shift.
const PngImage& shipped(int id) {
    static const std::vector<PngImage> images = [] {
        std::vector<PngImage> all;
        for (const char* name : kNames) all.push_back(readPng(kResources + name));
        return all;
    }();
    return images[static_cast<std::size_t>(id - 128)];
}

// Inclusive pixel box.
struct Box {
    int left, top, right, bottom;
    bool contains(int x, int y) const { return x >= left && x <= right && y >= top && y <= bottom; }
    Box grown(int by) const { return {left - by, top - by, right + by, bottom + by}; }
};

// A view rectangle: right and bottom exclusive.
Box viewRect(int left, int top, int right, int bottom) { return {left, top, right - 1, bottom - 1}; }

struct Caption {
    const char* text;
    Box box;
};

const Caption kCaptions[] = {
    {"CONSTANT BIT-TOGGLE", {40, 18, 119, 23}},
    {"GATE SILENCE", {208, 18, 253, 23}},
    {"INTERPOLATED", {40, 34, 90, 39}},
    {"SR", {40, 73, 47, 78}},
    {"BITS", {97, 73, 110, 78}},
    {"INPUT", {151, 73, 170, 78}},
    {"OUTPUT", {205, 73, 231, 78}},
    {"DRY_THRU", {257, 73, 295, 80}},
    {"VORPELIX", {82, 122, 233, 132}},
};

std::vector<Box> controlAreas() {
    // The switches: viewRect(22, 14, 35, 27) covers columns 22 to 34 and rows 14 to 26, 13 by 13
    // pixels, the size of one half of the lamp image.
    std::vector<Box> areas = {viewRect(22, 14, 35, 27), viewRect(192, 14, 205, 27), viewRect(22, 30, 35, 43)};
    for (int i = 0; i < 5; ++i) {
        // Knob areas are 32 by 32, one strip frame, and repeat every 58 pixels: the last, i = 4,
        // covers columns 261 to 292. The area below each is 12 rows high.
        areas.push_back(viewRect(29 + 58 * i, 44, 61 + 58 * i, 76));
        areas.push_back(viewRect(29 + 58 * i, 82, 61 + 58 * i, 94));
    }
    return areas;
}

// This pixel lies clear of the caption boxes and control areas. Anything painted there would
// change what the background tests take for plain panel.
Rgba panelColour() { return shipped(128).at(160, 105); }

TEST(ArtworkFormat, AllFourAre8BitRgbaNotInterlacedAtTheirSizes) {
    // The lamp's 26 rows are two halves of 13, unlit above lit; the strip's 3840 rows are 120 knob
    // frames of 32.
    const struct {
        int id, width, height;
    } cases[] = {{128, 320, 149}, {129, 13, 26}, {130, 2, 2}, {131, 32, 3840}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.id);
        const PngImage& image = shipped(c.id);
        ASSERT_TRUE(image.loaded) << image.error;
        EXPECT_EQ(image.bitDepth, 8);
        EXPECT_EQ(image.colourType, PNG_COLOR_TYPE_RGBA);
        EXPECT_EQ(image.interlace, PNG_INTERLACE_NONE);
        EXPECT_EQ(image.width, c.width);
        EXPECT_EQ(image.height, c.height);
        // Pixels stay empty for a format the reader does not decode, so this also shows that the
        // rows were read: 320 * 149 * 4 = 190720 bytes for the background.
        EXPECT_EQ(image.pixels.size(), static_cast<std::size_t>(c.width * c.height * 4));
    }
}

TEST(ArtworkFormat, BackgroundIsOpaqueAndBlankIsTransparent) {
    const PngImage& background = shipped(128);
    const PngImage& blank = shipped(130);
    ASSERT_FALSE(background.pixels.empty());
    ASSERT_FALSE(blank.pixels.empty());
    // ASSERT stops at the first wrong pixel; EXPECT could report up to 47680 of them.
    for (int y = 0; y < background.height; ++y)
        for (int x = 0; x < background.width; ++x) ASSERT_EQ(background.at(x, y).a, 255) << x << "," << y;
    for (int y = 0; y < 2; ++y)
        for (int x = 0; x < 2; ++x) EXPECT_EQ(blank.at(x, y).a, 0) << x << "," << y;
}

// The painted pixels near each caption fill its box, to within one pixel, and stray nowhere else.
TEST(ArtworkBackground, CaptionsFillTheirBoxes) {
    const PngImage& bg = shipped(128);
    ASSERT_FALSE(bg.pixels.empty());
    const Rgba panel = panelColour();
    for (const Caption& caption : kCaptions) {
        SCOPED_TRACE(caption.text);
        // The search reaches 4 pixels past the box but only 1 is tolerated, so a caption that is
        // shifted or too large shows up as stray pixels. For "SR" it covers columns 36 to 51 and
        // rows 69 to 82.
        const Box around = caption.box.grown(4);
        // The box starts inside out, so the first painted pixel sets all four sides, and right is
        // still -1 if none was found.
        Box painted{1000, 1000, -1, -1};
        int red = 0, blue = 0;
        for (int y = around.top; y <= around.bottom; ++y) {
            for (int x = around.left; x <= around.right; ++x) {
                const Rgba p = bg.at(x, y);
                if (p == panel) continue;
                EXPECT_TRUE(caption.box.grown(1).contains(x, y)) << "stray pixel at " << x << "," << y;
                red += p.r;
                blue += p.b;
                painted = {std::min(painted.left, x), std::min(painted.top, y), std::max(painted.right, x),
                           std::max(painted.bottom, y)};
            }
        }
        ASSERT_GE(painted.right, 0) << "nothing painted";
        EXPECT_LE(std::abs(painted.left - caption.box.left), 1);
        EXPECT_LE(std::abs(painted.right - caption.box.right), 1);
        EXPECT_LE(std::abs(painted.top - caption.box.top), 1);
        EXPECT_LE(std::abs(painted.bottom - caption.box.bottom), 1);
        // Summed over the whole caption, so single blended edge pixels need not be blue
        // themselves.
        EXPECT_GT(blue, red) << "not blue-grey";
    }
}

// Knob frames are transparent in their lowest rows, where the knob captions stand; elsewhere the
// controls stand on plain panel.
TEST(ArtworkBackground, ControlsStandOnPlainPanel) {
    const PngImage& bg = shipped(128);
    ASSERT_FALSE(bg.pixels.empty());
    const Rgba panel = panelColour();
    EXPECT_LT(panel.r + panel.g + panel.b, 3 * 40) << "panel is not near-black";
    for (const Box& area : controlAreas()) {
        for (int y = area.top; y <= area.bottom; ++y) {
            for (int x = area.left; x <= area.right; ++x) {
                // Knob areas end at row 75 and the captions below them start at row 73, so three
                // rows overlap. The boxes are used without tolerance here: an "INPUT" pixel in row
                // 72 passes the caption test but fails this one.
                const bool underCaption =
                    std::any_of(std::begin(kCaptions), std::end(kCaptions), [&](const Caption& c) { return c.box.contains(x, y); });
                if (!underCaption) {
                    ASSERT_EQ(bg.at(x, y), panel) << x << "," << y;
                }
            }
        }
    }
}

TEST(ArtworkBackground, BevelledBorderAndGreyLogo) {
    const PngImage& bg = shipped(128);
    ASSERT_FALSE(bg.pixels.empty());
    const Rgba panel = panelColour();
    // Light grey across the border on all four sides, the panel just inside it.
    for (auto [x, y] : {std::pair{160, 3}, {160, 145}, {3, 75}, {316, 75}}) {
        const Rgba p = bg.at(x, y);
        EXPECT_GT(p.r, 120) << x << "," << y;
        EXPECT_LE(std::abs(p.r - p.b), 12) << x << "," << y;
    }
    for (auto [x, y] : {std::pair{160, 11}, {160, 138}, {11, 75}, {308, 75}}) EXPECT_EQ(bg.at(x, y), panel) << x << "," << y;
    // Circular corners: the very corner pixel is outside the border's arc.
    EXPECT_LT(bg.at(0, 0).r, 60);
    EXPECT_LT(bg.at(319, 148).r, 60);

    int grey = 0;
    for (int y = 9; y <= 34; ++y) {
        for (int x = 269; x <= 307; ++x) {
            const Rgba p = bg.at(x, y);
            if (p == panel) continue;
            // Close channels mean grey at any brightness, so this holds for the logo's dim edge
            // pixels too; only the brighter ones are counted below.
            EXPECT_LE(std::max({p.r, p.g, p.b}) - std::min({p.r, p.g, p.b}), 12) << x << "," << y;
            grey += p.r > 100;
        }
    }
    EXPECT_GT(grey, 60);
}

// Knob strip helpers: frame k's pixel (x, y) and its polar position around the knob's centre.
Rgba knobPixel(int frame, int x, int y) { return shipped(131).at(x, 32 * frame + y); }
// Measured from the pixel's middle, since the knob's centre (16, 16) is the corner where four
// pixels meet: pixel (15, 15) has radius 0.71, not 1.41.
double radiusOf(int x, int y) { return std::hypot(x + 0.5 - 16, y + 0.5 - 16); }
// Zero points up and angles grow clockwise, because x comes first in atan2 and y is flipped. The
// jump from 180 to -180 lies straight down, in the gap between the arc's ends.
double angleOf(int x, int y) { return std::atan2(x + 0.5 - 16, 16 - (y + 0.5)) * 180 / std::numbers::pi; }
// One frame turns the pointer by about 2.4 degrees: frame 0 gives -142, frame 60 about 1.2 and
// frame 119 gives 142.
double pointerAngle(int frame) { return -142.0 + 284.0 * frame / 119; }
bool isArcBlue(Rgba p) { return p.a >= 64 && p.b >= 160 && p.b > p.r + 60; }

int arcPixels(int frame) {
    int n = 0;
    for (int y = 0; y < 32; ++y)
        for (int x = 0; x < 32; ++x) n += isArcBlue(knobPixel(frame, x, y));
    return n;
}

TEST(ArtworkKnob, ArcStartsEmptyAndGrowsFromLowerLeft) {
    ASSERT_FALSE(shipped(131).pixels.empty());
    EXPECT_EQ(arcPixels(0), 0);
    for (int k = 1; k < 120; ++k) {
        // Equality is allowed because a step this small need not turn another whole pixel blue.
        EXPECT_GE(arcPixels(k), arcPixels(k - 1)) << "frame " << k;
        for (int y = 0; y < 32; ++y)
            for (int x = 0; x < 32; ++x)
                if (isArcBlue(knobPixel(k, x, y))) {
                    // Both ends have 8 degrees of tolerance for the width of a pixel: the arc
                    // starts at -142, and in frame 60 it may reach about 9.2.
                    EXPECT_GE(angleOf(x, y), -150.0) << "frame " << k;
                    EXPECT_LE(angleOf(x, y), pointerAngle(k) + 8) << "frame " << k;
                }
    }
    EXPECT_GT(arcPixels(60), arcPixels(1) + 20);
    EXPECT_GT(arcPixels(119), arcPixels(60) + 20);
}

// The darkest opaque pixels on the knob's face lie along the pointer, at -142 + 284 k / 119 degrees.
TEST(ArtworkKnob, PointerTurnsClockwiseFromLowerLeftToLowerRight) {
    ASSERT_FALSE(shipped(131).pixels.empty());
    for (int k = 0; k < 120; ++k) {
        double sx = 0, sy = 0;
        for (int y = 0; y < 32; ++y)
            for (int x = 0; x < 32; ++x) {
                const Rgba p = knobPixel(k, x, y);
                const double r = radiusOf(x, y);
                // The ring leaves out the centre, where one pixel spans a wide range of angles,
                // and everything beyond the knob's face.
                if (p.a == 255 && r > 2 && r < 7.5 && p.r + p.g + p.b < 3 * 30) {
                    // Adding unit vectors averages the directions without trouble at the 180
                    // degree jump, and dark pixels spread evenly around the face would cancel out.
                    sx += std::sin(angleOf(x, y) * std::numbers::pi / 180);
                    sy += std::cos(angleOf(x, y) * std::numbers::pi / 180);
                }
            }
        // Each pixel adds a length of one, so more than 3 takes at least four dark pixels that
        // largely agree in direction.
        ASSERT_GT(std::hypot(sx, sy), 3.0) << "no pointer in frame " << k;
        EXPECT_NEAR(std::atan2(sx, sy) * 180 / std::numbers::pi, pointerAngle(k), 6.0) << "frame " << k;
    }
}

TEST(ArtworkKnob, SevenTickDotsAndTransparencyOutside) {
    ASSERT_FALSE(shipped(131).pixels.empty());
    for (int k : {0, 59, 119}) {
        SCOPED_TRACE(k);
        // The dots divide the pointer's 284 degrees into six steps of about 47.3.
        for (double dot : {-142.0, -94.7, -47.3, 0.0, 47.3, 94.7, 142.0}) {
            const double rad = dot * std::numbers::pi / 180;
            // Picks the pixel that contains the point 13.6 from the centre; the dot at 0 degrees
            // gives (16, 2).
            const int x = static_cast<int>(std::floor(16 + 13.6 * std::sin(rad)));
            const int y = static_cast<int>(std::floor(16 - 13.6 * std::cos(rad)));
            EXPECT_GT(knobPixel(k, x, y).a, 100) << "no dot at " << dot;
        }
        for (int y = 0; y < 32; ++y)
            for (int x = 0; x < 32; ++x) {
                // Besides the corners, this takes in the gap at the bottom, beyond radius 13 and
                // more than 160 degrees from the top, which the outermost dots at 142 do not
                // reach.
                const bool outside = radiusOf(x, y) > 15.5 || (radiusOf(x, y) > 13 && std::abs(angleOf(x, y)) > 160);
                // Rows 29 to 31 of a knob placed at row 44 land on rows 73 to 75, where they would
                // cover the captions.
                if (outside || y >= 29) {
                    EXPECT_EQ(knobPixel(k, x, y).a, 0) << x << "," << y;
                }
            }
        // The body is dark grey and opaque, the ring just outside it translucent.
        const Rgba body = knobPixel(k, 10, 16);
        // The pixel lies at about -95 degrees, away from the pointer in all three frames, which
        // stands near -142, -1 and 142.
        EXPECT_EQ(body.a, 255);
        EXPECT_LT(body.r, 120);
        // Straight below the centre the blue arc never passes, so the ring shows alone in every
        // frame.
        const int ringAlpha = knobPixel(k, 16, 27).a;
        EXPECT_GT(ringAlpha, 0);
        EXPECT_LT(ringAlpha, 255);
    }
}

TEST(ArtworkSwitch, LitHalfIsBlueUnlitIsGreyEdgesSoft) {
    const PngImage& lamp = shipped(129);
    ASSERT_FALSE(lamp.pixels.empty());
    // The middles of the two halves: row 19 is row 6 of the half that starts at row 13.
    const Rgba off = lamp.at(6, 6), on = lamp.at(6, 19);
    EXPECT_EQ(off.a, 255);
    EXPECT_LE(std::abs(off.b - off.r), 16) << "unlit lamp is not grey";
    EXPECT_LT(off.r, 140);
    EXPECT_GT(on.b, 200);
    EXPECT_GT(on.b, on.r + 60) << "lit lamp is not blue";
    for (int half : {0, 13}) {
        SCOPED_TRACE(half);
        int soft = 0;
        for (int y = 0; y < 13; ++y)
            for (int x = 0; x < 13; ++x) soft += lamp.at(x, half + y).a > 0 && lamp.at(x, half + y).a < 255;
        // Partly transparent pixels show a smoothed round edge; a hard cut-out would have none.
        EXPECT_GT(soft, 8);
        EXPECT_EQ(lamp.at(0, half).a, 0);
        EXPECT_EQ(lamp.at(12, half + 12).a, 0);
        // The black rim between glass and edge.
        const Rgba rim = lamp.at(6, half + 1);
        EXPECT_LT(rim.r + rim.g + rim.b, 60);
        EXPECT_GT(rim.a, 200);
    }
}

#ifdef VORPELIX_ARTWORK_TOOL
// A generator changed without the images redrawn (cmake --build BUILD --target artwork) fails here.
TEST(ArtworkGenerator, RedrawsExactlyTheShippedImages) {
    // mkdtemp writes the final name over the X characters, so this must be a writable array.
    char pattern[] = "/tmp/vorpelix-artwork-XXXXXX";
    ASSERT_NE(mkdtemp(pattern), nullptr);
    const std::string dir = pattern;
    // The quotes keep each path a single argument when it contains spaces.
    ASSERT_EQ(std::system((std::string("'") + VORPELIX_ARTWORK_TOOL + "' '" + dir + "'").c_str()), 0);
    for (int id = 128; id <= 131; ++id) {
        SCOPED_TRACE(id);
        const PngImage drawn = readPng(dir + "/" + kNames[id - 128]);
        ASSERT_TRUE(drawn.loaded) << drawn.error;
        EXPECT_EQ(drawn.width, shipped(id).width);
        EXPECT_EQ(drawn.height, shipped(id).height);
        EXPECT_EQ(drawn.colourType, shipped(id).colourType);
        // Decoded pixels are compared, not file bytes, so a different compression of the same
        // picture still passes.
        EXPECT_TRUE(drawn.pixels == shipped(id).pixels) << "resources/" << kNames[id - 128] << " is out of date";
    }
    std::filesystem::remove_all(dir);
}
#endif

}  // namespace
}  // namespace vorpelix::test
