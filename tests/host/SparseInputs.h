// Sound files for the host's tests that claim long lengths over sparse files, so they take no
// room on the disk.
#pragma once

#include <sndfile.h>

#include <cstdint>
#include <filesystem>
#include <fstream>

namespace vorpelix::test {

// A 16-bit stereo WAV file of `frames` frames of silence that takes no room on the disk.
inline void sparseWav(const std::filesystem::path& path, std::uint32_t frames) {
    const std::uint32_t data = frames * 4;
    std::ofstream f(path, std::ios::binary);
    auto u32 = [&](std::uint32_t v) { f.write(reinterpret_cast<const char*>(&v), 4); };
    auto u16 = [&](std::uint16_t v) { f.write(reinterpret_cast<const char*>(&v), 2); };
    f << "RIFF";
    u32(36 + data);
    f << "WAVEfmt ";
    u32(16);
    u16(1);
    u16(2);
    u32(44100);
    u32(44100 * 4);
    u16(4);
    u16(16);
    f << "data";
    u32(data);
    f.close();
    std::filesystem::resize_file(path, 44 + static_cast<std::uintmax_t>(data));
}

// The same as an AIFF file (big-endian sizes, the rate as an 80-bit float).
inline void sparseAiff(const std::filesystem::path& path, std::uint32_t frames) {
    const std::uint32_t data = frames * 4;
    std::ofstream f(path, std::ios::binary);
    auto be32 = [&](std::uint32_t v) {
        const char b[4] = {char(v >> 24), char(v >> 16), char(v >> 8), char(v)};
        f.write(b, 4);
    };
    auto be16 = [&](std::uint16_t v) {
        const char b[2] = {char(v >> 8), char(v)};
        f.write(b, 2);
    };
    f << "FORM";
    be32(4 + 26 + 16 + data);
    f << "AIFFCOMM";
    be32(18);
    be16(2);
    be32(frames);
    be16(16);
    const unsigned char rate44100[10] = {0x40, 0x0e, 0xac, 0x44, 0, 0, 0, 0, 0, 0};
    f.write(reinterpret_cast<const char*>(rate44100), 10);
    f << "SSND";
    be32(8 + data);
    be32(0);
    be32(0);
    f.close();
    std::filesystem::resize_file(path, 54 + static_cast<std::uintmax_t>(data));
}

// The length libsndfile reads from a file's header; -1 when it cannot read it.
inline std::int64_t framesOf(const std::filesystem::path& path) {
    SF_INFO info{};
    SNDFILE* f = sf_open(path.c_str(), SFM_READ, &info);
    if (!f)
        return -1;
    sf_close(f);
    return info.frames;
}

}  // namespace vorpelix::test
