// The bundled host with the plug-in's editor open on the test's Xvfb, driven as a user drives it:
// injected pointer and keys, the host's message log read as it comes, pictures of the window.
#pragma once

#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

#include "Process.h"
#include "XSession.h"

namespace vorpelix::test {

// One host-callback message as the host's --log-messages line gives it.
struct LoggedMessage {
    std::string name;
    int index = 0;
    float opt = 0;
    float param = 0;  // getParameter(index) when the message arrived; automate only
};

inline bool parseMessage(const std::string& line, LoggedMessage& out) {
    char name[32] = {};
    long value = 0;
    if (std::sscanf(line.c_str(), "message %31s index=%d value=%ld opt=%f param=%f", name, &out.index, &value,
                    &out.opt, &out.param) < 4)
        return false;
    out.name = name;
    return true;
}

// A rectangle of window pixels: left and top included, right and bottom not.
struct Box {
    int left, top, right, bottom;
    int centerX() const { return (left + right) / 2; }
    int centerY() const { return (top + bottom) / 2; }
};

// The pixels of `picture` inside `box`, row by row.
inline std::vector<std::uint32_t> region(const Picture& picture, const Box& box) {
    std::vector<std::uint32_t> out;
    for (int y = box.top; y < box.bottom; ++y)
        for (int x = box.left; x < box.right; ++x)
            out.push_back(picture.at(x, y));
    return out;
}

class EditorSession {
public:
    // Settings are NAME=VALUE pairs that the host applies before it opens the editor.
    EditorSession(const std::string& module, const std::vector<std::string>& settings) {
        std::vector<std::string> args = {VORPELIX_HOST_PATH, module, "--editor", "--log-messages", "--commands",
                                         "--seconds", "120"};
        for (const auto& s : settings) {
            args.push_back("--set");
            args.push_back(s);
        }
        host = std::make_unique<ChildProcess>(args);
        const std::string open = host->waitForLine([](const std::string& l) { return l.rfind("editor open ", 0) == 0; });
        unsigned long id = 0;
        if (std::sscanf(open.c_str(), "editor open window=0x%lx", &id) != 1)
            return;
        topLevel = id;
        waitFor([&] {
            auto kids = x.children(topLevel);
            plugin = kids.empty() ? 0 : kids.front();
            return plugin && x.viewable(plugin);
        });
    }

    ~EditorSession() { close(); }

    bool opened() const { return plugin != 0; }
    Window hostWindow() const { return topLevel; }
    ChildProcess& process() { return *host; }
    XSession& input() { return x; }
    Window window() const { return plugin; }

    // The picture once the window has settled (the same twice in a row, a redraw period apart).
    Picture settledPicture() {
        Picture last = x.grab(plugin);
        for (int i = 0; i < 40; ++i) {
            std::this_thread::sleep_for(std::chrono::milliseconds(120));
            Picture now = x.grab(plugin);
            if (now.pixels == last.pixels)
                return now;
            last = std::move(now);
        }
        return last;
    }

    // Where the message log stands now; messages() from here on belong to what follows.
    std::size_t mark() {
        host->readUntil([] { return false; }, 0);
        return host->lines().size();
    }

    // The messages logged since `from`, once one satisfying `last` has arrived (or the time ran out).
    std::vector<LoggedMessage> messagesUntil(std::size_t from, const std::function<bool(const LoggedMessage&)>& last,
                                             int timeoutMs = 5000) {
        host->readUntil(
            [&] {
                const auto got = messagesFrom(from);
                return !got.empty() && last(got.back());
            },
            timeoutMs);
        return messagesFrom(from);
    }

    // The messages logged since `from` once `count` of them have arrived, with `quietMs` more to
    // let any further ones in.
    std::vector<LoggedMessage> messagesAfter(std::size_t from, std::size_t count, int quietMs = 200) {
        host->readUntil([&] { return messagesFrom(from).size() >= count; }, 5000);
        host->readUntil([] { return false; }, quietMs);
        return messagesFrom(from);
    }

    std::vector<LoggedMessage> messagesFrom(std::size_t from) const {
        std::vector<LoggedMessage> out;
        for (std::size_t i = from; i < host->lines().size(); ++i) {
            LoggedMessage m;
            if (parseMessage(host->lines()[i], m) && (m.name == "beginEdit" || m.name == "endEdit" || m.name == "automate"))
                out.push_back(m);
        }
        return out;
    }

    // A parameter change from the host while the window is open; returns once it was made.
    bool hostSets(int index, float value) {
        char line[64];
        std::snprintf(line, sizeof line, "set %d %.9g", index, static_cast<double>(value));
        host->send(line);
        const std::string done = std::string("done ") + line;
        return !host->waitForLine([&](const std::string& l) { return l == done; }).empty();
    }

    // Closes the editor (by the host's command unless the test closed it otherwise) and ends the
    // host; its exit status. The host's output stays readable.
    int close(bool command = true) {
        if (finished)
            return -1;
        finished = true;
        if (command)
            host->send("close");
        return host->finish();
    }

    const std::string& errors() const { return host->errors(); }

private:
    XSession x;
    std::unique_ptr<ChildProcess> host;
    Window topLevel = 0;
    Window plugin = 0;
    bool finished = false;
};

}  // namespace vorpelix::test
