// Compositing and filling in the toolkit's pixel format.
#include "draw.h"

#include <cmath>

namespace VSTGUI::draw {

namespace {

// Turns fractional rectangles into pixel ranges and blends premultiplied 32-bit pixels into them.
// Images and fills take the same path: the rectangle is intersected with the clip, its edges are
// rounded and limited to the pixmap, and each remaining pixel goes through the same blend.
// Rounding edges rather than sizes lets rectangles that share an edge meet without gap or overlap:
// 2.5 becomes 3 for both. The limits are applied before the conversion to int, and a NaN edge
// becomes 0.
int edge(CCoord c, int limit) {
    const double r = std::floor(c + 0.5);
    if (!(r > 0))
        return 0;
    return r > limit ? limit : static_cast<int>(r);
}

std::uint32_t premultiplied(CColor c) {
    // Adding 127 before the division rounds to nearest: 200 at alpha 128 gives 25727 / 255 = 100.
    auto scale = [&](std::uint8_t v) { return static_cast<std::uint32_t>((v * c.alpha + 127) / 255); };
    return static_cast<std::uint32_t>(c.alpha) << 24 | scale(c.red) << 16 | scale(c.green) << 8 | scale(c.blue);
}

}  // namespace

CRect intersection(const CRect& a, const CRect& b) {
    CRect r(std::max(a.left, b.left), std::max(a.top, b.top), std::min(a.right, b.right),
            std::min(a.bottom, b.bottom));
    // Rectangles that only touch count as empty, and every empty result becomes the same all-zero
    // rectangle.
    if (r.isEmpty())
        return CRect();
    return r;
}

PixelRect pixelsOf(const CRect& rect, const platform::Pixmap& target) {
    return {edge(rect.left, target.width), edge(rect.top, target.height), edge(rect.right, target.width),
            edge(rect.bottom, target.height)};
}

std::uint32_t over(std::uint32_t s, std::uint32_t d) {
    const std::uint32_t keep = 255u - (s >> 24);
    std::uint32_t out = 0;
    for (int shift = 0; shift < 32; shift += 8) {
        const std::uint32_t sc = (s >> shift) & 0xffu;
        const std::uint32_t dc = (d >> shift) & 0xffu;
        // Half-transparent red over white: 128 + (255 * 127 + 127) / 255 = 128 + 127 = 255. The
        // cap below stops a source whose colour exceeds its alpha from carrying into the next
        // channel.
        std::uint32_t v = sc + (dc * keep + 127u) / 255u;
        out |= (v > 255u ? 255u : v) << shift;
    }
    return out;
}

void bitmap(platform::Pixmap& target, const CRect& rect, const CRect& clip, const platform::Pixmap& source,
            const CPoint& offset) {
    const PixelRect area = pixelsOf(intersection(rect, clip), target);
    auto whole = [](CCoord c) { return static_cast<int>(std::floor(c + 0.5)); };
    // Offset and origin are rounded separately, so the image moves by whole pixels and is never
    // resampled. With offset.y 64 and rect.top 10, dy is 54 and target row 10 reads source row 64.
    const int dx = whole(offset.x) - whole(rect.left);
    const int dy = whole(offset.y) - whole(rect.top);
    for (int y = area.top; y < area.bottom; ++y) {
        const int sy = y + dy;
        if (sy < 0 || sy >= source.height)
            continue;
        std::uint32_t* out = target.row(y);
        const std::uint32_t* in = source.row(sy);
        for (int x = area.left; x < area.right; ++x) {
            const int sx = x + dx;
            if (sx >= 0 && sx < source.width)
                out[x] = over(in[sx], out[x]);
        }
    }
}

void fill(platform::Pixmap& target, const CRect& rect, const CRect& clip, CColor color) {
    const PixelRect area = pixelsOf(intersection(rect, clip), target);
    const std::uint32_t pixel = premultiplied(color);
    for (int y = area.top; y < area.bottom; ++y) {
        std::uint32_t* out = target.row(y);
        for (int x = area.left; x < area.right; ++x)
            out[x] = over(pixel, out[x]);
    }
}

void frame(platform::Pixmap& target, const CRect& rect, const CRect& clip, CColor color, int width) {
    const CCoord w = width;
    fill(target, CRect(rect.left, rect.top, rect.right, rect.top + w), clip, color);
    fill(target, CRect(rect.left, rect.bottom - w, rect.right, rect.bottom), clip, color);
    // The sides start below the top strip and stop above the bottom one, so a translucent colour
    // is not blended twice in the corners. For a 10 by 10 rectangle and width 1 they cover rows 1
    // to 8.
    fill(target, CRect(rect.left, rect.top + w, rect.left + w, rect.bottom - w), clip, color);
    fill(target, CRect(rect.right - w, rect.top + w, rect.right, rect.bottom - w), clip, color);
}

}  // namespace VSTGUI::draw
