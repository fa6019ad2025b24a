// Where a render's output lands on a POSIX system, and the stop signals during a render.
#include "OutputFile.h"

#include <fcntl.h>
#include <limits.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace vorpelix::host {

namespace {

// What the stop handler needs, kept where it can read it without allocating: the temporary
// file's name (changed only with the stop signals blocked) and the end of its line.
char temporaryName[PATH_MAX + 32];
volatile sig_atomic_t haveTemporary = 0;
char outcome[PATH_MAX + 64] = "; nothing was written\n";
volatile sig_atomic_t progressOnLine = 0;

constexpr int kStopSignals[] = {SIGINT, SIGTERM, SIGHUP};

void writeText(const char* text) {
    std::size_t left = std::strlen(text);
    while (left > 0) {
        const ssize_t n = ::write(STDERR_FILENO, text, left);
        if (n <= 0)
            return;
        text += n;
        left -= static_cast<std::size_t>(n);
    }
}

void onStopSignal(int number) {
    if (haveTemporary)
        ::unlink(temporaryName);
    if (progressOnLine)
        writeText("\n");
    writeText("vorpelix-host: stopped by ");
    writeText(number == SIGINT ? "SIGINT" : number == SIGTERM ? "SIGTERM" : "SIGHUP");
    writeText(outcome);
    ::signal(number, SIG_DFL);
    sigset_t self;
    sigemptyset(&self);
    sigaddset(&self, number);
    ::sigprocmask(SIG_UNBLOCK, &self, nullptr);
    ::raise(number);
}

// Holds the stop signals off while the temporary file's name and its existence disagree.
class StopSignalsHeld {
public:
    StopSignalsHeld() {
        sigset_t stops;
        sigemptyset(&stops);
        for (int s : kStopSignals)
            sigaddset(&stops, s);
        ::sigprocmask(SIG_BLOCK, &stops, &previous);
    }
    ~StopSignalsHeld() { ::sigprocmask(SIG_SETMASK, &previous, nullptr); }

private:
    sigset_t previous;
};

std::string folderOf(const std::string& path) {
    const auto slash = path.find_last_of('/');
    if (slash == std::string::npos)
        return ".";
    return slash == 0 ? "/" : path.substr(0, slash);
}

std::string cannotWrite(const OutputTarget& target, int error) {
    return "cannot write '" + target.given + "': " + std::strerror(error);
}

}  // namespace

bool resolveOutput(const std::string& path, const std::string& input, OutputTarget& target, std::string& error) {
    target = OutputTarget{};
    target.given = path;
    std::string current = path;
    // A chain of links, dangling or not, ends at the name the file has or will have.
    for (int hops = 0;; ++hops) {
        struct stat link{};
        if (::lstat(current.c_str(), &link) != 0) {
            if (errno == ENOENT)
                break;
            error = cannotWrite(target, errno);
            return false;
        }
        if (!S_ISLNK(link.st_mode))
            break;
        if (hops == 40) {
            error = cannotWrite(target, ELOOP);
            return false;
        }
        std::string next(PATH_MAX, '\0');
        const ssize_t n = ::readlink(current.c_str(), next.data(), next.size());
        if (n < 0) {
            error = cannotWrite(target, errno);
            return false;
        }
        next.resize(static_cast<std::size_t>(n));
        current = next.front() == '/' ? next : folderOf(current) + "/" + next;
    }
    target.resolved = current;

    struct stat file{};
    if (::stat(current.c_str(), &file) != 0) {
        if (errno != ENOENT) {
            error = cannotWrite(target, errno);
            return false;
        }
        return true;
    }
    if (S_ISDIR(file.st_mode)) {
        error = cannotWrite(target, EISDIR);
        return false;
    }
    target.exists = true;
    target.inPlace = !S_ISREG(file.st_mode);
    target.mode = file.st_mode;
    struct stat in{};
    if (!input.empty() && ::stat(input.c_str(), &in) == 0 && in.st_dev == file.st_dev && in.st_ino == file.st_ino) {
        error = "'" + path + "' is the input '" + input + "' itself; writing it would destroy what is being read";
        return false;
    }
    return true;
}

