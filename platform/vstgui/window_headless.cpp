// The window backend without windows: frames render into their pixmaps only. It cannot tell a
// good parent from a bad one, so it takes every parent for a window and stands in for it with a
// window that shows nothing; without a parent there is no window, as on every platform.
#include "backend.h"

namespace VSTGUI::platform {
namespace {

class HeadlessWindow final : public PlatformWindow {
public:
    void present(const Pixmap& /*frame*/, const CRect& /*region*/) override {}
    void* nativeHandle() const override { return const_cast<HeadlessWindow*>(this); }
};

}  // namespace

std::unique_ptr<PlatformWindow> createWindow(void* parent, int /*width*/, int /*height*/, WindowClient* client) {
    if (!parent || !client)
        return nullptr;
    return std::make_unique<HeadlessWindow>();
}

void pumpEvents() {}

}  // namespace VSTGUI::platform
