// Replays the fuzz target's kept inputs: every case it has found, and the seeds, stay fixed.
#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <vector>

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv);
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size);

namespace {

TEST(FuzzCorpus, EveryKeptInputRunsClean) {
    const std::filesystem::path corpus = VORPELIX_FUZZ_CORPUS;
    std::size_t replayed = 0;
    LLVMFuzzerInitialize(nullptr, nullptr);  // as the fuzzer starts
    for (const auto& entry : std::filesystem::directory_iterator(corpus)) {
        if (!entry.is_regular_file())
            continue;
        std::ifstream file(entry.path(), std::ios::binary);
        const std::vector<std::uint8_t> bytes{std::istreambuf_iterator<char>(file), {}};
        // A failing input aborts the run; its name is the last one printed.
        std::printf("replaying %s\n", entry.path().filename().c_str());
        LLVMFuzzerTestOneInput(bytes.data(), bytes.size());
        ++replayed;
    }
    EXPECT_GT(replayed, 0u) << "no inputs in " << corpus;
}

}  // namespace
