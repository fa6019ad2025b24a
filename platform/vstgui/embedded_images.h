// The images built into the Linux module: PNG files as byte arrays, generated at build time.
#pragma once

#include <cstddef>

namespace VSTGUI::platform {

struct EmbeddedImage {
    int id;
    const unsigned char* png;
    std::size_t size;
};

// The PNG data of image `id`, or null when the module carries none.
const EmbeddedImage* findEmbeddedImage(int id);

}  // namespace VSTGUI::platform
