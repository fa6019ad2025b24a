// Images by resource id.
#include "cbitmap.h"

namespace VSTGUI {

CBitmap::CBitmap(const CResourceDescription& description) {
    if (!platform::loadImageResource(description.id(), image))
        image.resize(0, 0);
}

}  // namespace VSTGUI
