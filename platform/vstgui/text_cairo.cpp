// Text through cairo, with fonts found by fontconfig ("Arial" resolves to Liberation Sans).
#include <cairo.h>
#include <dlfcn.h>

#include <cmath>

#include "backend.h"
#include "draw.h"

namespace VSTGUI::platform {

namespace {

// cairo, pixman, fontconfig and FreeType keep process-wide state (pixman from the moment it is
// loaded, the others once text is drawn), which other users of them in the host's process may
// share. They stay loaded when a host unloads the plug-in, as they would for any of those users.
bool keepFontLibrariesLoaded() {
    for (const char* name : {"libcairo.so.2", "libpixman-1.so.0", "libfontconfig.so.1", "libfreetype.so.6"})
        dlopen(name, RTLD_LAZY | RTLD_NOLOAD | RTLD_NODELETE);
    return true;
}
[[maybe_unused]] const bool fontLibrariesKept = keepFontLibrariesLoaded();

}  // namespace

void drawText(Pixmap& target, const CRect& box, const CRect& clip, const char* utf8, const char* fontName,
              double fontSize, CColor color, TextAlign align) {
    if (!utf8 || !*utf8 || target.width <= 0 || target.height <= 0)
        return;
    const draw::PixelRect area = draw::pixelsOf(draw::intersection(clip, box), target);
    if (area.empty())
        return;
    cairo_surface_t* surface = cairo_image_surface_create_for_data(
        reinterpret_cast<unsigned char*>(target.pixels.data()), CAIRO_FORMAT_ARGB32, target.width, target.height,
        target.width * 4);
    cairo_t* cr = cairo_create(surface);
    cairo_rectangle(cr, area.left, area.top, area.right - area.left, area.bottom - area.top);
    cairo_clip(cr);
    cairo_select_font_face(cr, fontName ? fontName : "Arial", CAIRO_FONT_SLANT_NORMAL, CAIRO_FONT_WEIGHT_NORMAL);
    cairo_set_font_size(cr, fontSize);
    cairo_font_options_t* options = cairo_font_options_create();
    cairo_font_options_set_antialias(options, CAIRO_ANTIALIAS_GRAY);
    cairo_font_options_set_hint_style(options, CAIRO_HINT_STYLE_NONE);
    cairo_font_options_set_hint_metrics(options, CAIRO_HINT_METRICS_OFF);
    cairo_set_font_options(cr, options);
    cairo_font_options_destroy(options);

    cairo_font_extents_t font;
    cairo_font_extents(cr, &font);
    cairo_text_extents_t text;
    cairo_text_extents(cr, utf8, &text);
    double x = box.left;
    if (align == TextAlign::center)
        x = box.left + (box.getWidth() - text.x_advance) / 2.0;
    else if (align == TextAlign::right)
        x = box.right - text.x_advance;
    const double baseline = box.top + (box.getHeight() - (font.ascent + font.descent)) / 2.0 + font.ascent;
    cairo_set_source_rgba(cr, color.red / 255.0, color.green / 255.0, color.blue / 255.0, color.alpha / 255.0);
    cairo_move_to(cr, std::round(x), std::round(baseline));
    cairo_show_text(cr, utf8);
    cairo_destroy(cr);
    cairo_surface_flush(surface);
    cairo_surface_destroy(surface);
}

}  // namespace VSTGUI::platform
