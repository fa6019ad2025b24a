// Glyph tables of the editor's lettering and the fitting of a caption into its columns.
#include "PixelFont.h"

#include <cstdio>
#include <cstdlib>

namespace vorpelix::artwork {

namespace {

// Turns a short text into horizontal runs of painted pixels that exactly fill a given range of
// columns. The two fonts are tables of character pictures, built on first use and kept until the
// program ends. layoutFitted() first measures the text, then walks it again to emit the runs and
// spread the left-over columns over the gaps. A missing character or a text that cannot fit ends
// the program with exit status 2 and a message, so callers get no error value to check.
[[noreturn]] void fail(const char* what, std::string_view text) {
    std::fprintf(stderr, "artwork: %s: \"%.*s\"\n", what, static_cast<int>(text.size()), text.data());
    std::exit(2);
}

}  // namespace

// Searches the table in order and returns a reference into it, valid as long as the font is.
// Characters must match exactly, so lower-case letters are not found. No return is needed after
// the loop because fail() does not come back.
const Glyph& PixelFont::glyph(char ch) const {
    for (const Glyph& g : glyphs)
        if (g.ch == ch) return g;
    fail("no glyph for", std::string_view(&ch, 1));
}

// Rows may differ in number between glyphs: the hyphen stops at its third row, and the underscore
// reaches an eighth row, two below the capitals. Within one glyph all rows need the same length,
// since the width is read from the first. A new caption letter must be added here before it is
// used.
const PixelFont& captionFont() {
    static const PixelFont font{
        {
            {'A', {"###", "#.#", "###", "#.#", "#.#", "#.#"}},
            {'B', {"##.", "#.#", "###", "#.#", "#.#", "##."}},
            {'C', {"###", "#..", "#..", "#..", "#..", "###"}},
            {'D', {"##.", "#.#", "#.#", "#.#", "#.#", "##."}},
            {'E', {"###", "#..", "##.", "#..", "#..", "###"}},
            {'G', {"###", "#..", "#..", "#.#", "#.#", "###"}},
            {'H', {"#.#", "#.#", "###", "#.#", "#.#", "#.#"}},
            {'I', {"#", "#", "#", "#", "#", "#"}},
            {'L', {"#..", "#..", "#..", "#..", "#..", "###"}},
            {'N', {"#..#", "##.#", "#.##", "#..#", "#..#", "#..#"}},
            {'O', {"###", "#.#", "#.#", "#.#", "#.#", "###"}},
            {'P', {"###", "#.#", "###", "#..", "#..", "#.."}},
            {'R', {"###", "#.#", "###", "##.", "#.#", "#.#"}},
            {'S', {"###", "#..", "###", "..#", "..#", "###"}},
            {'T', {"###", ".#.", ".#.", ".#.", ".#.", ".#."}},
            {'U', {"#.#", "#.#", "#.#", "#.#", "#.#", "###"}},
            {'Y', {"#.#", "#.#", "###", ".#.", ".#.", ".#."}},
            {'-', {"...", "...", "###"}},
            {'_', {"...", "...", "...", "...", "...", "...", "...", "###"}},
        },
        2};
    return font;
}

// Holds just the letters of the one title. All are 12 columns wide except the 2-column I, and all
// have ten rows.
const PixelFont& titleFont() {
    static const PixelFont font{
        {
            {'V', {"##........##", "##........##", "##........##", "##........##", ".##......##.",
                   ".##......##.", "..##....##..", "..##....##..", "...##..##...", "....####...."}},
            {'O', {".##########.", "############", "##........##", "##........##", "##........##",
                   "##........##", "##........##", "##........##", "############", ".##########."}},
            {'R', {"###########.", "############", "##........##", "##........##", "############",
                   "###########.", "##.....###..", "##......###.", "##.......###", "##........##"}},
            {'P', {"###########.", "############", "##........##", "##........##", "############",
                   "###########.", "##..........", "##..........", "##..........", "##.........."}},
            {'E', {"############", "############", "##..........", "##..........", "#########...",
                   "#########...", "##..........", "##..........", "############", "############"}},
            {'L', {"##..........", "##..........", "##..........", "##..........", "##..........",
                   "##..........", "##..........", "##..........", "############", "############"}},
            {'I', {"##", "##", "##", "##", "##", "##", "##", "##", "##", "##"}},
            {'X', {"##........##", ".##......##.", "..##....##..", "...##..##...", "....####....",
                   "....####....", "...##..##...", "..##....##..", ".##......##.", "##........##"}},
        },
        6};
    return font;
}

std::vector<PixelRun> layoutFitted(const PixelFont& font, std::string_view text, int left, int right, int top) {
    // Has to come first, as the gap count below would be -1 for an empty text.
    if (text.empty()) fail("empty caption", text);
    int inked = 0;
    // A space counts with the font's space width. Looking up each character here also means an
    // unknown one stops the program before any run is made.
    for (char ch : text) inked += ch == ' ' ? font.spaceWidth : font.glyph(ch).width();
    const int gaps = static_cast<int>(text.size()) - 1;
    // For "BITS" in columns 97 to 110, the glyphs take 3 + 1 + 3 + 3 = 10 of 14 columns, leaving 4
    // for three gaps. The rounding below splits them as 1, 2, 1, so the letters start at 97, 101,
    // 104 and 108 and the S ends at 110. The shares always add up to the full spare.
    const int spare = right - left + 1 - inked;
    // Each gap needs at least one column, or letters would touch. A single character has no gap to
    // stretch, so it must fill its columns exactly.
    if (spare < gaps || (gaps == 0 && spare != 0)) fail("caption does not fit its columns", text);

    std::vector<PixelRun> runs;
    int x = left;
    for (int i = 0; i <= gaps; ++i) {
        const char ch = text[static_cast<std::size_t>(i)];
        if (ch == ' ') {
            // Paints nothing, but the gaps before and after the space are still added, so words
            // stand further apart than the space width alone.
            x += font.spaceWidth;
        } else {
            const Glyph& g = font.glyph(ch);
            for (std::size_t row = 0; row < g.rows.size(); ++row) {
                const std::string_view r = g.rows[row];
                // Has no step of its own: the body moves past one empty pixel or one whole run.
                for (std::size_t c = 0; c < r.size();) {
                    if (r[c] != '#') { ++c; continue; }
                    std::size_t end = c;
                    while (end < r.size() && r[end] == '#') ++end;
                    // Stored in image coordinates. A row "#.#" at x = 97 gives two runs of length
                    // 1, at 97 and 99.
                    runs.push_back({x + static_cast<int>(c), top + static_cast<int>(row), static_cast<int>(end - c)});
                    c = end;
                }
            }
            x += g.width();
        }
        // Gap i gets its share of the spare columns, rounded so the wider gaps fall evenly.
        if (i < gaps) x += (2 * spare * (i + 1) + gaps) / (2 * gaps) - (2 * spare * i + gaps) / (2 * gaps);
    }
    return runs;
}

}  // namespace vorpelix::artwork
