// Writes stand-in images of the shipped sizes (background, switch, blank, knob strip) for
// builds made before the artwork is in the tree: bmp00128.png .. bmp00131.png in a folder.
#include <cairo.h>

#include <cmath>
#include <cstdio>
#include <string>

namespace {

// Draws four images with cairo and writes them as PNG files into the folder given on the command
// line. Each drawing function returns a new surface that its caller owns, and the save step writes
// and then destroys it, whether or not the write succeeded. A failed write is reported on stderr
// and turns the exit code to 1 without stopping the remaining images.
bool save(cairo_surface_t* surface, const std::string& path) {
    const bool ok = cairo_surface_write_to_png(surface, path.c_str()) == CAIRO_STATUS_SUCCESS;
    cairo_surface_destroy(surface);
    if (!ok)
        std::fprintf(stderr, "placeholder_art: cannot write %s\n", path.c_str());
    return ok;
}

cairo_surface_t* background() {
    cairo_surface_t* s = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, 320, 149);
    cairo_t* cr = cairo_create(s);
    cairo_pattern_t* ramp = cairo_pattern_create_linear(0, 0, 320, 149);
    cairo_pattern_add_color_stop_rgb(ramp, 0, 0.10, 0.11, 0.13);
    cairo_pattern_add_color_stop_rgb(ramp, 1, 0.22, 0.18, 0.16);
    cairo_set_source(cr, ramp);
    cairo_paint(cr);
    // The context holds its own reference to the pattern, so this one can go once the pattern is
    // set as source.
    cairo_pattern_destroy(ramp);
    cairo_set_source_rgb(cr, 0.7, 0.7, 0.72);
    cairo_set_line_width(cr, 8);
    // A stroke is centred on its path, so a width of 8 on a path inset by 4 fills exactly the
    // outer 8 pixels: 4 + 312 + 4 = 320 and 4 + 141 + 4 = 149.
    cairo_rectangle(cr, 4, 4, 312, 141);
    cairo_stroke(cr);
    cairo_destroy(cr);
    return s;
}

void lamp(cairo_t* cr, double cy, double r, double g, double b) {
    cairo_arc(cr, 6.5, cy, 6.0, 0, 2 * M_PI);
    cairo_set_source_rgba(cr, 0, 0, 0, 0.6);
    cairo_fill(cr);
    // The smaller disc goes on top of the dark one, leaving a rim 1.5 pixels wide.
    cairo_arc(cr, 6.5, cy, 4.5, 0, 2 * M_PI);
    cairo_set_source_rgb(cr, r, g, b);
    cairo_fill(cr);
}

cairo_surface_t* switchImage() {
    cairo_surface_t* s = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, 13, 26);
    cairo_t* cr = cairo_create(s);
    // Two 13 by 13 states stacked vertically, the grey lamp above the blue one, with centres at
    // 6.5 and 13 + 6.5 = 19.5.
    lamp(cr, 6.5, 0.25, 0.25, 0.27);
    lamp(cr, 19.5, 0.3, 0.6, 1.0);
    cairo_destroy(cr);
    return s;
}

cairo_surface_t* knobStrip() {
    cairo_surface_t* s = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, 32, 3840);
    cairo_t* cr = cairo_create(s);
    for (int frame = 0; frame < 120; ++frame) {
        // 120 frames of 32 rows make up the height of 3840; the last one is centred at 119 * 32 +
        // 16 = 3824.
        const double cy = frame * 32 + 16;
        cairo_arc(cr, 16, cy, 14, 0, 2 * M_PI);
        cairo_set_source_rgba(cr, 0, 0, 0, 0.35);
        cairo_fill(cr);
        cairo_arc(cr, 16, cy, 9, 0, 2 * M_PI);
        cairo_set_source_rgb(cr, 0.3, 0.3, 0.32);
        cairo_fill(cr);
        const double start = M_PI * 0.75;
        // Angles grow clockwise because y points down. The sweep runs from 135 degrees, lower
        // left, through 270 degrees to the lower right; dividing by 119.0 puts the last frame
        // exactly at the end and avoids integer division.
        const double angle = start + frame / 119.0 * M_PI * 1.5;
        // Frame 0 has an arc of no length, so only its pointer is drawn.
        if (frame > 0) {
            cairo_arc(cr, 16, cy, 12, start, angle);
            cairo_set_source_rgba(cr, 0.5, 0.8, 1.0, 0.9);
            cairo_set_line_width(cr, 2);
            cairo_stroke(cr);
        }
        cairo_move_to(cr, 16, cy);
        cairo_line_to(cr, 16 + 8 * std::cos(angle), cy + 8 * std::sin(angle));
        cairo_set_source_rgb(cr, 0.05, 0.05, 0.05);
        cairo_set_line_width(cr, 2);
        cairo_stroke(cr);
    }
    cairo_destroy(cr);
    return s;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: placeholder_art FOLDER\n");
        return 2;
    }
    const std::string folder = argv[1];
    bool ok = save(background(), folder + "/bmp00128.png");
    // save stands to the left of && so that it runs even after an earlier failure.
    ok = save(switchImage(), folder + "/bmp00129.png") && ok;
    // A new ARGB32 surface starts fully transparent, so the blank image needs no drawing.
    ok = save(cairo_image_surface_create(CAIRO_FORMAT_ARGB32, 2, 2), folder + "/bmp00130.png") && ok;
    ok = save(knobStrip(), folder + "/bmp00131.png") && ok;
    return ok ? 0 : 1;
}
