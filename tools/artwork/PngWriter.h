// Writes a cairo image as an 8-bit RGBA PNG (colour type 6, not interlaced), whatever its opacity.
#pragma once

#include <cairo.h>

#include <string>

namespace vorpelix::artwork {

// Returns false, with a message on standard error, when the file cannot be written.
bool writeRgbaPng(cairo_surface_t* surface, const std::string& path);

}  // namespace vorpelix::artwork
