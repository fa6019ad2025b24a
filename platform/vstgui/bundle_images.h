// Where a macOS bundle keeps an image: a file in its resources folder named from the id.
#pragma once

#include <string>

namespace VSTGUI::platform {

// The first of bmpNNNNN.png, .bmp, .jpg and .pict (NNNNN the id, five digits) that exists in
// `resourcesFolder`; empty when none does.
std::string findBundleImage(const std::string& resourcesFolder, int id);

}  // namespace VSTGUI::platform
