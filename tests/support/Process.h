// A child process run as a user runs it, with its standard output read line by line as it comes.
#pragma once

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <csignal>
#include <functional>
#include <string>
#include <utility>
#include <vector>

namespace vorpelix::test {

class ChildProcess {
public:
    explicit ChildProcess(const std::vector<std::string>& args) {
        std::signal(SIGPIPE, SIG_IGN);  // a child that exits early must not take the test with it
        int in[2], out[2], err[2];
        if (pipe2(in, O_CLOEXEC) != 0 || pipe2(out, O_CLOEXEC) != 0 || pipe2(err, O_CLOEXEC) != 0)
            return;
        pid = fork();
        if (pid == 0) {
            prctl(PR_SET_PDEATHSIG, SIGKILL);
            dup2(in[0], 0);
            dup2(out[1], 1);
            dup2(err[1], 2);
            std::vector<char*> argv;
            for (const auto& a : args)
                argv.push_back(const_cast<char*>(a.c_str()));
            argv.push_back(nullptr);
            execv(argv[0], argv.data());
            _exit(127);
        }
        close(in[0]);
        close(out[1]);
        close(err[1]);
        inFd = in[1];
        outFd = out[0];
        errFd = err[0];
    }

    ~ChildProcess() {
        if (pid > 0) {
            kill(pid, SIGKILL);
            waitpid(pid, nullptr, 0);
        }
        closeFd(inFd);
        closeFd(outFd);
        closeFd(errFd);
    }

    ChildProcess(const ChildProcess&) = delete;
    ChildProcess& operator=(const ChildProcess&) = delete;

    // Reads standard output until `done` holds or the time runs out (0: only what is there
    // already); whether it held.
    bool readUntil(const std::function<bool()>& done, int timeoutMs) {
        const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
        for (;;) {
            if (done())
                return true;
            const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(end - std::chrono::steady_clock::now());
            const int got = readSome(static_cast<int>(std::max<long long>(0, left.count())));
            if (got < 0 || (got == 0 && left.count() <= 0))
                return done();
        }
    }

    // Reads until a line not looked at before satisfies `match`; that line, or "" when none came.
    std::string waitForLine(const std::function<bool(const std::string&)>& match, int timeoutMs = 10000) {
        std::string found;
        readUntil(
            [&] {
                while (found.empty() && checked < outLines.size())
                    if (match(outLines[checked++]))
                        found = outLines[checked - 1];
                return !found.empty();
            },
            timeoutMs);
        return found;
    }

    // Writes one line to the process's standard input.
    void send(const std::string& line) {
        const std::string text = line + "\n";
        if (inFd >= 0 && write(inFd, text.data(), text.size()) != static_cast<ssize_t>(text.size()))
            closeFd(inFd);
    }

    void signal(int number) {
        if (pid > 0)
            kill(pid, number);
    }

    // Reads everything to the end and waits for the exit: the exit code, or -1 when the process
    // did not end by itself within the time (it is killed then) or died of a signal.
    int finish(int timeoutMs = 20000) {
        closeFd(inFd);
        const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
        while (outFd >= 0 || errFd >= 0) {
            const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(end - std::chrono::steady_clock::now());
            if (left.count() <= 0)
                break;
            readSome(static_cast<int>(left.count()));
        }
        if (pid <= 0)
            return -1;
        int status = 0;
        if (outFd >= 0 || errFd >= 0)
            kill(pid, SIGKILL);
        waitpid(pid, &status, 0);
        pid = -1;
        endStatus = status;
        return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    }

    // How the process ended, as waitpid tells it, once finish() has returned.
    int waitStatus() const { return endStatus; }

    const std::vector<std::string>& lines() const { return outLines; }
    const std::string& errors() const { return errText; }

private:
    static void closeFd(int& fd) {
        if (fd >= 0)
            close(fd);
        fd = -1;
    }

    // Waits up to `timeoutMs` for output on either stream: 1 when some was read, 0 when none
    // came, -1 once both streams have ended.
    int readSome(int timeoutMs) {
        pollfd fds[2] = {{outFd, POLLIN, 0}, {errFd, POLLIN, 0}};
        if (outFd < 0 && errFd < 0)
            return -1;
        if (poll(fds, 2, timeoutMs) <= 0)
            return 0;
        char buffer[4096];
        if (fds[0].revents) {
            const ssize_t n = read(outFd, buffer, sizeof buffer);
            if (n <= 0)
                closeFd(outFd);
            for (ssize_t i = 0; i < n; ++i) {
                if (buffer[i] == '\n')
                    outLines.push_back(std::exchange(partial, {}));
                else
                    partial += buffer[i];
            }
        }
        if (fds[1].revents) {
            const ssize_t n = read(errFd, buffer, sizeof buffer);
            if (n <= 0)
                closeFd(errFd);
            else
                errText.append(buffer, static_cast<std::size_t>(n));
        }
        return 1;
    }

    pid_t pid = -1;
    int endStatus = 0;
    int inFd = -1;
    int outFd = -1;
    int errFd = -1;
    std::string partial;
    std::vector<std::string> outLines;
    std::size_t checked = 0;
    std::string errText;
};

}  // namespace vorpelix::test
