// The host's render job, run as a child process, against the same audio through the plug-in's
// binary interface; and what the host says when a render cannot be done.
#include <gtest/gtest.h>
#include <sndfile.h>

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <random>
#include <sstream>
#include <string>
#include <unistd.h>
#include <sys/wait.h>
#include <vector>

#include "Plugins.h"
#include "TextFiles.h"
#include "source/Parameters.h"

namespace vorpelix::test {
namespace {

namespace fs = std::filesystem;

// Audio in memory, passed between the file helpers, the signal generator and the direct plug-in
// run. The samples are interleaved, so 6002 of them in 2 channels make 3001 frames. frames()
// divides by channels and must be called only once that is above zero.
struct Sound {
    int rate = 0;
    int channels = 0;
    int format = 0;
    std::vector<float> samples;  // interleaved
    std::size_t frames() const { return samples.size() / static_cast<std::size_t>(channels); }
};

// Writes 32-bit float WAV whatever sound.format holds, because the render is later compared bit
// for bit and an integer format would round the samples.
void writeSound(const fs::path& path, const Sound& sound) {
    SF_INFO info{};
    info.samplerate = sound.rate;
    info.channels = sound.channels;
    info.format = SF_FORMAT_WAV | SF_FORMAT_FLOAT;
    SNDFILE* f = sf_open(path.c_str(), SFM_WRITE, &info);
    // There is no handle to ask after a failed open, so the null argument fetches the library's
    // last open error. ASSERT leaves only this function; the calling test goes on.
    ASSERT_NE(f, nullptr) << sf_strerror(nullptr);
    // The writef call counts frames, not samples; a stereo frame is two floats.
    EXPECT_EQ(sf_writef_float(f, sound.samples.data(), static_cast<sf_count_t>(sound.frames())),
              static_cast<sf_count_t>(sound.frames()));
    // Closing completes the file, which has to happen before the child process opens it.
    sf_close(f);
}

// Returns a value, so it cannot use ASSERT. A failed open is recorded as a test failure and gives
// an empty Sound with zero channels.
Sound readSound(const fs::path& path) {
    SF_INFO info{};
    SNDFILE* f = sf_open(path.c_str(), SFM_READ, &info);
    if (!f) {
        ADD_FAILURE() << "cannot read " << path << ": " << sf_strerror(nullptr);
        return {};
    }
    Sound s{info.samplerate, info.channels, info.format, {}};
    // The buffer needs frames times channels floats before the read, which again counts in frames.
    s.samples.resize(static_cast<std::size_t>(info.frames * info.channels));
    EXPECT_EQ(sf_readf_float(f, s.samples.data(), info.frames), info.frames);
    sf_close(f);
    return s;
}

// A sine and noise at -6 dBFS with a stretch of digital silence long enough for the gate.
Sound testSignal(int rate, int channels, std::size_t frames) {
    // The format stays 0 because writeSound picks its own.
    Sound s{rate, channels, 0, std::vector<float>(frames * static_cast<std::size_t>(channels))};
    // The fixed seed gives the same noise on each call, so a failure can be repeated.
    std::mt19937 noise(7);
    std::uniform_real_distribution<float> spread(-0.15f, 0.15f);
    for (std::size_t i = 0; i < frames; ++i) {
        // With 3001 frames the silence covers frames 1500 to 1799. With 100 frames it starts at 50
        // and runs to the end.
        const bool silent = i >= frames / 2 && i < frames / 2 + 300;
        for (int c = 0; c < channels; ++c) {
            // The second channel's sine has twice the frequency of the first, so swapped or merged
            // channels change the result.
            const float tone = 0.35f * std::sin(0.031f * static_cast<float>(i) * static_cast<float>(c + 1));
            s.samples[i * static_cast<std::size_t>(channels) + static_cast<std::size_t>(c)] =
                silent ? 0.0f : tone + spread(noise);
        }
    }
    return s;
}

// One parameter setting in two forms: index and value for the binary interface, name and text for
// the command line. Both must give the same float, or the bit comparison fails for a reason
// unrelated to rendering.
struct Setting {
    std::string name;
    VstInt32 index;
    float value;
    std::string text;
};

// Parameters not listed here keep the values they have after loading, on both sides of the
// comparison. Names are matched with their case: the error cases expect "Bits" to be refused where
// "bits" is accepted.
const std::vector<Setting> kLoFi = {
    {"s.rate", kParamSRate, 0.3f, "0.3"},         {"bits", kParamBits, 0.4f, "0.4"},
    {"In Gain", kParamInGain, 0.6f, "0.6"},      {"Dry Thru", kParamDryThru, 0.2f, "0.2"},
    {"Constant", kParamConstant, 0.0f, "0"},     {"LinIntrp", kParamLinIntrp, 1.0f, "1"},
};

// What a host gets from the same audio: the module loaded, started at the file's rate, mains
// off and on so the effect takes that rate, the settings, then blocks of `block` frames.
std::vector<float> throughBinaryInterface(const Sound& in, VstInt32 block) {
    host::PluginHost host;
    if (!host.load(kVorpelix.path)) {
        ADD_FAILURE() << host.error();
        return {};
    }
    host.start(static_cast<float>(in.rate), block);
    host.stop();
    host.dispatch(effMainsChanged, 0, 1);
    // The settings go in before the first block, so the whole output is made with them.
    for (const Setting& s : kLoFi)
        host.setParameter(s.index, s.value);

    const auto n = static_cast<std::size_t>(block);
    const auto ch = static_cast<std::size_t>(in.channels);
    // The buffers hold one full block and are reused. The input is always fed as two channels,
    // even for a mono file.
    std::vector<float> inL(n), inR(n), outL(n), outR(n), result;
    float* inputs[2] = {inL.data(), inR.data()};
    float* outputs[2] = {outL.data(), outR.data()};
    for (std::size_t start = 0; start < in.frames(); start += n) {
        // The last block may be short: 3001 frames in blocks of 512 give five full blocks and one
        // of 441.
        const std::size_t count = std::min(n, in.frames() - start);
        for (std::size_t i = 0; i < count; ++i) {
            inL[i] = in.samples[(start + i) * ch];
            // The offset ch - 1 is 1 for stereo, the right sample, and 0 for mono, so a mono file
            // feeds the same sample to both inputs.
            inR[i] = in.samples[(start + i) * ch + ch - 1];
        }
        host.processReplacing(inputs, outputs, static_cast<VstInt32>(count));
        for (std::size_t i = 0; i < count; ++i) {
            result.push_back(outL[i]);
            // Mono keeps the left output only, so the result has as many samples as the input.
            if (ch == 2)
                result.push_back(outR[i]);
        }
    }
    return result;
}

// Comparing the bit patterns is stricter than comparing floats: 0.0 and -0.0 count as different,
// and a NaN equals another with the same bits.
std::vector<std::uint32_t> bits(const std::vector<float>& samples) {
    std::vector<std::uint32_t> b;
    for (float x : samples)
        b.push_back(std::bit_cast<std::uint32_t>(x));
    return b;
}

// What one run of the host left behind. An exit code of -1 means that it did not exit by itself,
// for example because a signal ended it.
struct HostRun {
    int exitCode;
    std::string out;
    std::string err;
};

// Gives each test its own folder and runs the host as a child process inside it. The host works in
// the subfolder `run`, while its captured output lies one level up, so a listing of `run` shows
// only sound files, test inputs and anything the host dropped there.
class HostRender : public testing::Test {
protected:
    void SetUp() override {
        // Test name and process id keep parallel runs apart. A parameterised test's name contains
        // a slash, which adds a folder level; create_directories makes all levels.
        dir = fs::temp_directory_path() /
              ("vorpelix-host-" + std::string(testing::UnitTest::GetInstance()->current_test_info()->name()) +
               "-" + std::to_string(::getpid()));
        // Clears what an earlier process with the same id may have left, since the tests compare
        // the exact folder contents.
        fs::remove_all(dir);
        fs::create_directories(dir / "run");
    }
    void TearDown() override { fs::remove_all(dir); }

