// Where the host's render goes, run as a user runs it: devices, FIFOs, links, names of any legal
// length, the input itself, a full disk, stop signals mid-render, values out of range.
#include <gtest/gtest.h>
#include <sndfile.h>

#include <fcntl.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "Plugins.h"
#include "Process.h"
#include "SparseInputs.h"
#include "TextFiles.h"

namespace vorpelix::test {
namespace {

namespace fs = std::filesystem;

// A stereo float file of a sine and an arbitrary ramp, short unless asked.
void smallInput(const fs::path& path, std::size_t frames = 4000, int format = SF_FORMAT_WAV | SF_FORMAT_FLOAT) {
    // Opening for writing, libsndfile takes the rate, the channel count and the format from this
    // struct, so they must be set before sf_open.
    SF_INFO info{};
    info.samplerate = 48000;
    info.channels = 2;
    info.format = format;
    // Interleaved, two samples a frame: the default 4000 frames make 8000 floats.
    std::vector<float> samples(2 * frames);
    // The index counts samples, not frames, so left and right differ and swapped channels would
    // show. The sine stays within 0.4 and the ramp ends at 96 / 500 = 0.192, so the sum stays
    // below 0.6 and a 16-bit format holds it without clipping.
    for (std::size_t i = 0; i < samples.size(); ++i)
        samples[i] = 0.4f * std::sin(0.017f * static_cast<float>(i)) + static_cast<float>(i % 97) / 500.0f;
    SNDFILE* f = sf_open(path.c_str(), SFM_WRITE, &info);
    // A fatal failure leaves only this function; the calling setup goes on and the test is marked
    // as failed.
    ASSERT_NE(f, nullptr) << sf_strerror(nullptr);
    sf_writef_float(f, samples.data(), static_cast<sf_count_t>(frames));
    sf_close(f);
}

// Shared by render() and Folder::reference(), so that a case's output and its reference can be
// compared byte for byte.
const std::vector<std::string> kSettings = {"--set", "bits=0.4", "--set", "s.rate=0.3"};

// Keeps the raw wait status rather than an exit code, because the test must tell a host that
// exited from one that a signal ended.
struct HostRun {
    int status = 0;  // as waitpid gives it
    std::string err;
};

// The case's folder `run`, where the host writes, and what a case keeps to check it afterwards.
struct Folder {
    // Holds `run` and, beside it, the reference renders, which therefore never show up in names().
    fs::path root;
    fs::path run;
    std::string kept;       // bytes a case expects to find unchanged
    std::string skip;       // why the case cannot run here
    fs::path mounted;       // a file system mounted for the case
    std::thread reader;     // reads a FIFO while the host writes it
    int fifoWriter = -1;    // the test's own writing end of that FIFO
    std::string fromFifo;

    // The order matters: a read on a FIFO reports the end only when no writing end is open, so
    // joining before closing could wait for ever. A second call does nothing, which lets both the
    // test body and TearDown make it.
    void endFifo() {
        if (fifoWriter >= 0)
            ::close(fifoWriter);
        fifoWriter = -1;
        if (reader.joinable())
            reader.join();
    }

    // Gives a plain path inside `run`, so a further `/`, as in f / "sub" / "new.wav", is the usual
    // one of std::filesystem::path.
    fs::path operator/(const std::string& name) const { return run / name; }

    // Lists one level only, links and folders included. A directory is iterated in no particular
    // order, hence the sort before cases compare the list with a fixed one.
    std::vector<std::string> names(const fs::path& folder) const {
        std::vector<std::string> found;
        for (const auto& e : fs::directory_iterator(folder))
            found.push_back(e.path().filename().string());
        std::sort(found.begin(), found.end());
        return found;
    }
    std::vector<std::string> names() const { return names(run); }

    // What the host writes for these arguments into an ordinary new file.
    std::string reference(const std::string& input) {
        // The counter gives each call a new name, reference-0.wav and then reference-1.wav, so no
        // reference render replaces an earlier file.
        const fs::path out = root / ("reference-" + std::to_string(references++) + ".wav");
        // `input` is a name inside `run` and must still be there, since checks call this after the
        // host's run under test.
        std::vector<std::string> args = {"--in", (run / input).string(), "--out", out.string()};
        args.insert(args.end(), kSettings.begin(), kSettings.end());
        const HostRun r = host(args);
        EXPECT_EQ(r.status, 0) << r.err;
        return readBytes(out);
    }

