// The window backend without windows: frames render into their pixmaps only.
#include "backend.h"

namespace VSTGUI::platform {

std::unique_ptr<PlatformWindow> createWindow(void* /*parent*/, int /*width*/, int /*height*/,
                                             WindowClient* /*client*/) {
    return nullptr;
}

void pumpEvents() {}

}  // namespace VSTGUI::platform
