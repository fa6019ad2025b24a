// An X server of the test's own: Xvfb on a free display, DISPLAY set for the test and its children.
#pragma once

#include <gtest/gtest.h>

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <memory>
#include <string>

namespace vorpelix::test {

// Starts `Xvfb -displayfd` (which picks the first free display number and writes it once it
// accepts connections) and stops it again. The server dies with the test process too, and it does
// not reset when its last client leaves (it would refuse connections meanwhile).
class XvfbServer {
public:
    // `screen` is WIDTHxHEIGHTxDEPTH.
    explicit XvfbServer(const char* screen = "1024x768x24") {
        int ready[2];
        if (pipe2(ready, O_CLOEXEC) != 0)
            return;
        pid = fork();
        if (pid == 0) {
            prctl(PR_SET_PDEATHSIG, SIGTERM);
            dup2(ready[1], 3);  // dup2 clears close-on-exec on the copy
            const int devnull = open("/dev/null", O_WRONLY);
            dup2(devnull, 1);
            dup2(devnull, 2);
            execlp("Xvfb", "Xvfb", "-displayfd", "3", "-screen", "0", screen, "-nolisten", "tcp", "-noreset",
                   static_cast<char*>(nullptr));
            _exit(127);
        }
        close(ready[1]);
        std::string number;
        pollfd fd{ready[0], POLLIN, 0};
        char c = 0;
        while (pid > 0 && poll(&fd, 1, 10000) == 1 && read(ready[0], &c, 1) == 1 && c != '\n')
            number += c;
        close(ready[0]);
        if (number.empty()) {
            stop();
            return;
        }
        name = ":" + number;
        const char* old = std::getenv("DISPLAY");
        if (old)
            previousDisplay = std::make_unique<std::string>(old);
        setenv("DISPLAY", name.c_str(), 1);
    }

    ~XvfbServer() {
        stop();
        if (previousDisplay)
            setenv("DISPLAY", previousDisplay->c_str(), 1);
        else
            unsetenv("DISPLAY");
    }

    XvfbServer(const XvfbServer&) = delete;
    XvfbServer& operator=(const XvfbServer&) = delete;

    bool running() const { return !name.empty(); }
    const std::string& display() const { return name; }

private:
    void stop() {
        if (pid <= 0)
            return;
        kill(pid, SIGTERM);
        waitpid(pid, nullptr, 0);
        pid = -1;
    }

    pid_t pid = -1;
    std::string name;
    std::unique_ptr<std::string> previousDisplay;
};

// A suite whose tests share one Xvfb; a test of it fails at once when the server cannot start.
// Base is testing::Test or a testing::TestWithParam.
template <class Base = testing::Test>
class WithXvfb : public Base {
public:
    static void SetUpTestSuite() { server = new XvfbServer; }
    static void TearDownTestSuite() {
        delete server;
        server = nullptr;
    }

protected:
    void SetUp() override { ASSERT_TRUE(server && server->running()) << "Xvfb did not start (is it installed?)"; }

    static inline XvfbServer* server = nullptr;
};

using XvfbSuite = WithXvfb<>;

}  // namespace vorpelix::test