std::unique_ptr<OutputFile> OutputFile::open(const OutputTarget& target, std::string& error) {
    if (target.inPlace) {
        int fd;
        do
            fd = ::open(target.resolved.c_str(), O_WRONLY | O_NOCTTY | O_CLOEXEC);
        while (fd < 0 && errno == EINTR);
        if (fd < 0) {
            error = cannotWrite(target, errno);
            return nullptr;
        }
        const std::string end = "; '" + target.given + "' has received part of the render\n";
        if (end.size() < sizeof outcome)
            std::memcpy(outcome, end.c_str(), end.size() + 1);
        return std::unique_ptr<OutputFile>(new OutputFile(target, {}, fd));
    }

    // A short name of its own in the target's folder: any legal target name works, and no file
    // of the user's, nor another render's, is ever opened.
    std::string name = folderOf(target.resolved) + "/.vorpelix-XXXXXX";
    if (name.size() >= sizeof temporaryName) {
        error = cannotWrite(target, ENAMETOOLONG);
        return nullptr;
    }
    int fd;
    {
        StopSignalsHeld held;
        fd = ::mkostemp(name.data(), O_CLOEXEC);
        if (fd >= 0) {
            std::memcpy(temporaryName, name.c_str(), name.size() + 1);
            haveTemporary = 1;
        }
    }
    if (fd < 0) {
        error = cannotWrite(target, errno);
        return nullptr;
    }
    auto file = std::unique_ptr<OutputFile>(new OutputFile(target, name, fd));
    // The mode the file would have had if written directly, or keeps. File systems without
    // modes (FAT) refuse the change and give every file the same mode anyway.
    mode_t mode = target.mode & 07777;
    if (!target.exists) {
        mode = ::umask(0);
        ::umask(mode);
        mode = 0666 & ~mode;
    }
    ::fchmod(fd, mode);
    return file;
}

OutputFile::OutputFile(OutputTarget target, std::string temp, int fd)
    : where(std::move(target)), temporary(std::move(temp)), descriptor(fd),
      canSeek(::lseek(fd, 0, SEEK_CUR) >= 0) {}

OutputFile::~OutputFile() {
    if (descriptor >= 0)
        ::close(descriptor);
    if (!temporary.empty()) {
        StopSignalsHeld held;
        ::unlink(temporary.c_str());
        haveTemporary = 0;
    }
}

bool OutputFile::commit(std::string& error) {
    // A FIFO or terminal has nothing to flush; on a disk the data is there before its name is.
    if (!temporary.empty() && ::fsync(descriptor) != 0) {
        error = cannotWrite(where, errno);
        return false;
    }
    const int closed = ::close(descriptor);
    descriptor = -1;
    if (closed != 0 && errno != EINTR) {
        error = cannotWrite(where, errno);
        return false;
    }
    if (temporary.empty())
        return true;
    StopSignalsHeld held;
    if (::rename(temporary.c_str(), where.resolved.c_str()) != 0) {
        error = cannotWrite(where, errno);
        return false;
    }
    temporary.clear();
    haveTemporary = 0;
    return true;
}

void catchStopSignals() {
    struct sigaction action{};
    action.sa_handler = onStopSignal;
    sigemptyset(&action.sa_mask);
    for (int s : kStopSignals)
        sigaddset(&action.sa_mask, s);
    action.sa_flags = 0;
    for (int s : kStopSignals) {
        struct sigaction inherited{};
        if (::sigaction(s, nullptr, &inherited) == 0 && inherited.sa_handler == SIG_IGN)
            continue;
        ::sigaction(s, &action, nullptr);
    }
}

void showingProgressLine(bool shown) { progressOnLine = shown ? 1 : 0; }

}  // namespace vorpelix::host
