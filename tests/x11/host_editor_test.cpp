// The bundled host's editor options as a user runs them: its window, idle loop, pictures, message
// log and commands, with a plug-in whose editor is four coloured quarters, and the errors it gives.
#include <gtest/gtest.h>

#include <algorithm>
#include <csignal>
#include <cstdio>

#include "EditorSession.h"
#include "Plugins.h"
#include "PngFile.h"
#include "Process.h"
#include "Xvfb.h"

namespace vorpelix::test {
namespace {

// Each test runs the host as a child process and judges it from outside, by its exit status,
// printed lines, error text or pixels. Tests that start it directly read its output after
// finish(). Two of the HostEditorWindow tests steer a live editor through EditorSession, and
// quarters() reduces a picture to four colours that compare in one step.
bool contains(const std::string& text, const std::string& part) { return text.find(part) != std::string::npos; }

TEST(HostEditorOptions, WithoutADisplayTheEditorAndTheSnapshotSaySo) {
    for (const char* option : {"--editor", "--snapshot"}) {
        SCOPED_TRACE(option);
        std::vector<std::string> args = {VORPELIX_HOST_PATH, VORPELIX_PLUGIN_PATH, option};
        // Only the snapshot takes a file name; the process id keeps test runs side by side from
        // sharing one.
        if (std::string(option) == "--snapshot")
            args.push_back(testing::TempDir() + "never-" + std::to_string(getpid()) + ".png");
        const char* old = std::getenv("DISPLAY");
        // Copied, because unsetenv may invalidate the string that getenv returned.
        const std::string saved = old ? old : "";
        unsetenv("DISPLAY");
        // The child has to start between the unsetenv and the setenv: it then inherits no DISPLAY,
        // while later tests in this process still find theirs.
        ChildProcess host(args);
        if (old)
            setenv("DISPLAY", saved.c_str(), 1);
        EXPECT_NE(host.finish(), 0);
        EXPECT_TRUE(contains(host.errors(), "no X display")) << host.errors();
    }
}

TEST(HostEditorOptions, BadLimitsAreRefused) {
    for (const char* bad : {"--idles=x", "--seconds"}) {
        SCOPED_TRACE(bad);
        std::vector<std::string> args = {VORPELIX_HOST_PATH, VORPELIX_PLUGIN_PATH, "--editor"};
        const std::string option = bad;
        // "--idles=x" becomes the two arguments "--idles" and "x", a value that is no number;
        // "--seconds" has no '=' and goes last, with nothing after it.
        if (auto eq = option.find('='); eq != std::string::npos) {
            args.push_back(option.substr(0, eq));
            args.push_back(option.substr(eq + 1));
        } else {
            args.push_back(option);  // no value at all
        }
        ChildProcess host(args);
        EXPECT_EQ(host.finish(), 2);
    }
}

TEST(HostEditorOptions, MessagesAreLoggedOneLineEachAsTheyArrive) {
    ChildProcess host({VORPELIX_HOST_PATH, VORPELIX_PLUGIN_PATH, "--log-messages"});
    ASSERT_EQ(host.finish(), 0) << host.errors();
    // front() on an empty list is undefined, so the test stops here if nothing was printed.
    ASSERT_FALSE(host.lines().empty());
    EXPECT_EQ(host.lines().front(), "message version index=0 value=0 opt=0");
}

constexpr std::uint32_t kRed = 0xff0000, kGreen = 0x00ff00, kBlue = 0x0000ff, kGrey = 0x808080, kWhite = 0xffffff;

// The colour of each quarter, or 1 when a quarter is not of one colour.
std::vector<std::uint32_t> quarters(const Picture& p) {
    std::vector<std::uint32_t> out;
    for (int q = 0; q < 4; ++q) {
        // Multiplying before halving lets neighbours meet at odd sizes too: a width of 201 gives 0
        // to 100 and 100 to 201. At 200x100, quarter 3 is 100, 50, 200, 100.
        const Box box{(q % 2) * p.width / 2, (q / 2) * p.height / 2, (q % 2 + 1) * p.width / 2, (q / 2 + 1) * p.height / 2};
        const auto pixels = region(p, box);
        // An empty region counts as uneven, so pixels[0] is not read below when there is none. The
        // 1 pushed instead equals none of the colours above and fails the comparison.
        const bool even = !pixels.empty() && std::all_of(pixels.begin(), pixels.end(), [&](auto c) { return c == pixels[0]; });
        out.push_back(even ? pixels[0] : 1u);
    }
    return out;
}

class HostEditorWindow : public XvfbSuite {};

TEST_F(HostEditorWindow, SnapshotIsThePictureOfThePluginsWindow) {
    const TempPng png("quarters");
    const std::string& file = png.path();
    ChildProcess host({VORPELIX_HOST_PATH, WINDOW_PLUGIN_PATH, "--snapshot", file});
    ASSERT_EQ(host.finish(), 0) << host.errors();
    EXPECT_NE(std::find(host.lines().begin(), host.lines().end(), "snapshot " + file + " 200x100"), host.lines().end());
    const Picture picture = readPng(file);
    ASSERT_EQ(picture.width, 200);
    ASSERT_EQ(picture.height, 100);
    EXPECT_EQ(quarters(picture), (std::vector<std::uint32_t>{kRed, kGreen, kBlue, kGrey}));
}

TEST_F(HostEditorWindow, OpensTheEditorInAWindowOfItsSizeAndDrivesItByIdling) {
    EditorSession session(WINDOW_PLUGIN_PATH, {});
    ASSERT_TRUE(session.opened());
    XWindowAttributes top;
    ASSERT_TRUE(XGetWindowAttributes(session.input().get(), session.hostWindow(), &top));
    EXPECT_EQ(top.width, 200);
    EXPECT_EQ(top.height, 100);
    EXPECT_EQ(quarters(session.settledPicture()), (std::vector<std::uint32_t>{kRed, kGreen, kBlue, kGrey}));

    // The plug-in's window only sees its pointer events when the host idles it.
    session.input().moveTo(session.window(), 50, 90);
    // Marked once the pointer is at its start and before the press, so that the count below covers
    // the gesture alone.
    const std::size_t from = session.mark();
    session.input().button(1, true);
    for (int y : {70, 40, 10})
        session.input().moveTo(session.window(), 50, y);
    session.input().button(1, false);
    const auto got = session.messagesAfter(from, 5);
    ASSERT_EQ(got.size(), 5u);
    EXPECT_EQ(got.front().name, "beginEdit");
    EXPECT_EQ(got.back().name, "endEdit");
    // The plug-in automates 1 - y / 100, so the moves to 70, 40 and 10 give these values. With the
    // begin and the end around them that makes five messages, and the automates start at got[1].
    const float heights[3] = {0.3f, 0.6f, 0.9f};
    for (int i = 0; i < 3; ++i) {
        EXPECT_EQ(got[1 + i].name, "automate");
        EXPECT_FLOAT_EQ(got[1 + i].opt, heights[i]);
        EXPECT_EQ(got[1 + i].param, got[1 + i].opt);
    }
    EXPECT_EQ(quarters(session.settledPicture())[0], kWhite);

    // The drag left the value at 0.9 and the quarter white; 0.2 is not above 0.5, so a change from
    // the host alone must repaint it red.
    ASSERT_TRUE(session.hostSets(0, 0.2f));
    EXPECT_EQ(quarters(session.settledPicture())[0], kRed);
    EXPECT_EQ(session.close(), 0) << session.errors();
}

// However the session ends, the host closes the editor and exits cleanly.
TEST_F(HostEditorWindow, EndsOnTheWindowManagersCloseASignalOrAnIdleLimit) {
    const std::vector<std::pair<const char*, std::function<void(EditorSession&)>>> endings = {
        {"close button", [](EditorSession& s) { s.input().askToClose(s.hostWindow()); }},
        {"SIGTERM", [](EditorSession& s) { s.process().signal(SIGTERM); }},
        {"SIGINT", [](EditorSession& s) { s.process().signal(SIGINT); }},
    };
    for (const auto& [what, end] : endings) {
        SCOPED_TRACE(what);
        EditorSession session(WINDOW_PLUGIN_PATH, {});
        ASSERT_TRUE(session.opened());
        end(session);
        EXPECT_EQ(session.close(false), 0) << session.errors();
        // The exit status alone would not show that the host got as far as closing the editor.
        EXPECT_NE(std::find(session.process().lines().begin(), session.process().lines().end(), "editor closed"),
                  session.process().lines().end());
    }
    // The idle limit ends the host without outside help, so a plain child process is enough here.
    ChildProcess limited({VORPELIX_HOST_PATH, WINDOW_PLUGIN_PATH, "--editor", "--idles", "10"});
    EXPECT_EQ(limited.finish(), 0) << limited.errors();
}

}  // namespace
}  // namespace vorpelix::test
