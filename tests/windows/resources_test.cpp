// The resources of Vorpelix_x64.dll read back as Windows reads them: images, version, manifest.
#include <cstdint>
#include <string>
#include <vector>

#include "WindowsPlugin.h"

namespace vorpelix::test {
namespace {

// The module mapped as data, as resource tools open it.
class WindowsResources : public testing::Test {
protected:
    void SetUp() override {
        // Mapped this way, the DLL's code does not run and its imports are not loaded, while the
        // resource functions still work on the handle.
        module = LoadLibraryExA(pluginPath().c_str(), nullptr, LOAD_LIBRARY_AS_DATAFILE | LOAD_LIBRARY_AS_IMAGE_RESOURCE);
        ASSERT_NE(module, nullptr) << GetLastError();
    }
    void TearDown() override {
        // TearDown runs even when the assertion in SetUp failed, and then there is no module to
        // free.
        if (module)
            FreeLibrary(module);
    }
    // Returns a copy of the resource's bytes, or an empty string when there is none with this
    // type, id and language. The type may be a name or an integer made with MAKEINTRESOURCEA.
    std::string resource(const char* type, WORD id) {
        HRSRC found = FindResourceExA(module, type, MAKEINTRESOURCEA(id), MAKELANGID(LANG_ENGLISH, SUBLANG_ENGLISH_US));
        if (!found)
            return {};
        HGLOBAL loaded = LoadResource(module, found);
        const char* data = static_cast<const char*>(LockResource(loaded));
        // The size is passed explicitly because binary data may contain zero bytes. The locked
        // pointer belongs to the module and is not freed.
        return std::string(data, SizeofResource(module, found));
    }
    HMODULE module = nullptr;
};

// PNG stores its integers with the highest byte first: 00 00 01 40 is 320. Each char goes through
// uint8_t because a signed char of 0x80 or more would spread its sign into the upper bits. The
// caller makes sure that four bytes exist at `at`.
std::uint32_t bigEndian(const std::string& s, std::size_t at) {
    return (std::uint32_t(std::uint8_t(s[at])) << 24) | (std::uint32_t(std::uint8_t(s[at + 1])) << 16) |
           (std::uint32_t(std::uint8_t(s[at + 2])) << 8) | std::uint32_t(std::uint8_t(s[at + 3]));
}

TEST_F(WindowsResources, FourPngImagesByIntegerId) {
    const struct {
        WORD id;
        std::uint32_t width;
        std::uint32_t height;
    } images[] = {{128, 320, 149}, {129, 13, 26}, {130, 2, 2}, {131, 32, 3840}};
    for (const auto& image : images) {
        SCOPED_TRACE(image.id);
        const std::string png = resource("PNG", image.id);
        // The 8-byte signature and the 25-byte IHDR chunk make 33, so every offset read below
        // exists.
        ASSERT_GT(png.size(), 33u);
        EXPECT_EQ(png.substr(0, 8), std::string("\x89PNG\r\n\x1a\n", 8));
        EXPECT_EQ(png.substr(12, 4), "IHDR");
        EXPECT_EQ(bigEndian(png, 16), image.width);
        EXPECT_EQ(bigEndian(png, 20), image.height);
        EXPECT_EQ(png[24], 8);  // bits per channel
        EXPECT_EQ(png[25], 6);  // RGBA
    }
    EXPECT_EQ(resource("PNG", 132), "");
}

TEST_F(WindowsResources, ManifestAsksForTheInvokersLevel) {
    // Type 24 is RT_MANIFEST, and 2 is the id used for a DLL's manifest.
    const std::string manifest = resource(MAKEINTRESOURCEA(24), 2);
    EXPECT_NE(manifest.find("requestedExecutionLevel level=\"asInvoker\""), std::string::npos) << manifest;
}

TEST(WindowsVersion, VersionRecord) {
    const std::string path = pluginPath();
    DWORD ignored = 0;
    const DWORD size = GetFileVersionInfoSizeA(path.c_str(), &ignored);
    ASSERT_GT(size, 0u);
    std::vector<char> info(size);
    ASSERT_TRUE(GetFileVersionInfoA(path.c_str(), 0, size, info.data()));

    // VerQueryValueA sets this to a place inside `info`, so the buffer must outlive it.
    VS_FIXEDFILEINFO* fixed = nullptr;
    UINT length = 0;
    ASSERT_TRUE(VerQueryValueA(info.data(), "\\", reinterpret_cast<void**>(&fixed), &length));
    EXPECT_EQ(fixed->dwFileVersionMS, 0x00010000u);  // 1.0
    EXPECT_EQ(fixed->dwFileVersionLS, 0x00020000u);  // .2.0
    EXPECT_EQ(fixed->dwProductVersionMS, 0x00010000u);
    EXPECT_EQ(fixed->dwProductVersionLS, 0x00020000u);
    EXPECT_EQ(fixed->dwFileType, static_cast<DWORD>(VFT_DLL));

    const struct {
        const char* key;
        const char* value;
    } strings[] = {
        {"FileDescription", "VST downsampling lofi plugin"},
        {"FileVersion", "1.02"},
        {"ProductVersion", "1, 0, 1, 02"},
        {"InternalName", "Vorpelix"},
        {"OriginalFilename", "Vorpelix.dll"},
    };
    for (const auto& s : strings) {
        // 0409 is US English and 04b0 is code page 1200, Unicode; together they name the string
        // table.
        const std::string query = std::string("\\StringFileInfo\\040904b0\\") + s.key;
        char* text = nullptr;
        ASSERT_TRUE(VerQueryValueA(info.data(), query.c_str(), reinterpret_cast<void**>(&text), &length)) << s.key;
        EXPECT_STREQ(text, s.value) << s.key;
    }
}

}  // namespace
}  // namespace vorpelix::test
