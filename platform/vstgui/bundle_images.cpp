// The bundle's image file lookup.
#include "bundle_images.h"

#include <cstdio>
#include <filesystem>

namespace VSTGUI::platform {

// Probes the folder for one file name under four extensions; id 128 tries bmp00128.png first and
// bmp00128.pict last.
std::string findBundleImage(const std::string& resourcesFolder, int id) {
    char name[32];
    std::snprintf(name, sizeof name, "bmp%05d", id);
    for (const char* extension : {"png", "bmp", "jpg", "pict"}) {
        const std::filesystem::path path =
            std::filesystem::path(resourcesFolder) / (std::string(name) + "." + extension);
        // With an error_code the check does not throw; a failed lookup moves on to the next
        // extension.
        std::error_code error;
        if (std::filesystem::is_regular_file(path, error))
            return path.string();
    }
    return {};
}

}  // namespace VSTGUI::platform
