// An image by resource id: each bitmap is its own reference-counted object, while the decoded
// pixels of an id are shared, read-only, by every bitmap of the module that holds them.
#pragma once

#include <memory>

#include "backend.h"
#include "cbaseobject.h"

namespace VSTGUI {

class CBitmap : public CBaseObject {
public:
    // An image that is missing or cannot be decoded still makes a bitmap, 0 by 0. Decodes the
    // image only when no other bitmap of the module holds its pixels. Not on the audio thread.
    explicit CBitmap(const CResourceDescription& description);

    CCoord getWidth() const { return image->width; }
    CCoord getHeight() const { return image->height; }
    bool isLoaded() const { return image->width > 0 && image->height > 0; }
    const platform::Pixmap& pixels() const { return *image; }

private:
    std::shared_ptr<const platform::Pixmap> image;
};

}  // namespace VSTGUI