    // Runs the host on the plug-in in the folder `run` with these arguments.
    HostRun host(const std::vector<std::string>& args) {
        // The change of folder lets the tests use relative names such as in.wav. With exec the
        // host replaces the shell, so the status seen below is the host's own, including death by
        // a signal.
        std::string command = "cd " + shellQuoted((dir / "run").string()) + " && exec " + shellQuoted(VORPELIX_HOST_PATH) +
                              " " + shellQuoted(kVorpelix.path);
        for (const auto& a : args)
            command += " " + shellQuoted(a);
        command += " >" + shellQuoted((dir / "stdout").string()) + " 2>" + shellQuoted((dir / "stderr").string());
        const int status = std::system(command.c_str());
        // system() returns a wait status, not an exit code, so it has to be unpacked: a host that
        // exits with 2 gives 2 here.
        return {WIFEXITED(status) ? WEXITSTATUS(status) : -1, readFile(dir / "stdout"), readFile(dir / "stderr")};
    }

    // Files in the run folder, to show that nothing was left behind.
    std::vector<std::string> runFolder() const {
        std::vector<std::string> names;
        for (const auto& e : fs::directory_iterator(dir / "run"))
            names.push_back(e.path().filename().string());
        // Directory iteration has no defined order; sorting lets the tests compare with a fixed
        // list.
        std::sort(names.begin(), names.end());
        return names;
    }

