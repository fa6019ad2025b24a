// The bundled host's editor options, its commands of standard input and its snapshot report, shared
// by the X11 and the Win32 editor windows.
#include <cstdio>
#include <cstdlib>
#include <string>

#include "EditorWindow.h"

namespace vorpelix::host {
namespace {

// The text counts only when strtod used up the whole of it and the number is not negative: "2.5"
// passes, while "12x" leaves `end` at the x, empty text leaves `end` at its start, and "-1" fails
// the last test.
bool parseNumber(const char* text, double& out) {
    char* end = nullptr;
    out = std::strtod(text, &end);
    return end != text && *end == 0 && out >= 0;
}

int fail(const char* why) {
    std::fprintf(stderr, "vorpelix-host: %s\n", why);
    return 1;
}

}  // namespace

// `i` moves only when an option takes its value, so the caller's loop can go on from it after any
// result. A value option that stands last on the command line falls through to notMine.
OptionResult parseEditorOption(int argc, char** argv, int& i, EditorOptions& options) {
    const std::string a = argv[i];
    const bool hasValue = i + 1 < argc;
    double number = 0;
    if (a == "--editor") {
        options.editor = true;
    } else if (a == "--log-messages") {
        options.logMessages = true;
    } else if (a == "--commands") {
        options.commands = true;
    } else if (a == "--snapshot" && hasValue) {
        options.snapshot = argv[++i];
    } else if ((a == "--idles" || a == "--seconds") && hasValue) {
        if (!parseNumber(argv[++i], number)) {
            std::fprintf(stderr, "vorpelix-host: %s wants a number of 0 or more, got '%s'\n", a.c_str(), argv[i]);
            return OptionResult::bad;
        }
        // The cast drops the fraction: "--idles 2.9" stops after 2 idles, while --seconds keeps
        // its fraction.
        if (a == "--idles")
            options.maxIdles = static_cast<long>(number);
        else
            options.maxSeconds = number;
    } else {
        return OptionResult::notMine;
    }
    return OptionResult::taken;
}

void logMessages(PluginHost& host, const EditorOptions& options) {
    if (!options.logMessages)
        return;
    // The listener holds `host` by reference and may run only while that object lives; `options`
    // is not captured.
    host.setMessageListener([&host](const HostMessage& m) {
        std::printf("message %s index=%d value=%ld opt=%.9g", hostOpcodeName(m.opcode), m.index,
                    static_cast<long>(m.value), static_cast<double>(m.opt));
        if (m.opcode == audioMasterAutomate)
            std::printf(" param=%.9g", static_cast<double>(host.getParameter(m.index)));
        std::printf("\n");
        std::fflush(stdout);
    });
}

bool carryOutCommand(PluginHost& host, const std::string& line) {
    int index = 0;
    float value = 0;
    char rest = 0;
    // Nothing is dispatched to the plug-in here: false makes the idle loop return, and runEditor
    // then closes the editor.
    if (line == "close") {
        std::printf("done %s\n", line.c_str());
        std::fflush(stdout);
        return false;
    }
    // The final %c catches leftovers: "set 3 0.5" converts 2 fields and is accepted, "set 3 0.5 x"
    // converts 3 and is refused. Blanks at the end do no harm, since the space before %c skips
    // them.
    if (std::sscanf(line.c_str(), "set %d %f %c", &index, &value, &rest) == 2) {
        host.setParameter(index, value);
        std::printf("done %s\n", line.c_str());
    } else {
        std::printf("unknown command %s\n", line.c_str());
    }
    std::fflush(stdout);
    return true;
}

int writeSnapshot(const std::string& path, const Picture& picture) {
    std::string error;
    // Tested before writePng, so a failed capture neither creates nor overwrites the file.
    if (picture.pixels.empty())
        return fail("the plug-in's window could not be read");
    if (!writePng(path, picture, error))
        return fail(error.c_str());
    std::printf("snapshot %s %dx%d\n", path.c_str(), picture.width, picture.height);
    std::fflush(stdout);
    return 0;
}

}  // namespace vorpelix::host
