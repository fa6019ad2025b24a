// The bundled host's editor options as a user runs them: errors it must give and its message log.
#include <gtest/gtest.h>

#include "Plugins.h"
#include "Process.h"
#include "Xvfb.h"

namespace vorpelix::test {
namespace {

bool contains(const std::string& text, const std::string& part) { return text.find(part) != std::string::npos; }

TEST(HostEditorOptions, WithoutADisplayTheEditorAndTheSnapshotSaySo) {
    for (const char* option : {"--editor", "--snapshot"}) {
        SCOPED_TRACE(option);
        std::vector<std::string> args = {VORPELIX_HOST_PATH, VORPELIX_PLUGIN_PATH, option};
        if (std::string(option) == "--snapshot")
            args.push_back(testing::TempDir() + "never.png");
        const char* old = std::getenv("DISPLAY");
        const std::string saved = old ? old : "";
        unsetenv("DISPLAY");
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
    ASSERT_FALSE(host.lines().empty());
    EXPECT_EQ(host.lines().front(), "message version index=0 value=0 opt=0");
}

}  // namespace
}  // namespace vorpelix::test