    // A file that cannot be opened reads as an empty string, so a missing output shows up as a
    // mismatch in the comparison, not as an exception.
    static std::string readBytes(const fs::path& path) {
        std::ifstream f(path, std::ios::binary);
        return std::string(std::istreambuf_iterator<char>(f), {});
    }

    // Runs the host on the plug-in; with `signal`, sends it once the host has written 1 MiB of
    // a file that was not there before, optionally to a host that inherited it as ignored.
    HostRun host(const std::vector<std::string>& args, int signal = 0, bool ignored = false) {
        std::vector<std::string> argv = {VORPELIX_HOST_PATH, kVorpelix.path};
        argv.insert(argv.end(), args.begin(), args.end());
        // Taken before the host starts: the input and any old target are already large or present,
        // and must not count as a sign that the render is under way.
        const auto before = names();
        // An ignored signal stays ignored across fork and exec, whereas a handler would be reset.
        // The test process therefore ignores it just while the child is being made.
        if (ignored)
            std::signal(signal, SIG_IGN);
        ChildProcess child(argv);
        // Back to the default at once, so that neither the test process nor a host started later
        // keeps ignoring the signal.
        if (ignored)
            std::signal(signal, SIG_DFL);
        if (signal) {
            const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(60);
            bool writing = false;
            while (!writing && std::chrono::steady_clock::now() < end) {
                for (const auto& e : fs::directory_iterator(run)) {
                    // A file may be renamed or removed between the listing and this call, and an
                    // entry may be a folder. With the error code such an entry is passed over
                    // instead of throwing.
                    std::error_code ec;
                    const auto size = fs::file_size(e.path(), ec);
                    // 1u << 20 is 1,048,576 bytes, enough to show that samples and not just a
                    // header have been written. An existing target never counts, so a case that
                    // sends a signal needs the host to grow a file under a new name in `run`.
                    if (!ec && size >= (1u << 20) &&
                        std::find(before.begin(), before.end(), e.path().filename().string()) == before.end())
                        writing = true;
                }
                std::this_thread::sleep_for(std::chrono::milliseconds(5));
            }
            // Not fatal: after the 60 seconds the signal is sent all the same, and the run is
            // still waited for and reported.
            EXPECT_TRUE(writing) << "the host never started writing";
            child.signal(signal);
        }
        // The status and the error text are collected only after the wait for the host's end.
        child.finish(120000);
        return {child.waitStatus(), child.errors()};
    }