    // Turns each setting into two arguments, for example --set and bits=0.4.
    static std::vector<std::string> settingArgs() {
        std::vector<std::string> args;
        for (const Setting& s : kLoFi) {
            args.push_back("--set");
            args.push_back(s.name + "=" + s.text);
        }
        return args;
    }

    fs::path dir;
};

struct RenderCase {
    const char* name;
    int rate;
    int channels;
    VstInt32 block;  // 0: the host's default, 512
};
// Lets GoogleTest print the case's name in its messages instead of the raw bytes of the struct.
void PrintTo(const RenderCase& c, std::ostream* os) { *os << c.name; }

class HostRenderCases : public HostRender, public testing::WithParamInterface<RenderCase> {};

// The rate differs from the effect's start-up 44.1 kHz, so a host that skips the mains cycle
// after setting it gets a different hold length and fails the comparison.
TEST_P(HostRenderCases, OutputEqualsTheBinaryInterfaceBitForBit) {
    const RenderCase c = GetParam();
    // 3001 frames is no multiple of 37 or 512, so those runs end on a partial block: 81 blocks of
    // 37 leave 4 frames.
    const Sound in = testSignal(c.rate, c.channels, 3001);
    writeSound(dir / "run" / "in.wav", in);

    std::vector<std::string> args = {"--in", "in.wav", "--out", "out.wav"};
    // A block of 0 leaves the option out, so the host's own default is put to the test; the direct
    // run below then uses 512.
    if (c.block)
        args.insert(args.end(), {"--block", std::to_string(c.block)});
    // Kept in a variable because both iterators of the insert must come from the same vector; two
    // calls would give two vectors.
    const auto extra = settingArgs();
    args.insert(args.end(), extra.begin(), extra.end());
    const HostRun run = host(args);
    ASSERT_EQ(run.exitCode, 0) << run.err;
    // The output was named by a relative path, yet the message must hold the full one.
    EXPECT_NE(run.out.find((dir / "run" / "out.wav").string()), std::string::npos) << run.out;

    const Sound out = readSound(dir / "run" / "out.wav");
    EXPECT_EQ(out.rate, c.rate);
    EXPECT_EQ(out.channels, c.channels);
    EXPECT_EQ(out.format, SF_FORMAT_WAV | SF_FORMAT_FLOAT);
    const std::vector<float> expected = throughBinaryInterface(in, c.block ? c.block : 512);
    // Stops here on a wrong length, before the longer comparison of contents.
    ASSERT_EQ(out.samples.size(), in.samples.size());
    EXPECT_EQ(bits(out.samples), bits(expected));
    // Guards against a render that merely copies its input, which could otherwise go unnoticed if
    // both sides did the same.
    EXPECT_NE(bits(out.samples), bits(in.samples));
    EXPECT_EQ(runFolder(), (std::vector<std::string>{"in.wav", "out.wav"}));
}

// Between them the cases cover three rates, mono and stereo, an odd block size, the default one
// and the smallest possible.
INSTANTIATE_TEST_SUITE_P(Files, HostRenderCases,
                         testing::Values(RenderCase{"Stereo48kBlock37", 48000, 2, 37},
                                         RenderCase{"MonoDefaultBlock", 44100, 1, 0},
                                         RenderCase{"StereoBlock1", 96000, 2, 1}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(HostRender, BuiltInSignalGoesToTheDefaultFileAndSaysWhere) {
    // No --out is given, so the host must choose the file name itself.
    const HostRun run = host({"--demo", "--set", "s.rate=0.25", "--set", "bits=0.5"});
    ASSERT_EQ(run.exitCode, 0) << run.err;
    const fs::path written = dir / "run" / "vorpelix-demo.wav";
    EXPECT_NE(run.out.find(written.string()), std::string::npos) << run.out;
    const Sound out = readSound(written);
    EXPECT_EQ(out.rate, 44100);
    EXPECT_EQ(out.channels, 2);
    // At least two seconds of sound at 44.1 kHz.
    EXPECT_GE(out.frames(), 2u * 44100u);
    // The gate closes on the silence between the chords: a long run of exact zeros.
    std::size_t zeros = 0, longest = 0;
    for (std::size_t i = 0; i < out.frames(); ++i) {
        // A frame counts only if both channels are exactly zero, and one sounding sample restarts
        // the count. Quiet noise would therefore not pass for a closed gate.
        zeros = out.samples[2 * i] == 0.0f && out.samples[2 * i + 1] == 0.0f ? zeros + 1 : 0;
        longest = std::max(longest, zeros);
    }
    // 4410 frames are a tenth of a second at this rate.
    EXPECT_GT(longest, 4410u);
    EXPECT_EQ(runFolder(), std::vector<std::string>{"vorpelix-demo.wav"});
}

// A command line that must fail, with the exit code and a piece of the message expected on stderr.
struct ErrorCase {
    const char* name;
    std::vector<std::string> args;
    int exitCode;
    const char* message;
};
void PrintTo(const ErrorCase& c, std::ostream* os) { *os << c.name; }

class HostErrors : public HostRender, public testing::WithParamInterface<ErrorCase> {};

TEST_P(HostErrors, SayWhatIsWrongAndLeaveNoOutput) {
    // Both input files exist in every case, used or not, so one folder listing fits them all.
    writeSound(dir / "run" / "in.wav", testSignal(44100, 2, 100));
    // The temporary stream is destroyed at the end of this statement, which writes the text out
    // before the host starts.
    std::ofstream(dir / "run" / "notes.txt") << "not a sound\n";
    const HostRun run = host(GetParam().args);
    EXPECT_EQ(run.exitCode, GetParam().exitCode) << run.err;
    EXPECT_NE(run.err.find(GetParam().message), std::string::npos) << run.err;
    // The two inputs must be the only files, so a failed run may leave neither out.wav nor a
    // partial file.
    EXPECT_EQ(runFolder(), (std::vector<std::string>{"in.wav", "notes.txt"}));
}

// Exit code 1 goes with files, parameter names and values that cannot be used, 2 with a bad
// --block option. Among the latter, "64k" starts with a valid number but has text after it,
// 99999999999 does not fit in 32 bits, and the last case ends right after the option.
INSTANTIATE_TEST_SUITE_P(
    Cases, HostErrors,
    testing::Values(
        ErrorCase{"MissingInput", {"--in", "missing.wav", "--out", "out.wav"}, 1, "cannot read 'missing.wav': no such file"},
        ErrorCase{"InputIsAFolder", {"--in", ".", "--out", "out.wav"}, 1, "it is a directory"},
        ErrorCase{"NotAudio", {"--in", "notes.txt", "--out", "out.wav"}, 1, "'notes.txt' is not an audio file"},
        ErrorCase{"UnknownParameter", {"--in", "in.wav", "--out", "out.wav", "--set", "Bits=0.5"}, 1,
                  "no parameter named 'Bits'"},
        ErrorCase{"ValueNotANumber", {"--in", "in.wav", "--out", "out.wav", "--set", "bits=half"}, 1,
                  "'half' is not a number"},
        ErrorCase{"UnwritableOutput", {"--in", "in.wav", "--out", "no/such/folder/out.wav"}, 1,
                  "cannot write 'no/such/folder/out.wav'"},
        ErrorCase{"BlockZero", {"--in", "in.wav", "--out", "out.wav", "--block", "0"}, 2, "--block wants"},
        ErrorCase{"BlockNegative", {"--in", "in.wav", "--out", "out.wav", "--block", "-32"}, 2, "--block wants"},
        ErrorCase{"BlockNotANumber", {"--in", "in.wav", "--out", "out.wav", "--block", "64k"}, 2, "--block wants"},
        ErrorCase{"BlockTooLarge", {"--in", "in.wav", "--out", "out.wav", "--block", "99999999999"}, 2,
                  "--block wants"},
        ErrorCase{"BlockWithoutValue", {"--in", "in.wav", "--out", "out.wav", "--block"}, 2, "--block wants a value"}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace vorpelix::test
