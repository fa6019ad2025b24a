// The image table of the white-box tests, in front of the shipped images.
#include "TestImages.h"

#include <cairo.h>
#include <fontconfig/fontconfig.h>
#include <gtest/gtest.h>

#include <map>
#include <mutex>
#include <utility>

#include "platform/vstgui/embedded_images.h"

namespace VSTGUI::platform {
const EmbeddedImage* findShippedImage(int id);
}

namespace {

std::mutex overridesLock;
std::map<int, vorpelix::test::ImageState>& overrides() {
    static std::map<int, vorpelix::test::ImageState> states;
    return states;
}
bool showAll = false;
std::vector<int> requested;

// Text drawing leaves cairo's and fontconfig's caches filled; empty them at the end so that the
// leak checker sees only what the plug-in itself keeps.
class FontCaches : public testing::Environment {
public:
    void TearDown() override {
        cairo_debug_reset_static_data();
        FcFini();
    }
};
const testing::Environment* const fontCaches = testing::AddGlobalTestEnvironment(new FontCaches);

}  // namespace

namespace VSTGUI::platform {

const EmbeddedImage* findEmbeddedImage(int id) {
    static thread_local EmbeddedImage broken;
    const EmbeddedImage* shipped = findShippedImage(id);
    std::lock_guard lock(overridesLock);
    if (!showAll)
        requested.push_back(id);
    auto it = overrides().find(id);
    if (showAll || !shipped || it == overrides().end() || it->second == vorpelix::test::ImageState::shipped)
        return shipped;
    if (it->second == vorpelix::test::ImageState::missing)
        return nullptr;
    broken = *shipped;
    broken.size /= 2;
    return &broken;
}

}  // namespace VSTGUI::platform

namespace vorpelix::test {

ImageOverride::ImageOverride(int id, ImageState state) : id(id) {
    std::lock_guard lock(overridesLock);
    overrides()[id] = state;
}

ImageOverride::~ImageOverride() {
    std::lock_guard lock(overridesLock);
    overrides().erase(id);
}

std::vector<int> takeRequestedImages() {
    std::lock_guard lock(overridesLock);
    return std::exchange(requested, {});
}

VSTGUI::platform::Pixmap shippedImage(int id) {
    {
        std::lock_guard lock(overridesLock);
        showAll = true;
    }
    VSTGUI::platform::Pixmap image;
    VSTGUI::platform::loadImageResource(id, image);
    std::lock_guard lock(overridesLock);
    showAll = false;
    return image;
}

}  // namespace vorpelix::test
