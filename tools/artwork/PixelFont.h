// The editor's blocky bitmap lettering: a glyph table and captions fitted between two columns.
#pragma once

#include <string_view>
#include <vector>

namespace vorpelix::artwork {

// One glyph: rows of '#' (painted) and '.' (empty), all of one width; row 0 is the cap line.
struct Glyph {
    char ch;
    std::vector<std::string_view> rows;
    int width() const { return rows.empty() ? 0 : static_cast<int>(rows.front().size()); }
};

struct PixelFont {
    std::vector<Glyph> glyphs;
    int spaceWidth;
    const Glyph& glyph(char ch) const;  // aborts on a character the table lacks
};

// The 6-pixel small capitals of the captions and the 10-pixel capitals of the product name.
const PixelFont& captionFont();
const PixelFont& titleFont();

struct PixelRun {
    int x, y, length;  // a horizontal run of painted pixels
};

// Lays out text so that its first painted column is `left` and its last is `right`, spreading the
// spare columns over the gaps between characters; `top` is the cap line. Aborts if it cannot fit.
std::vector<PixelRun> layoutFitted(const PixelFont& font, std::string_view text, int left, int right, int top);

}  // namespace vorpelix::artwork
