// Decoding of the test images through libpng's reader, keeping the stored format for inspection.
#include "PngImage.h"

#include <png.h>

#include <cstdio>
#include <memory>

namespace vorpelix::test {

namespace {

// Reads a PNG in two stages: the header fields for any format, then the pixel rows only if they
// are stored as non-interlaced 8-bit RGBA. readPng opens the file, owns the handle and turns the
// outcome into loaded or error. A file in another format still counts as loaded, with its pixels
// left empty, so a caller checks both before using at().
bool decode(FILE* file, PngImage& image) {
    png_structp png = png_create_read_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    if (!png) return false;
    png_infop info = png_create_info_struct(png);
    // libpng reports an error by jumping back to here, so this one branch frees both structs for a
    // failure in the calls below.
    if (!info || setjmp(png_jmpbuf(png))) {
        png_destroy_read_struct(&png, &info, nullptr);
        return false;
    }
    png_init_io(png, file);
    png_read_info(png, info);
    image.width = static_cast<int>(png_get_image_width(png, info));
    image.height = static_cast<int>(png_get_image_height(png, info));
    image.bitDepth = png_get_bit_depth(png, info);
    image.colourType = png_get_color_type(png, info);
    image.interlace = png_get_interlace_type(png, info);
    // No conversion is requested from libpng, so only this format gives the four bytes per pixel
    // that at() counts on.
    if (image.bitDepth == 8 && image.colourType == PNG_COLOR_TYPE_RGBA && image.interlace == PNG_INTERLACE_NONE) {
        const std::size_t rowBytes = static_cast<std::size_t>(image.width) * 4;
        image.pixels.resize(rowBytes * static_cast<std::size_t>(image.height));
        for (int y = 0; y < image.height; ++y) png_read_row(png, image.pixels.data() + rowBytes * static_cast<std::size_t>(y), nullptr);
        png_read_end(png, nullptr);
    }
    png_destroy_read_struct(&png, &info, nullptr);
    return true;
}

}  // namespace

PngImage readPng(const std::string& path) {
    PngImage image;
    std::unique_ptr<FILE, int (*)(FILE*)> file(std::fopen(path.c_str(), "rb"), &std::fclose);
    if (!file) image.error = "cannot open " + path;
    else if (!decode(file.get(), image)) image.error = "cannot decode " + path;
    else image.loaded = true;
    return image;
}

}  // namespace vorpelix::test
