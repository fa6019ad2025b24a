// Reads a PNG file as opaque 0x00RRGGBB pixels, through libpng.
#pragma once

#include <gtest/gtest.h>
#include <png.h>
#include <unistd.h>

#include <cstdio>
#include <string>

#include "XSession.h"

namespace vorpelix::test {

// A PNG file name of this test process's own (test runs of several builds may share the folder),
// removed when the object goes.
class TempPng {
public:
    explicit TempPng(const std::string& stem)
        : name(testing::TempDir() + stem + "-" + std::to_string(getpid()) + ".png") {
        std::remove(name.c_str());
    }
    ~TempPng() { std::remove(name.c_str()); }
    TempPng(const TempPng&) = delete;
    TempPng& operator=(const TempPng&) = delete;
    const std::string& path() const { return name; }

private:
    std::string name;
};

// An empty picture when the file cannot be read.
inline Picture readPng(const std::string& path) {
    png_image image{};
    image.version = PNG_IMAGE_VERSION;
    Picture p;
    if (!png_image_begin_read_from_file(&image, path.c_str()))
        return p;
    image.format = PNG_FORMAT_RGB;
    std::vector<png_byte> rgb(PNG_IMAGE_SIZE(image));
    if (!png_image_finish_read(&image, nullptr, rgb.data(), 0, nullptr))
        return p;
    p.width = static_cast<int>(image.width);
    p.height = static_cast<int>(image.height);
    p.pixels.resize(static_cast<std::size_t>(p.width) * static_cast<std::size_t>(p.height));
    for (std::size_t i = 0; i < p.pixels.size(); ++i)
        p.pixels[i] = static_cast<std::uint32_t>(rgb[i * 3] << 16 | rgb[i * 3 + 1] << 8 | rgb[i * 3 + 2]);
    return p;
}

}  // namespace vorpelix::test
