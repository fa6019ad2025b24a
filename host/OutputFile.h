// Where a render's output lands on a POSIX system: the file behind any symbolic links, written
// through a private temporary file beside it, or in place when it is a device, FIFO or terminal;
// and the stop signals that must not leave a temporary file behind.
#pragma once

#include <sys/types.h>

#include <memory>
#include <string>

namespace vorpelix::host {

struct OutputTarget {
    std::string given;     // the name as given, for messages
    std::string resolved;  // after following symbolic links
    bool exists = false;
    bool inPlace = false;  // exists and is not a regular file: written where it is, never replaced
    mode_t mode = 0;       // of the existing file
};

// Follows links and checks the target: not a folder, not the input itself (`input` empty for the
// built-in signal). False with the reason in `error`; nothing is created.
bool resolveOutput(const std::string& path, const std::string& input, OutputTarget& target, std::string& error);

// The open output: a unique temporary file in the target's folder, or the target itself when it
// is written in place.
class OutputFile {
public:
    static std::unique_ptr<OutputFile> open(const OutputTarget& target, std::string& error);
    // Removes the temporary file unless committed.
    ~OutputFile();
    OutputFile(const OutputFile&) = delete;
    OutputFile& operator=(const OutputFile&) = delete;

    int fd() const { return descriptor; }
    // Whether the output can be sought in: false for FIFOs, pipes and terminals.
    bool seekable() const { return canSeek; }
    const OutputTarget& target() const { return where; }
    // Flushes to the disk, closes and renames the temporary file over the target.
    bool commit(std::string& error);

private:
    OutputFile(OutputTarget target, std::string temporary, int fd);
    OutputTarget where;
    std::string temporary;  // empty when written in place
    int descriptor;
    bool canSeek;
};

// From here on SIGINT, SIGTERM and SIGHUP (those not inherited as ignored) end the process
// through a handler that removes the current temporary file, says so in one line and ends with
// the signal's default action, so a shell sees 128 + its number. Main thread, once.
void catchStopSignals();

// Whether a progress line is open on standard error, so that the stop message starts a line.
void showingProgressLine(bool shown);

}  // namespace vorpelix::host
