// Coordinates and colours of the toolkit: double-precision rectangles and points, 8-bit colours.
#pragma once

#include <algorithm>
#include <cstdint>

namespace VSTGUI {

using CCoord = double;

struct CPoint {
    CCoord x = 0;
    CCoord y = 0;
    constexpr CPoint() = default;
    constexpr CPoint(CCoord px, CCoord py) : x(px), y(py) {}
    constexpr bool operator==(const CPoint&) const = default;
};

// Edges, not origin and size: left and top inclusive, right and bottom exclusive.
struct CRect {
    CCoord left = 0;
    CCoord top = 0;
    CCoord right = 0;
    CCoord bottom = 0;
    constexpr CRect() = default;
    constexpr CRect(CCoord l, CCoord t, CCoord r, CCoord b) : left(l), top(t), right(r), bottom(b) {}
    // Origin and size; a negative size extends the other way.
    constexpr CRect(const CPoint& origin, const CPoint& size)
        : left(std::min(origin.x, origin.x + size.x)),
          top(std::min(origin.y, origin.y + size.y)),
          right(std::max(origin.x, origin.x + size.x)),
          bottom(std::max(origin.y, origin.y + size.y)) {}
    constexpr CCoord getWidth() const { return right - left; }
    constexpr CCoord getHeight() const { return bottom - top; }
    constexpr bool isEmpty() const { return right <= left || bottom <= top; }
    constexpr bool pointInside(const CPoint& p) const {
        return p.x >= left && p.x < right && p.y >= top && p.y < bottom;
    }
    constexpr bool operator==(const CRect&) const = default;
};

struct CColor {
    std::uint8_t red = 0;
    std::uint8_t green = 0;
    std::uint8_t blue = 0;
    std::uint8_t alpha = 255;
    constexpr bool operator==(const CColor&) const = default;
};

constexpr CColor kBlackCColor{0, 0, 0, 255};
constexpr CColor kWhiteCColor{255, 255, 255, 255};

}  // namespace VSTGUI
