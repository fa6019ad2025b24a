// An image loaded once from the deliverable's own storage, shared by reference.
#pragma once

#include "backend.h"
#include "cbaseobject.h"

namespace VSTGUI {

class CBitmap : public CBaseObject {
public:
    // An image that is missing or cannot be decoded still makes a bitmap, 0 by 0.
    explicit CBitmap(const CResourceDescription& description);

    CCoord getWidth() const { return image.width; }
    CCoord getHeight() const { return image.height; }
    bool isLoaded() const { return image.width > 0 && image.height > 0; }
    const platform::Pixmap& pixels() const { return image; }

private:
    platform::Pixmap image;
};

}  // namespace VSTGUI
