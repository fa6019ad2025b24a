// Images decoded with libpng from the PNG data built into the module, so the single file works
// wherever it is copied. libpng keeps no state between calls, so nothing stays behind when a
// host unloads the module.
#include <png.h>

#include <vector>

#include "backend.h"
#include "embedded_images.h"

namespace VSTGUI::platform {

bool loadImageResource(int id, Pixmap& out) {
    out.resize(0, 0);
    const EmbeddedImage* embedded = findEmbeddedImage(id);
    if (!embedded)
        return false;
    // Freed on every way out, an exception from the pixel buffer included.
    struct Decoder {
        png_image image{};
        ~Decoder() { png_image_free(&image); }
    } decoder;
    png_image& image = decoder.image;
    image.version = PNG_IMAGE_VERSION;
    if (!png_image_begin_read_from_memory(&image, embedded->png, embedded->size))
        return false;
    image.format = PNG_FORMAT_BGRA;
    std::vector<png_byte> straight(PNG_IMAGE_SIZE(image));
    if (image.width == 0 || image.height == 0 ||
        !png_image_finish_read(&image, nullptr, straight.data(), 0, nullptr))
        return false;
    out.resize(static_cast<int>(image.width), static_cast<int>(image.height));
    for (std::size_t i = 0; i < out.pixels.size(); ++i) {
        const png_byte* p = &straight[i * 4];
        const std::uint32_t alpha = p[3];
        auto premultiplied = [alpha](png_byte c) { return (c * alpha + 127u) / 255u; };
        out.pixels[i] = alpha << 24 | premultiplied(p[2]) << 16 | premultiplied(p[1]) << 8 | premultiplied(p[0]);
    }
    return true;
}

}  // namespace VSTGUI::platform
