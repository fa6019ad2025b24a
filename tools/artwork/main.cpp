// vorpelix-artwork: draws the editor's four images into the folder named on the command line.
#include <cairo.h>

#include <cstdio>
#include <string>

#include "Images.h"
#include "PngWriter.h"

// Exits with 2 on a wrong argument count, 1 if at least one write failed, 0 otherwise.
int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: %s OUTPUT_FOLDER\n", argv[0]);
        return 2;
    }
    using namespace vorpelix::artwork;
    struct Image {
        const char* name;
        cairo_surface_t* (*draw)();
    };
    const Image images[] = {
        {"bmp00128.png", drawBackground}, {"bmp00129.png", drawSwitch},
        {"bmp00130.png", drawBlank},      {"bmp00131.png", drawKnobStrip},
    };
    bool ok = true;
    for (const Image& image : images) {
        cairo_surface_t* surface = image.draw();
        // The write stands left of && so it still runs after an earlier failure, while ok stays
        // false.
        ok = writeRgbaPng(surface, std::string(argv[1]) + "/" + image.name) && ok;
        // The loop owns the surface it was handed, so it drops that reference even when the write
        // failed.
        cairo_surface_destroy(surface);
    }
    return ok ? 0 : 1;
}
