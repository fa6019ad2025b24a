// The four editor images, drawn with cairo; the caller owns (and destroys) each returned surface.
#pragma once

#include <cairo.h>

namespace vorpelix::artwork {

cairo_surface_t* drawBackground();  // image 128, 320 x 149, opaque
cairo_surface_t* drawSwitch();      // image 129, 13 x 26: off above, on below
cairo_surface_t* drawBlank();       // image 130, 2 x 2, transparent
cairo_surface_t* drawKnobStrip();   // image 131, 32 x 3840: 120 frames of 32 x 32

}  // namespace vorpelix::artwork
