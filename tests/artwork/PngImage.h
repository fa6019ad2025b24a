// A PNG file decoded with libpng, with the header fields it was stored with.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace vorpelix::test {

struct Rgba {
    int r, g, b, a;
    bool operator==(const Rgba&) const = default;
};

struct PngImage {
    bool loaded = false;
    std::string error;
    int width = 0, height = 0;
    int bitDepth = 0, colourType = -1, interlace = -1;
    std::vector<std::uint8_t> pixels;  // 8-bit R, G, B, A rows; empty unless the file is 8-bit RGBA

    Rgba at(int x, int y) const {
        const std::uint8_t* p = &pixels[(static_cast<std::size_t>(y) * static_cast<std::size_t>(width) + static_cast<std::size_t>(x)) * 4];
        return {p[0], p[1], p[2], p[3]};
    }
};

PngImage readPng(const std::string& path);

}  // namespace vorpelix::test
