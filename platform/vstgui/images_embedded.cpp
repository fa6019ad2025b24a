// Images decoded from the PNG data built into the module, so the single file works wherever it
// is copied.
#include <cairo.h>

#include <cstring>

#include "backend.h"
#include "embedded_images.h"

namespace VSTGUI::platform {

namespace {

struct Reader {
    const unsigned char* data;
    std::size_t left;
};

cairo_status_t readPng(void* closure, unsigned char* out, unsigned int length) {
    auto* reader = static_cast<Reader*>(closure);
    if (length > reader->left)
        return CAIRO_STATUS_READ_ERROR;
    std::memcpy(out, reader->data, length);
    reader->data += length;
    reader->left -= length;
    return CAIRO_STATUS_SUCCESS;
}

}  // namespace

bool loadImageResource(int id, Pixmap& out) {
    out.resize(0, 0);
    const EmbeddedImage* image = findEmbeddedImage(id);
    if (!image)
        return false;
    Reader reader{image->png, image->size};
    cairo_surface_t* surface = cairo_image_surface_create_from_png_stream(readPng, &reader);
    bool loaded = false;
    if (cairo_surface_status(surface) == CAIRO_STATUS_SUCCESS) {
        cairo_surface_t* argb = surface;
        if (cairo_image_surface_get_format(surface) != CAIRO_FORMAT_ARGB32) {
            // Opaque or grey images come in other formats: paint them into premultiplied ARGB.
            argb = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, cairo_image_surface_get_width(surface),
                                              cairo_image_surface_get_height(surface));
            cairo_t* cr = cairo_create(argb);
            cairo_set_source_surface(cr, surface, 0, 0);
            cairo_set_operator(cr, CAIRO_OPERATOR_SOURCE);
            cairo_paint(cr);
            cairo_destroy(cr);
        }
        cairo_surface_flush(argb);
        const int width = cairo_image_surface_get_width(argb);
        const int height = cairo_image_surface_get_height(argb);
        const int stride = cairo_image_surface_get_stride(argb);
        const unsigned char* data = cairo_image_surface_get_data(argb);
        if (cairo_surface_status(argb) == CAIRO_STATUS_SUCCESS && data && width > 0 && height > 0) {
            out.resize(width, height);
            for (int y = 0; y < height; ++y)
                std::memcpy(out.row(y), data + static_cast<std::size_t>(y) * stride,
                            static_cast<std::size_t>(width) * 4);
            loaded = true;
        }
        if (argb != surface)
            cairo_surface_destroy(argb);
    }
    cairo_surface_destroy(surface);
    return loaded;
}

}  // namespace VSTGUI::platform
