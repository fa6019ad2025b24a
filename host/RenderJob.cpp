// The host's render job: a sound file (or the built-in test signal) through the effect into a
// sound file.
#include "RenderJob.h"

#include <csignal>
#include <cstdio>
#include <filesystem>
#include <memory>

#include "Render.h"

#if VORPELIX_HAVE_SNDFILE
#include "OutputFile.h"
#include "SoundFile.h"
#endif

#if defined(_WIN32)
#include <io.h>
#define VORPELIX_ISATTY(f) _isatty(_fileno(f))
#else
#include <unistd.h>
#define VORPELIX_ISATTY(f) isatty(fileno(f))
#endif

namespace vorpelix::host {

namespace {

// Returns the exit code, so a caller can report and leave in one statement.
int fail(const std::string& message) {
    std::fprintf(stderr, "vorpelix-host: %s\n", message.c_str());
    return 1;
}

// A progress line, only for an interactive standard error and inputs long enough to wait for.
class ProgressLine {
public:
    // At 44100 Hz the line appears only above 2646000 frames, one minute of audio. The rate is
    // widened before multiplying so that the product cannot overflow an int.
    ProgressLine(std::int64_t total, int rate)
        : total(total), shown(VORPELIX_ISATTY(stderr) && total > static_cast<std::int64_t>(rate) * 60) {}
    ~ProgressLine() { finish(); }
    // Runs again from the destructor. Clearing `shown` prevents a second newline, and a percent
    // still at -1 means that nothing was printed and no newline is due.
    void finish() {
        if (shown && percent >= 0)
            std::fputs("\n", stderr);
        shown = false;
        onLine(false);
    }
    void operator()(std::int64_t done) {
        if (!shown)
            return;
        // The division rounds down, so 100 appears only when all frames are done. Redrawing only
        // on a change keeps small blocks from flooding the terminal.
        const int now = static_cast<int>(done * 100 / total);
        if (now != percent) {
            percent = now;
            std::fprintf(stderr, "\rvorpelix-host: rendering %3d%%", now);
            std::fflush(stderr);
            onLine(true);
        }
    }

private:
    static void onLine([[maybe_unused]] bool open) {
#if VORPELIX_HAVE_SNDFILE
        showingProgressLine(open);
#endif
    }
    std::int64_t total;
    bool shown;
    int percent = -1;
};

}  // namespace

#if VORPELIX_HAVE_SNDFILE

int runRender(PluginHost& host, const RenderRequest& request, const std::function<bool(PluginHost&)>& configure) {
    catchStopSignals();
    // A FIFO whose reader has gone is a failed write with a reason, not a silent death.
    std::signal(SIGPIPE, SIG_IGN);
    std::string error;
    std::unique_ptr<FrameSource> source;
    int format = SoundFileSink::demoFormat();
    if (request.input.empty()) {
        source = std::make_unique<DemoSignal>();
    } else {
        auto file = SoundFileSource::open(request.input, error);
        if (!file)
            return fail(error);
        // renderBlocks makes the same check, but only once the output is open; here it fails
        // earlier and can name the file.
        if (file->channels() != 1 && file->channels() != 2)
            return fail("'" + request.input + "' has " + std::to_string(file->channels()) +
                        " channels; only mono and stereo files can be rendered");
        // The format has to be read before the move, which leaves `file` empty; FrameSource itself
        // has no format().
        format = SoundFileSink::outputFormat(file->format());
        source = std::move(file);
    }

    // Everything that can be known to fail is checked before the output is opened.
    const std::string output = request.output.empty() ? kDemoOutput : request.output;
    OutputTarget target;
    bool downgrade = false;
    // fitLength may change both `format` and `downgrade`, so it has to run before the sink is
    // created with them. Whichever call fails first supplies the error text.
    if (!resolveOutput(output, request.input, target, error) ||
        !SoundFileSink::fitLength(format, downgrade, source->channels(), source->frames(), output, error))
        return fail(error);
    startAtRate(host, static_cast<float>(source->sampleRate()), request.blockSize);
    // No message is printed here, so `configure` has to report its own reason for stopping.
    if (!configure(host))
        return 1;

    auto file = OutputFile::open(target, error);
    if (!file)
        return fail(error);
    auto sink = SoundFileSink::create(std::move(file), format, downgrade, source->channels(), source->sampleRate(),
                                      source->frames(), error);
    if (!sink)
        return fail(error);
    ProgressLine progress(source->frames(), source->sampleRate());
    // Passed by reference because std::function would otherwise keep a copy, and the percent that
    // finish() looks at would never change.
    error = renderBlocks(host, *source, *sink, request.blockSize, std::ref(progress));
    // Ends the progress line before an error can be printed, so the message starts on a line of
    // its own.
    progress.finish();
    if (!error.empty())
        return fail(error);
    // Reached only after a complete render. Closing the sound file can still fail, so success is
    // reported only after this.
    if (!sink->commit(error))
        return fail(error);

    std::error_code ec;
    // With the error code this reports failure instead of throwing; the path is then printed as
    // given, and the finished render still counts as a success.
    const auto where = std::filesystem::absolute(output, ec);
    std::printf("wrote    %s (%s, %lld frames at %d Hz, %s, blocks of %d)\n",
                (ec ? output : where.string()).c_str(),
                request.input.empty() ? "the built-in test signal" : request.input.c_str(),
                static_cast<long long>(source->frames()), source->sampleRate(),
                source->channels() == 1 ? "mono" : "stereo", request.blockSize);
    return 0;
}

#else

// Keeps the same signature so that callers build either way; it returns 1 without starting the
// effect or calling `configure`.
int runRender(PluginHost&, const RenderRequest&, const std::function<bool(PluginHost&)>&) {
    return fail("this build of the host has no sound file support (libsndfile) and cannot render");
}

#endif

}  // namespace vorpelix::host
