// Drawing of the editor's face, its switch lamp and its knob film strip.
#include "Images.h"

#include <cmath>
#include <numbers>

#include "PixelFont.h"

namespace vorpelix::artwork {

namespace {

// Draws each editor image with cairo into a new ARGB32 surface that is handed to the caller. The
// small helpers build paths, gradients and colours; the larger ones stack them from back to front,
// so the order of the calls decides what stays visible. Lettering arrives as pixel runs from the
// font code and is filled as one-pixel-high rectangles. The draw functions share no state apart
// from the cairo context passed to them, whose current path is used up by each fill or stroke.
struct Rgb {
    int r, g, b;
};

constexpr Rgb kPanel{22, 23, 26};
constexpr Rgb kCaption{118, 134, 158};
constexpr Rgb kTitle{70, 84, 108};
constexpr Rgb kTitleShadow{4, 4, 6};
constexpr Rgb kLogo{136, 138, 144};
constexpr Rgb kArcBlue{110, 205, 255};

// Channels run from 0 to 255 and are scaled to cairo's 0 to 1. The colour is given without alpha
// multiplied in; cairo does that itself.
void setColour(cairo_t* cr, Rgb c, double alpha = 1.0) {
    cairo_set_source_rgba(cr, c.r / 255.0, c.g / 255.0, c.b / 255.0, alpha);
}

void addStop(cairo_pattern_t* p, double offset, Rgb c, double alpha = 1.0) {
    cairo_pattern_add_color_stop_rgba(p, offset, c.r / 255.0, c.g / 255.0, c.b / 255.0, alpha);
}

// Takes over the pattern: cairo holds its own reference while the pattern is the source, and the
// caller's is released here. The pattern must not be used afterwards. The fill also clears the
// path.
void fillWith(cairo_t* cr, cairo_pattern_t* pattern) {
    cairo_set_source(cr, pattern);
    cairo_fill(cr);
    cairo_pattern_destroy(pattern);
}

// The positions are image coordinates, not relative to the shape being filled. The result belongs
// to the caller and is meant to be passed to fillWith().
cairo_pattern_t* vertical(double top, double bottom, Rgb from, Rgb to) {
    cairo_pattern_t* p = cairo_pattern_create_linear(0, top, 0, bottom);
    addStop(p, 0, from);
    addStop(p, 1, to);
    return p;
}

// Adds the path only; the caller fills or strokes it. The corners run clockwise from the top
// right, and cairo joins each arc to the one before with a straight side. Without the new sub-path
// a line would be drawn in from an earlier current point. The radius may be at most half the
// shorter side.
void roundedRect(cairo_t* cr, double x, double y, double w, double h, double r) {
    const double half = std::numbers::pi / 2;
    cairo_new_sub_path(cr);
    cairo_arc(cr, x + w - r, y + r, r, -half, 0);
    cairo_arc(cr, x + w - r, y + h - r, r, 0, half);
    cairo_arc(cr, x + r, y + h - r, r, half, 2 * half);
    cairo_arc(cr, x + r, y + r, r, 2 * half, 3 * half);
    cairo_close_path(cr);
}

// Collects all runs into one path and fills once. Whole-number coordinates keep the edges sharp,
// with no antialiasing. The offset lets the same layout be painted twice, as for the title's
// shadow.
void paintRuns(cairo_t* cr, const std::vector<PixelRun>& runs, int dx, int dy, Rgb colour) {
    for (const PixelRun& run : runs) cairo_rectangle(cr, run.x + dx, run.y + dy, run.length, 1);
    setColour(cr, colour);
    cairo_fill(cr);
}

// A knob or lamp angle in degrees from straight up, clockwise positive, as cairo's radians.
double cairoAngle(double degreesFromUp) { return (degreesFromUp - 90.0) * std::numbers::pi / 180.0; }

// A new image surface starts fully transparent, which the switch, the knobs and the blank image
// rely on.
cairo_surface_t* newSurface(int width, int height) {
    return cairo_image_surface_create(CAIRO_FORMAT_ARGB32, width, height);
}

// The bevelled frame: a raised outer lip, a flat face and a sunken inner slope around the panel.
void drawFrame(cairo_t* cr, int width, int height) {
    // Covers the whole surface first, so the corners outside the rounded outline are opaque black
    // and not transparent.
    cairo_set_source_rgb(cr, 0, 0, 0);
    cairo_paint(cr);
    roundedRect(cr, 0, 0, width, height, 10);
    fillWith(cr, vertical(0, height, {236, 237, 240}, {104, 106, 112}));
    // An inset of 1.5 with the radius reduced from 10 to 8.5 keeps the corner arcs concentric, so
    // the lip has an even width all round.
    roundedRect(cr, 1.5, 1.5, width - 3, height - 3, 8.5);
    fillWith(cr, vertical(0, height, {200, 202, 206}, {158, 160, 166}));
    roundedRect(cr, 6, 6, width - 12, height - 12, 5);
    // Runs from dark to light, opposite to the two gradients outside it, which makes this slope
    // look sunken where those look raised.
    fillWith(cr, vertical(6, height - 6, {96, 98, 104}, {220, 222, 226}));
    roundedRect(cr, 8, 8, width - 16, height - 16, 3);
    setColour(cr, kPanel);
    cairo_fill(cr);
}

// Both columns are inclusive and `top` is the first row of the capitals; the text must fit exactly
// between them, or layoutFitted() ends the program.
struct Caption {
    const char* text;
    int left, right, top;
};

// Beside the three switches, then under the five knobs.
constexpr Caption kCaptions[] = {
    {"CONSTANT BIT-TOGGLE", 40, 119, 18}, {"GATE SILENCE", 208, 253, 18}, {"INTERPOLATED", 40, 90, 34},
    {"SR", 40, 47, 73},   {"BITS", 97, 110, 73}, {"INPUT", 151, 170, 73},
    {"OUTPUT", 205, 231, 73}, {"DRY_THRU", 257, 295, 73},
};

// Our mark: a staircase wave over the smooth one in a rounded frame, what the effect makes of a wave.
void drawLogo(cairo_t* cr) {
    constexpr double left = 269, top = 9, width = 39, height = 26;
    // A stroke lies half on each side of its path, so insetting a 2-pixel line by 1 makes the
    // outer edge meet the given 39 x 26 box.
    roundedRect(cr, left + 1, top + 1, width - 2, height - 2, 5);
    cairo_set_line_width(cr, 2);
    setColour(cr, kLogo);
    cairo_stroke(cr);

    constexpr int steps = 9, stepWidth = 3, x0 = 275;
    constexpr double midY = 22, swing = 6;
    const double tau = 2 * std::numbers::pi;
    setColour(cr, kLogo, 0.4);
    cairo_set_line_width(cr, 1);
    // 55 points at half-pixel distances cover one full period across 27 pixels. The sine is
    // subtracted because y grows downwards. The stroke before left no current point, so the first
    // line_to only sets the start.
    for (int i = 0; i <= 54; ++i)
        cairo_line_to(cr, x0 + steps * stepWidth * i / 54.0, midY - swing * std::sin(i / 54.0 * tau));
    cairo_stroke(cr);

    // Samples the wave at the middle of each step and rounds to a whole row, which keeps the
    // 2-pixel line crisp. Step 0 is at 20 degrees: 22 - 6 * 0.342 = 19.95, so row 20; step 2 at
    // 100 degrees gives 16.
    auto level = [&](int i) { return std::round(midY - swing * std::sin((i + 0.5) / steps * tau)); };
    cairo_move_to(cr, x0, level(0));
    for (int i = 0; i < steps; ++i) {
        cairo_line_to(cr, x0 + (i + 1) * stepWidth, level(i));
        // The upright to the next level; the last step has none.
        if (i + 1 < steps) cairo_line_to(cr, x0 + (i + 1) * stepWidth, level(i + 1));
    }
    cairo_set_line_width(cr, 2);
    cairo_set_line_join(cr, CAIRO_LINE_JOIN_MITER);
    cairo_set_line_cap(cr, CAIRO_LINE_CAP_SQUARE);
    setColour(cr, kLogo);
    cairo_stroke(cr);
}

// A soft dark halo, then the lamp's black rim and its glass in the given gradient.
void drawLamp(cairo_t* cr, double cx, double cy, Rgb centre, Rgb middle, Rgb edge, Rgb halo, double haloAlpha) {
    // The halo begins inside the black rim, which is painted over it, and fades out at 6.5, the
    // half width of a 13-pixel switch frame.
    cairo_pattern_t* glow = cairo_pattern_create_radial(cx, cy, 4.5, cx, cy, 6.5);
    addStop(glow, 0, halo, haloAlpha);
    addStop(glow, 1, halo, 0);
    cairo_arc(cr, cx, cy, 6.5, 0, 2 * std::numbers::pi);
    fillWith(cr, glow);

    cairo_arc(cr, cx, cy, 5.3, 0, 2 * std::numbers::pi);
    cairo_set_source_rgb(cr, 0, 0, 0);
    cairo_fill(cr);

    // The inner circle is moved up and left of the centre, so the glass appears lit from that
    // side.
    cairo_pattern_t* glass = cairo_pattern_create_radial(cx - 1.2, cy - 1.4, 0.3, cx, cy, 4.2);
    addStop(glass, 0, centre);
    addStop(glass, 0.55, middle);
    addStop(glass, 1, edge);
    cairo_arc(cr, cx, cy, 4.2, 0, 2 * std::numbers::pi);
    fillWith(cr, glass);
}

// One knob frame centred at (16, 16 + top), pointing `angle` degrees from straight up.
void drawKnob(cairo_t* cr, double top, double angle, bool withArc) {
    constexpr double kStart = -142.0;
    const double cx = 16, cy = 16 + top;
    const double tau = 2 * std::numbers::pi;

    // The shadow stays above row 29: the captions under the knobs show through the frame's last rows.
    cairo_pattern_t* shadow = cairo_pattern_create_radial(cx, cy + 0.3, 8.5, cx, cy + 0.3, 12.5);
    addStop(shadow, 0, {0, 0, 0}, 0.7);
    addStop(shadow, 0.5, {0, 0, 0}, 0.35);
    addStop(shadow, 1, {0, 0, 0}, 0);
    cairo_arc(cr, cx, cy + 0.3, 12.5, 0, tau);
    fillWith(cr, shadow);

    for (int i = 0; i < 7; ++i) {
        // Seven dots divide the 284-degree sweep into six parts of about 47.3 degrees, from -142
        // through 0 to 142.
        const double a = kStart + i * (2 * -kStart / 6);
        const double rad = a * std::numbers::pi / 180.0;
        // With angles counted clockwise from straight up, x takes the sine and y the negative
        // cosine. The middle dot, at 0 degrees, lies right above the centre.
        cairo_arc(cr, cx + 13.6 * std::sin(rad), cy - 13.6 * std::cos(rad), 1.05, 0, tau);
        setColour(cr, {150, 152, 158});
        cairo_fill(cr);
    }

    if (withArc) {
        cairo_new_path(cr);
        // cairo_arc() goes towards growing angles, which is clockwise on screen, so the arc fills
        // from the start to the pointer. The angle must not lie below the start, or cairo would
        // add a full turn to it. The flat cap ends the arc exactly at the value.
        cairo_arc(cr, cx, cy, 11, cairoAngle(kStart), cairoAngle(angle));
        cairo_set_line_width(cr, 2);
        cairo_set_line_cap(cr, CAIRO_LINE_CAP_BUTT);
        setColour(cr, kArcBlue);
        cairo_stroke(cr);
    }

    cairo_arc(cr, cx, cy, 9, 0, tau);
    setColour(cr, {26, 26, 28});
    cairo_fill(cr);
    cairo_arc(cr, cx, cy, 8, 0, tau);
    fillWith(cr, vertical(cy - 8, cy + 8, {100, 101, 107}, {44, 45, 49}));
    cairo_pattern_t* cap = cairo_pattern_create_radial(cx - 2, cy - 3, 0.5, cx, cy, 6.5);
    addStop(cap, 0, {112, 113, 119});
    addStop(cap, 1, {64, 65, 70});
    cairo_arc(cr, cx, cy, 6.5, 0, tau);
    fillWith(cr, cap);

    // The pointer is drawn last, over the body and cap, with the same sine and cosine rule as the
    // dots.
    const double rad = angle * std::numbers::pi / 180.0;
    cairo_move_to(cr, cx + 1.5 * std::sin(rad), cy - 1.5 * std::cos(rad));
    cairo_line_to(cr, cx + 7.2 * std::sin(rad), cy - 7.2 * std::cos(rad));
    cairo_set_line_width(cr, 2);
    cairo_set_line_cap(cr, CAIRO_LINE_CAP_ROUND);
    setColour(cr, {12, 12, 14});
    cairo_stroke(cr);
}

}  // namespace

cairo_surface_t* drawBackground() {
    constexpr int width = 320, height = 149;
    cairo_surface_t* surface = newSurface(width, height);
    cairo_t* cr = cairo_create(surface);
    drawFrame(cr, width, height);
    for (const Caption& c : kCaptions) paintRuns(cr, layoutFitted(captionFont(), c.text, c.left, c.right, c.top), 0, 0, kCaption);
    // Laid out once and painted twice: first the shadow, one pixel right and down, then the title
    // over it.
    const std::vector<PixelRun> title = layoutFitted(titleFont(), "VORPELIX", 82, 232, 122);
    paintRuns(cr, title, 1, 1, kTitleShadow);
    paintRuns(cr, title, 0, 0, kTitle);
    drawLogo(cr);
    // The context held its own reference to the surface, so the surface remains valid for the
    // caller.
    cairo_destroy(cr);
    return surface;
}

cairo_surface_t* drawSwitch() {
    cairo_surface_t* surface = newSurface(13, 26);
    cairo_t* cr = cairo_create(surface);
    // Each lamp is centred in its own 13-pixel cell, at 6.5 and 19.5, and its halo ends at the
    // cell's edge, so neither state colours the other.
    drawLamp(cr, 6.5, 6.5, {104, 106, 112}, {56, 57, 61}, {34, 34, 37}, {0, 0, 0}, 0.55);
    drawLamp(cr, 6.5, 19.5, {232, 246, 255}, {64, 168, 255}, {18, 92, 224}, {40, 150, 255}, 0.6);
    cairo_destroy(cr);
    return surface;
}

cairo_surface_t* drawBlank() { return newSurface(2, 2); }

cairo_surface_t* drawKnobStrip() {
    constexpr int frames = 120, size = 32;
    cairo_surface_t* surface = newSurface(size, size * frames);
    cairo_t* cr = cairo_create(surface);
    for (int k = 0; k < frames; ++k) {
        // A clip can only shrink the one before it. Without save and restore the second frame's
        // clip would meet the first one's and nothing more would be painted.
        cairo_save(cr);
        cairo_rectangle(cr, 0, k * size, size, size);
        cairo_clip(cr);
        // Dividing by 119 rather than 120 puts the first frame at -142 and the last at exactly 142
        // degrees, about 2.39 apart. Frame 60 points to about 1.2, so no frame is exactly upright.
        // Frame 0 has no arc because its start and end coincide.
        drawKnob(cr, k * size, -142.0 + 284.0 * k / (frames - 1), k > 0);
        cairo_restore(cr);
    }
    cairo_destroy(cr);
    return surface;
}

}  // namespace vorpelix::artwork
