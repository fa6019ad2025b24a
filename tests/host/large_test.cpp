// A render whose output passes 4 GiB: the host's WAV output must stay readable at any length.
#include <gtest/gtest.h>
#include <sndfile.h>

#include <sys/statvfs.h>
#include <unistd.h>

#include <filesystem>
#include <string>
#include <vector>

#include "Plugins.h"
#include "Process.h"
#include "SparseInputs.h"

namespace vorpelix::test {
namespace {

namespace fs = std::filesystem;

// 2.2 GB of 16-bit stereo in, 4.4 GB of float out: past the 32-bit sizes of a plain WAV file.
TEST(HostLargeOutput, WavPastFourGibibytesKeepsItsLength) {
    constexpr std::uint32_t kFrames = 550'000'000;
    constexpr std::uint64_t kOutputBytes = std::uint64_t{kFrames} * 2 * 4;
    const fs::path dir = fs::temp_directory_path() / ("vorpelix-large-" + std::to_string(::getpid()));
    fs::remove_all(dir);
    fs::create_directories(dir);
    struct statvfs disk{};
    if (::statvfs(dir.c_str(), &disk) != 0 ||
        static_cast<std::uint64_t>(disk.f_bavail) * disk.f_frsize < kOutputBytes + (std::uint64_t{1} << 30)) {
        fs::remove_all(dir);
        GTEST_SKIP() << "the disk under " << dir << " has no room for a 4.4 GB output";
    }
    sparseWav(dir / "in.wav", kFrames);
    ChildProcess host({VORPELIX_HOST_PATH, kVorpelix.path, "--in", (dir / "in.wav").string(), "--out",
                       (dir / "out.wav").string(), "--block", "65536"});
    EXPECT_EQ(host.finish(540'000), 0) << host.errors();

    SF_INFO info{};
    SNDFILE* out = sf_open((dir / "out.wav").c_str(), SFM_READ, &info);
    ASSERT_NE(out, nullptr) << sf_strerror(nullptr);
    EXPECT_EQ(info.format, SF_FORMAT_RF64 | SF_FORMAT_FLOAT);
    EXPECT_EQ(info.channels, 2);
    EXPECT_EQ(info.frames, kFrames);
    // The frames past 4 GiB are there to read.
    std::vector<float> last(2 * 1000, 1.0f);
    EXPECT_EQ(sf_seek(out, kFrames - 1000, SEEK_SET), kFrames - 1000);
    EXPECT_EQ(sf_readf_float(out, last.data(), 1000), 1000);
    EXPECT_EQ(last, std::vector<float>(2 * 1000, 0.0f));
    sf_close(out);
    EXPECT_GT(fs::file_size(dir / "out.wav"), kOutputBytes);
    fs::remove_all(dir);
}

}  // namespace
}  // namespace vorpelix::test
