// PNG output through libpng: cairo's own writer drops the alpha channel of opaque images.
#include "PngWriter.h"

#include <png.h>

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <vector>

namespace vorpelix::artwork {

namespace {

// Cairo keeps premultiplied native-endian 0xAARRGGBB words; PNG wants straight R, G, B, A bytes.
std::vector<unsigned char> straightRgba(cairo_surface_t* surface) {
    // Finishes any pending drawing, so the memory read below holds the final pixels.
    cairo_surface_flush(surface);
    const int width = cairo_image_surface_get_width(surface);
    const int height = cairo_image_surface_get_height(surface);
    // A row in cairo's memory may be longer than width * 4 bytes, so rows are found through the
    // stride, while the output is packed without padding.
    const int stride = cairo_image_surface_get_stride(surface);
    const unsigned char* data = cairo_image_surface_get_data(surface);
    std::vector<unsigned char> rgba(static_cast<std::size_t>(width) * static_cast<std::size_t>(height) * 4);
    unsigned char* out = rgba.data();
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x) {
            std::uint32_t word;
            // Copying the four bytes into a word reads the pixel in the machine's own byte order,
            // so the shifts below work on either kind.
            std::memcpy(&word, data + y * stride + x * 4, 4);
            const std::uint32_t a = word >> 24;
            const std::uint32_t c[3] = {(word >> 16) & 0xff, (word >> 8) & 0xff, word & 0xff};
            // Divides the alpha back out, rounding to nearest: 64 at alpha 128 gives (64 * 255 +
            // 64) / 128 = 128. Fully opaque pixels come out unchanged. Alpha 0 is handled apart to
            // avoid dividing by zero.
            for (std::uint32_t v : c) *out++ = static_cast<unsigned char>(a == 0 ? 0 : (v * 255 + a / 2) / a);
            *out++ = static_cast<unsigned char>(a);
        }
    }
    return rgba;
}

// Writes one 8-bit RGBA image to an open file and leaves closing it to the caller.
bool encode(FILE* file, int width, int height, const std::vector<unsigned char>& rgba) {
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    if (!png) return false;
    png_infop info = png_create_info_struct(png);
    // libpng reports errors by jumping back to this point, where setjmp() then returns non-zero.
    // It must therefore be set before the first writing call. The same branch frees everything if
    // the info structure could not be made.
    if (!info || setjmp(png_jmpbuf(png))) {
        png_destroy_write_struct(&png, &info);
        return false;
    }
    png_init_io(png, file);
    png_set_IHDR(png, info, static_cast<png_uint_32>(width), static_cast<png_uint_32>(height), 8, PNG_COLOR_TYPE_RGBA,
                 PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
    png_write_info(png, info);
    for (int y = 0; y < height; ++y)
        png_write_row(png, rgba.data() + static_cast<std::size_t>(y) * static_cast<std::size_t>(width) * 4);
    png_write_end(png, nullptr);
    png_destroy_write_struct(&png, &info);
    return true;
}

}  // namespace

// Returns false after printing a message if the file cannot be opened, encoded or closed. The
// surface is only read and still belongs to the caller.
bool writeRgbaPng(cairo_surface_t* surface, const std::string& path) {
    const std::vector<unsigned char> rgba = straightRgba(surface);
    FILE* file = std::fopen(path.c_str(), "wb");
    if (!file) {
        std::perror(path.c_str());
        return false;
    }
    bool ok = encode(file, cairo_image_surface_get_width(surface), cairo_image_surface_get_height(surface), rgba);
    // Buffered data may reach the disk only here, so a full disk can show up as a failed close
    // after a good encode.
    if (std::fclose(file) != 0) ok = false;
    if (!ok) std::fprintf(stderr, "artwork: cannot write %s\n", path.c_str());
    return ok;
}

}  // namespace vorpelix::artwork