    int references = 0;
};

// One row of the table below. The setup fills the folder and gives the arguments, the host runs
// with them, and the check looks at what is left; both functions get the same Folder, so a setup
// can leave bytes in `kept` for its check.
struct OutputCase {
    const char* name;
    // Makes the case's files and returns the host's arguments after the plug-in.
    std::function<std::vector<std::string>(Folder&)> setup;
    int exitCode;         // or, with `signal` not ignored, the signal the host must end by
    // Not owned: the text must live as long as the case does, which is why built messages are held
    // in static storage.
    const char* message;  // part of what it says on standard error; empty: anything
    std::function<void(Folder&)> check;
    int signal = 0;  // sent once the render is writing
    bool signalIgnored = false;
};
// GoogleTest finds this by its name and argument type, and prints the case's name instead of the
// bytes of the struct.
void PrintTo(const OutputCase& c, std::ostream* os) { *os << c.name; }

// Arguments for an ordinary run. The settings must stay those of Folder::reference(), or the byte
// comparisons would fail.
std::vector<std::string> render(const std::string& in, const std::string& out) {
    std::vector<std::string> args = {"--in", in, "--out", out};
    args.insert(args.end(), kSettings.begin(), kSettings.end());
    return args;
}

// GoogleTest makes a new fixture object for each case, so the Folder starts out empty every time.
class HostOutput : public testing::TestWithParam<OutputCase> {
protected:
    void SetUp() override {
        // The name of a parameterized test holds a slash, as in LandsWholeOrNotAtAll/DeviceNode.
        // Left in, it would make a nested path, so it becomes a dash. The process id in the
        // folder's name keeps test processes running at the same time apart.
        std::string name = testing::UnitTest::GetInstance()->current_test_info()->name();
        std::replace(name.begin(), name.end(), '/', '-');
        folder.root = fs::temp_directory_path() / ("vorpelix-output-" + std::to_string(::getpid()) + "-" + name);
        // Clears what an earlier process with the same id may have left.
        fs::remove_all(folder.root);
        folder.run = folder.root / "run";
        fs::create_directories(folder.run);
    }
    void TearDown() override {
        // Runs after a skip or a fatal failure too, when the test body may not have reached its
        // own call. A std::thread destroyed while still joinable would end the whole test program.
        folder.endFifo();
        // Must come before the removal, since a mount point cannot be removed while something is
        // mounted on it. MNT_DETACH takes it out of the tree even if a file on it is still open.
        if (!folder.mounted.empty())
            ::umount2(folder.mounted.c_str(), MNT_DETACH);
        fs::remove_all(folder.root);
    }
    Folder folder;
};

TEST_P(HostOutput, LandsWholeOrNotAtAll) {
    const OutputCase& c = GetParam();
    const auto args = c.setup(folder);
    // Asked only after the setup, because it is the setup that finds out whether the device node
    // or the mount can be made.
    if (!folder.skip.empty())
        GTEST_SKIP() << folder.skip;
    const HostRun run = folder.host(args, c.signal, c.signalIgnored);
    // A host stopped by a signal must die of that signal, not exit with a code, so that whoever
    // started it can see why it ended. With the signal ignored, the run must end as an ordinary
    // one.
    if (c.signal && !c.signalIgnored) {
        ASSERT_TRUE(WIFSIGNALED(run.status) && WTERMSIG(run.status) == c.signal)
            << "status " << run.status << ": " << run.err;
        // One line from the host, whatever the plug-in printed.
        std::size_t lines = 0;
        // Each search starts one character after the last match, so every occurrence of the prefix
        // is counted once; npos ends the loop.
        for (std::size_t at = 0; (at = run.err.find("vorpelix-host:", at)) != std::string::npos; ++at)
            ++lines;
        EXPECT_EQ(lines, 1u) << run.err;
    } else {
        ASSERT_TRUE(WIFEXITED(run.status)) << "status " << run.status << ": " << run.err;
        EXPECT_EQ(WEXITSTATUS(run.status), c.exitCode) << run.err;
    }
    // An empty message is found at position 0 of any text, so such cases pass whatever the host
    // prints.
    EXPECT_NE(run.err.find(c.message), std::string::npos) << run.err;
    // Has to come before the check: the reader thread fills `fromFifo`, and only after the join is
    // it complete and free to be read here.
    folder.endFifo();
    c.check(folder);
}

// A `--set` that must stop the run before any output exists.
OutputCase badValue(const char* name, const std::string& parameter, const std::string& value) {
    static std::vector<std::string> messages;  // the cases outlive this call
    // For "bits" and "2" this gives: --set bits: '2' is not a number from 0 to 1. The value is
    // quoted as typed, so an empty one shows as '' and the blank in '0.5 ' can be seen.
    messages.push_back("--set " + parameter + ": '" + value + "' is not a number from 0 to 1");
    // The setup runs long after this function has returned, so it captures copies of the parameter
    // and the value.
    return {name,
            [=](Folder& f) {
                smallInput(f / "in.wav");
                return std::vector<std::string>{"--in", (f / "in.wav").string(), "--out", (f / "out.wav").string(),
                                                "--set", parameter + "=" + value};
            },
            1, messages.back().c_str(), [](Folder& f) { EXPECT_EQ(f.names(), std::vector<std::string>{"in.wav"}); }};
}

// A FIFO with a reader that takes at most `limit` bytes. The test holds a writing end too, so
// that the reader ends even when the host never opens the FIFO.
void readFifo(Folder& f, std::size_t limit) {
    ::mkfifo((f / "fifo").c_str(), 0644);
    // Opened for reading first and without blocking, since a blocking open would wait for a
    // writer. With a reader in place, the open for writing on the next line returns at once.
    // O_CLOEXEC keeps both ends out of the host: a reading end inherited there would stop the pipe
    // from ever breaking.
    const int in = ::open((f / "fifo").c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    f.fifoWriter = ::open((f / "fifo").c_str(), O_WRONLY | O_CLOEXEC);
    ::fcntl(in, F_SETFL, 0);  // blocking reads from here on
    // The thread holds a reference to the folder, so endFifo() must join it before the folder goes
    // away, and nothing else may touch `fromFifo` until then.
    f.reader = std::thread([&f, in, limit] {
        char buffer[65536];
        // The limit is looked at before each read, and one read can bring up to 65536 bytes. With
        // a limit of 1000 the thread stops after the read that brings the total to 1000 or more;
        // otherwise it stops at the end of the data or on an error.
        for (ssize_t n; f.fromFifo.size() < limit && (n = ::read(in, buffer, sizeof buffer)) > 0;)
            f.fromFifo.append(buffer, static_cast<std::size_t>(n));
        ::close(in);
    });
}

// A FIFO as the output: it stays a FIFO and the reader gets byte for byte what a regular file
// gets, sizes in the header included.
OutputCase intoFifo(const char* name, const std::string& input, int format) {
    return {name,
            [=](Folder& f) {
                smallInput(f / input, 4000, format);
                // No limit in effect: the reader goes on until both the host's writing end and the
                // test's own are closed.
                readFifo(f, SIZE_MAX);
                return render((f / input).string(), (f / "fifo").string());
            },
            0, "",
            [=](Folder& f) {
                EXPECT_TRUE(fs::is_fifo(f / "fifo"));
                // Also shows that the host left no helper file beside the FIFO.
                EXPECT_EQ(f.names(), (std::vector<std::string>{"fifo", input}));
                EXPECT_EQ(f.fromFifo, f.reference(input));
            }};
}

// The input given again as the output, by whatever name: refused, the input untouched.
OutputCase sameFile(const char* name, const std::function<std::string(Folder&)>& outputName) {
    return {name,
            [=](Folder& f) {
                smallInput(f / "in.wav");
                // Read before the host runs, for the check to compare with afterwards.
                f.kept = Folder::readBytes(f / "in.wav");
                // The name is asked for only now, when in.wav exists, because a hard link can only
                // be made to an existing file.
                return render((f / "in.wav").string(), (f / outputName(f)).string());
            },
            1, "is the input", [](Folder& f) { EXPECT_EQ(Folder::readBytes(f / "in.wav"), f.kept); }};
}

// A long render, stopped by a signal: the target keeps what it held, and nothing else is left.
OutputCase stopped(const char* name, int signal) {
    static std::vector<std::string> messages;
    messages.push_back(std::string("stopped by ") + name + "; nothing was written");
    return {name,
            [](Folder& f) {
                // 200,000,000 frames of 4 bytes are 800 MB of samples, so that the render is still
                // going when the signal arrives.
                sparseWav(f / "long.wav", 200'000'000);
                // This file is there before the run, so host() waits for another, new file to grow
                // before it sends the signal.
                std::ofstream(f / "out.wav") << "the user's";
                return render((f / "long.wav").string(), (f / "out.wav").string());
            },
            0, messages.back().c_str(),
            [](Folder& f) {
                EXPECT_EQ(f.names(), (std::vector<std::string>{"long.wav", "out.wav"}));
                EXPECT_EQ(Folder::readBytes(f / "out.wav"), "the user's");
            },
            signal};
}

bool isRoot() { return ::geteuid() == 0; }

// The last argument names each case after its `name`, which must therefore be unique and made of
// letters and digits only, as GoogleTest requires.
INSTANTIATE_TEST_SUITE_P(
    Cases, HostOutput,
    testing::Values(
        badValue("NaN", "bits", "nan"), badValue("NaNWithBlank", "Dry Thru", "nan"),
        badValue("Infinity", "Out Gain", "inf"), badValue("Negative", "s.rate", "-1"),
        badValue("AboveOne", "bits", "2"), badValue("BeyondFloat", "bits", "1e39"),
        badValue("Empty", "bits", ""), badValue("TrailingJunk", "bits", "0.5 "),
        OutputCase{"DeviceNode",
                   [](Folder& f) {
                       // Character device 1, 3 is the null device on Linux. Even root may be
                       // refused, in some containers for instance, so a failed mknod skips the
                       // case as well.
                       if (!isRoot() || ::mknod((f / "null").c_str(), S_IFCHR | 0666, makedev(1, 3)) != 0)
                           f.skip = "making a device node needs root";
                       smallInput(f / "in.wav");
                       return render((f / "in.wav").string(), (f / "null").string());
                   },
                   0, "",
                   [](Folder& f) {
                       struct stat s{};
                       // lstat does not follow links, so this looks at the entry itself: a regular
                       // file or a link put in place of the node would be noticed.
                       ASSERT_EQ(::lstat((f / "null").c_str(), &s), 0);
                       EXPECT_TRUE(S_ISCHR(s.st_mode));
                       EXPECT_EQ(f.names(), (std::vector<std::string>{"in.wav", "null"}));
                   }},
        intoFifo("WavIntoAFifo", "in.wav", SF_FORMAT_WAV | SF_FORMAT_FLOAT),
        intoFifo("AiffIntoAFifo", "in.aiff", SF_FORMAT_AIFF | SF_FORMAT_PCM_16),
        OutputCase{"FifoReaderLeaves",
                   [](Folder& f) {
                       // 200,000 stereo float frames are 1.6 MB, far more than a pipe buffers by
                       // default, so the host still has data to write when the reader leaves. The
                       // test's own end is a writing one and does not keep the pipe whole.
                       smallInput(f / "in.wav", 200'000);
                       readFifo(f, 1000);
                       return render((f / "in.wav").string(), (f / "fifo").string());
                   },
                   1, "fifo': Broken pipe", [](Folder& f) { EXPECT_TRUE(fs::is_fifo(f / "fifo")); }},
        OutputCase{"LinkToAFile",
                   [](Folder& f) {
                       smallInput(f / "in.wav");
                       std::ofstream(f / "target.wav") << "old";
                       // A relative target is resolved from the link's own folder, not from the
                       // working directory of the host.
                       fs::create_symlink("target.wav", f / "link.wav");
                       return render((f / "in.wav").string(), (f / "link.wav").string());
                   },
                   0, "",
                   [](Folder& f) {
                       // The link itself must survive with the same text, while the new bytes land
                       // in the file it points to.
                       EXPECT_EQ(fs::read_symlink(f / "link.wav"), "target.wav");
                       EXPECT_EQ(Folder::readBytes(f / "target.wav"), f.reference("in.wav"));
                       EXPECT_EQ(f.names(), (std::vector<std::string>{"in.wav", "link.wav", "target.wav"}));
                   }},
        OutputCase{"DanglingLinkIntoAFolder",
                   [](Folder& f) {
                       smallInput(f / "in.wav");
                       fs::create_directory(f / "sub");
                       // The folder exists but the file does not, so the host has to create it
                       // where the link points, not beside the link.
                       fs::create_symlink("sub/new.wav", f / "link.wav");
                       return render((f / "in.wav").string(), (f / "link.wav").string());
                   },
                   0, "",
                   [](Folder& f) {
                       EXPECT_TRUE(fs::is_symlink(f / "link.wav"));
                       EXPECT_EQ(Folder::readBytes(f / "sub" / "new.wav"), f.reference("in.wav"));
                       EXPECT_EQ(f.names(f / "sub"), std::vector<std::string>{"new.wav"});
                       // The mode of a file written directly.
                       const mode_t mask = ::umask(0);
                       ::umask(mask);
                       struct stat s{};
                       ASSERT_EQ(::stat((f / "sub" / "new.wav").c_str(), &s), 0);
                       // With a umask of 022, for example, the file must have mode 0644. A
                       // temporary file's private mode, such as 0600, would fail here.
                       EXPECT_EQ(s.st_mode & 07777, 0666 & ~mask);
                   }},
        OutputCase{"ReplacedFileKeepsItsMode",
                   [](Folder& f) {
                       smallInput(f / "in.wav");
                       std::ofstream(f / "out.wav") << "old";
                       ::chmod((f / "out.wav").c_str(), 0604);
                       return render((f / "in.wav").string(), (f / "out.wav").string());
                   },
                   0, "",
                   [](Folder& f) {
                       struct stat s{};
                       ASSERT_EQ(::stat((f / "out.wav").c_str(), &s), 0);
                       // 0604 is not what a new file gets under the common umask 022, which is
                       // 0644, so a target replaced without its mode being carried over is
                       // noticed.
                       EXPECT_EQ(s.st_mode & 07777, 0604u);
                       EXPECT_EQ(Folder::readBytes(f / "out.wav"), f.reference("in.wav"));
                   }},
        OutputCase{"UsersPartialFile",
                   [](Folder& f) {
                       smallInput(f / "in.wav");
                       // A name that a host might pick for its own unfinished output; the user's
                       // file must be neither overwritten nor removed.
                       std::ofstream(f / "out.wav.partial") << "mine";
                       return render((f / "in.wav").string(), (f / "out.wav").string());
                   },
                   0, "",
                   [](Folder& f) {
                       EXPECT_EQ(Folder::readBytes(f / "out.wav.partial"), "mine");
                       EXPECT_EQ(Folder::readBytes(f / "out.wav"), f.reference("in.wav"));
                       EXPECT_EQ(f.names(), (std::vector<std::string>{"in.wav", "out.wav", "out.wav.partial"}));
                   }},
        OutputCase{"NameOf250Characters",
                   [](Folder& f) {
                       smallInput(f / "in.wav");
                       // 246 + 4 = 250 characters, within the usual limit of 255 bytes for a name.
                       // Just 5 are left, so a temporary name made by adding ".partial" would come
                       // to 258 and be refused.
                       return render((f / "in.wav").string(), (f / (std::string(246, 'n') + ".wav")).string());
                   },
                   0, "",
                   [](Folder& f) {
                       EXPECT_EQ(Folder::readBytes(f / (std::string(246, 'n') + ".wav")), f.reference("in.wav"));
                       EXPECT_EQ(f.names().size(), 2u);
                   }},
        OutputCase{"Folder",
                   [](Folder& f) {
                       smallInput(f / "in.wav");
                       fs::create_directory(f / "out.wav");
                       return render((f / "in.wav").string(), (f / "out.wav").string());
                   },
                   1, "out.wav': Is a directory",
                   [](Folder& f) { EXPECT_TRUE(fs::is_empty(f / "out.wav")); }},
        sameFile("SameName", [](Folder&) { return std::string("in.wav"); }),
        sameFile("SymbolicLink",
                 [](Folder& f) {
                     fs::create_symlink("in.wav", f / "out.wav");
                     return std::string("out.wav");
                 }),
        sameFile("HardLink",
                 [](Folder& f) {
                     // Both names lead to the same inode and neither is a link to follow, so
                     // comparing resolved paths would not show that they are one file.
                     fs::create_hard_link(f / "in.wav", f / "out.wav");
                     return std::string("out.wav");
                 }),
        OutputCase{"DiskFills",
                   [](Folder& f) {
                       fs::create_directory(f / "small");
                       if (!isRoot() || ::mount("tmpfs", (f / "small").c_str(), "tmpfs", 0, "size=1m") != 0) {
                           f.skip = "mounting a small tmpfs needs root";
                       } else {
                           // Set only once the mount has succeeded, so that TearDown unmounts
                           // nothing else.
                           f.mounted = f / "small";
                           std::ofstream(f / "small" / "out.wav") << "old";
                       }
                       // 300,000 frames are 1.2 MB even at 16 bits, more than the 1 MiB file
                       // system holds. The input lies outside it, so only the output runs out of
                       // room.
                       sparseWav(f / "mid.wav", 300'000);
                       return render((f / "mid.wav").string(), (f / "small" / "out.wav").string());
                   },
                   1, "small/out.wav': No space left on device",
                   [](Folder& f) {
                       // The unfinished output must be gone and the old target whole, though the
                       // write failed midway.
                       EXPECT_EQ(f.names(f / "small"), std::vector<std::string>{"out.wav"});
                       EXPECT_EQ(Folder::readBytes(f / "small" / "out.wav"), "old");
                   }},
        OutputCase{"TooLongForAiff",
                   [](Folder& f) {
                       // 600,000,000 frames are 2.4 GB at 16 bits, which the 32-bit sizes of the
                       // input's header can still hold. At 4 bytes a sample the output would need
                       // 4.8 GB, which they cannot.
                       sparseAiff(f / "in.aiff", 600'000'000);
                       return render((f / "in.aiff").string(), (f / "out.aiff").string());
                   },
                   1, "more than AIFF",
                   [](Folder& f) { EXPECT_EQ(f.names(), std::vector<std::string>{"in.aiff"}); }},
        stopped("SIGINT", SIGINT), stopped("SIGTERM", SIGTERM), stopped("SIGHUP", SIGHUP),
        OutputCase{"IgnoredSIGHUP",
                   [](Folder& f) {
                       // Long enough for the signal to arrive during the render, yet short enough
                       // to be rendered to the end, as this case requires.
                       sparseWav(f / "long.wav", 20'000'000);
                       return render((f / "long.wav").string(), (f / "out.wav").string());
                   },
                   0, "",
                   [](Folder& f) {
                       // framesOf() gives -1 for an unreadable file, so this fails for a broken
                       // header as well as for a short output.
                       EXPECT_EQ(framesOf(f / "out.wav"), 20'000'000);
                       EXPECT_EQ(f.names(), (std::vector<std::string>{"long.wav", "out.wav"}));
                   },
                   SIGHUP, true}),
    [](const auto& info) { return std::string(info.param.name); });

// Two renders of different settings into one target at once: each lands whole, one after the
// other, so the target ends as one of them.
TEST(HostOutputTogether, TwoRendersIntoOneTargetEachLandWhole) {
    // Used without the fixture, so this test makes and removes its own folders.
    Folder f;
    f.root = fs::temp_directory_path() / ("vorpelix-output-together-" + std::to_string(::getpid()));
    f.run = f.root / "run";
    fs::remove_all(f.root);
    fs::create_directories(f.run);
    // Kept in `root`, so that `run` holds nothing but the target and whatever the hosts put beside
    // it.
    smallInput(f.root / "in.wav", 1'500'000);
    // Starts a host without waiting for it, which Folder::host() would do; the pointer keeps the
    // process object alive until finish() is called.
    auto start = [&](const char* bits, const fs::path& out) {
        return std::make_unique<ChildProcess>(std::vector<std::string>{VORPELIX_HOST_PATH, kVorpelix.path, "--in",
                                                                       (f.root / "in.wav").string(), "--out",
                                                                       out.string(), "--set", bits});
    };
    // Both hosts are started before either is waited for, so that their renders overlap.
    auto first = start("bits=0.2", f / "out.wav");
    auto second = start("bits=0.9", f / "out.wav");
    EXPECT_EQ(first->finish(60000), 0) << first->errors();
    EXPECT_EQ(second->finish(60000), 0) << second->errors();
    EXPECT_EQ(f.names(), std::vector<std::string>{"out.wav"});
    const std::string landed = Folder::readBytes(f / "out.wav");

    // The same two renders one at a time, for comparison. They share one file name, so its bytes
    // are read before the next render replaces them.
    std::vector<std::string> alone;
    for (const char* bits : {"bits=0.2", "bits=0.9"}) {
        auto one = start(bits, f.root / "alone.wav");
        EXPECT_EQ(one->finish(60000), 0) << one->errors();
        alone.push_back(Folder::readBytes(f.root / "alone.wav"));
    }
    // Without a difference between the two, the next check could not tell one render from a
    // mixture of both.
    EXPECT_NE(alone[0], alone[1]);
    EXPECT_TRUE(landed == alone[0] || landed == alone[1]) << "the target holds neither render whole";
    fs::remove_all(f.root);
}

}  // namespace
}  // namespace vorpelix::test
