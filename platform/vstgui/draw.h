// The toolkit's own drawing into a Pixmap: the same pixels on every platform.
#pragma once

#include "backend.h"

namespace VSTGUI::draw {

// Whole pixels covered by a rectangle, clipped to the pixmap.
struct PixelRect {
    int left = 0;
    int top = 0;
    int right = 0;
    int bottom = 0;
    bool empty() const { return right <= left || bottom <= top; }
};
PixelRect pixelsOf(const CRect& rect, const platform::Pixmap& target);

// Premultiplied "source over": each channel s + d * (255 - source alpha) / 255, rounded.
std::uint32_t over(std::uint32_t source, std::uint32_t destination);

// Composites `source` over `target` inside `rect` (clipped to `clip`): target pixel (x, y) takes
// source pixel (x - rect.left + offset.x, y - rect.top + offset.y); outside the source nothing.
void bitmap(platform::Pixmap& target, const CRect& rect, const CRect& clip, const platform::Pixmap& source,
            const CPoint& offset);

void fill(platform::Pixmap& target, const CRect& rect, const CRect& clip, CColor color);
// A line of `width` pixels along the inside of the rectangle's edges.
void frame(platform::Pixmap& target, const CRect& rect, const CRect& clip, CColor color, int width);

CRect intersection(const CRect& a, const CRect& b);

}  // namespace VSTGUI::draw
