// The host's side of a plug-in editor, on X11 and on Win32: a top-level window to open the editor
// into, the idle loop that drives it, and pictures of the window as PNG files.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "PluginHost.h"

namespace vorpelix::host {

// What --editor, --snapshot, their limits and --log-messages asked for.
struct EditorOptions {
    bool logMessages = false;   // print each host-callback message as it arrives
    bool editor = false;        // keep the window open until it is closed, a limit or a signal
    std::string snapshot;       // PNG file for a picture of the editor before it closes
    long maxIdles = -1;         // stop after this many editor-idle calls (-1: no limit)
    double maxSeconds = -1.0;   // stop after this long (-1: no limit)
    // Read commands from standard input while the editor is open, one a line, each answered with
    // "done LINE" once carried out: "set INDEX VALUE" changes a parameter as host automation does;
    // "close" closes the editor.
    bool commands = false;
    bool wanted() const { return editor || !snapshot.empty(); }
};

enum class OptionResult { notMine, taken, bad };

// Takes one of the options above at argv[i], moving i past its value; says why when it is bad.
OptionResult parseEditorOption(int argc, char** argv, int& i, EditorOptions& options);

// When asked to, makes `host` print each message as it arrives: one line
// "message NAME index=I value=V opt=O", with "param=P" (getParameter(I) at that moment) added to
// automate messages; flushed at once.
void logMessages(PluginHost& host, const EditorOptions& options);

// Carries out one line of the commands of --commands and answers it on standard output; false
// when it closed the editor.
bool carryOutCommand(PluginHost& host, const std::string& line);

// Opens the plug-in's editor in a top-level window of the size the plug-in asks for, idles it about
// 30 times a second and closes it as the options say; writes the snapshot if one was asked for.
// Returns the process exit code; reasons for failing go to standard error.
int runEditor(PluginHost& host, const EditorOptions& options);

// An opaque picture: 0x00RRGGBB pixels, rows top to bottom.
struct Picture {
    int width = 0;
    int height = 0;
    std::vector<std::uint32_t> pixels;
};

bool writePng(const std::string& path, const Picture& picture, std::string& error);

// Writes the picture that --snapshot asked for and says so on standard output; an empty picture
// means that the window could not be read. Returns the process exit code.
int writeSnapshot(const std::string& path, const Picture& picture);

}  // namespace vorpelix::host
