// The two builds draw the editor with the same code: the Windows DLL's window, as Wine showed it,
// matches the Linux rendering pixel for pixel outside the value labels, whose text comes from each
// system's own fonts.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <fstream>
#include <iterator>
#include <memory>
#include <vector>

#include "ADEditor.h"
#include "ScalderEdit.h"

namespace vorpelix::test {
namespace {

VstIntPtr answerVersion(AEffect*, VstInt32 opcode, VstInt32, VstIntPtr, void*, float) {
    return opcode == audioMasterVersion ? 2400 : 0;
}

struct Picture {
    int width = 0;
    int height = 0;
    std::vector<std::uint32_t> pixels;  // 0x00RRGGBB
};

// A 32-bit top-down BMP as the Windows tests write it.
bool readBmp(const char* path, Picture& out) {
    std::ifstream in(path, std::ios::binary);
    const std::vector<char> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    if (bytes.size() < 54 || bytes[0] != 'B' || bytes[1] != 'M')
        return false;
    auto read32 = [&](std::size_t at) {
        std::int32_t v;
        std::memcpy(&v, bytes.data() + at, 4);
        return v;
    };
    const std::int32_t offset = read32(10);
    out.width = read32(18);
    out.height = -read32(22);
    std::uint16_t bitCount;
    std::memcpy(&bitCount, bytes.data() + 28, 2);
    const std::size_t count = static_cast<std::size_t>(out.width) * static_cast<std::size_t>(out.height);
    if (bitCount != 32 || out.width <= 0 || out.height <= 0 || bytes.size() < offset + count * 4)
        return false;
    out.pixels.resize(count);
    std::memcpy(out.pixels.data(), bytes.data() + offset, count * 4);
    for (std::uint32_t& p : out.pixels)
        p &= 0x00ffffffu;
    return true;
}

bool inLabel(int x, int y) {
    for (int i = 0; i < 5; ++i)
        if (x >= 29 + 58 * i && x < 61 + 58 * i && y >= 82 && y < 94)
            return true;
    return false;
}

TEST(CrossBuild, WindowsEditorMatchesTheLinuxRendering) {
    Picture windows;
    if (!readBmp(VORPELIX_WINDOWS_PICTURE, windows))
        GTEST_SKIP() << "no picture from the Windows build at " << VORPELIX_WINDOWS_PICTURE;

    auto effect = std::make_unique<ScalderEdit>(&answerVersion);
    AEffect* e = effect->getAeffect();
    // The window backend without windows takes any parent for one.
    ASSERT_EQ(e->dispatcher(e, effEditOpen, 0, 0, reinterpret_cast<void*>(std::uintptr_t{0x4000}), 0.0f), 1);
    const VSTGUI::platform::Pixmap& linux = static_cast<ADEditor*>(effect->getEditor())->getFrame()->render();
    ASSERT_EQ(windows.width, linux.width);
    ASSERT_EQ(windows.height, linux.height);

    int differing = 0;
    for (int y = 0; y < linux.height; ++y)
        for (int x = 0; x < linux.width; ++x) {
            const std::uint32_t w = windows.pixels[static_cast<std::size_t>(y) * windows.width + x];
            const std::uint32_t l = linux.row(y)[x] & 0x00ffffffu;
            // In the labels only the frame's top and bottom rows are free of text.
            const bool compared = !inLabel(x, y) || y == 82 || y == 93;
            if (compared && w != l && ++differing <= 10)
                ADD_FAILURE() << "at (" << x << ", " << y << ") Windows " << std::hex << w << ", Linux " << l;
        }
    EXPECT_EQ(differing, 0);
    e->dispatcher(e, effEditClose, 0, 0, nullptr, 0.0f);
}

}  // namespace
}  // namespace vorpelix::test
