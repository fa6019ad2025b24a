// The built-in images as white-box tests see them: the shipped ones, unless a test hides one or
// hands out a broken copy.
#pragma once

#include <vector>

#include "platform/vstgui/backend.h"

namespace vorpelix::test {

enum class ImageState { shipped, missing, broken };

// Applies to images decoded from here on (a bitmap of an image that another bitmap holds shares
// its pixels and decodes nothing); the destructor gives every image back.
class ImageOverride {
public:
    ImageOverride(int id, ImageState state);
    ~ImageOverride();
    ImageOverride(const ImageOverride&) = delete;
    ImageOverride& operator=(const ImageOverride&) = delete;

private:
    int id;
};

// The ids the plug-in has decoded since the last call, in order.
std::vector<int> takeRequestedImages();

// The shipped image, decoded, whatever is overridden.
VSTGUI::platform::Pixmap shippedImage(int id);

}  // namespace vorpelix::test
