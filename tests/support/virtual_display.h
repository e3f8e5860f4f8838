// A virtual X display for one test: an Xvfb server on a free display number,
// started by the test and stopped when the object goes. Tests that show the
// real program a real window system (window manager events, fonts, signals
// while a window is open) start one and hand its name to the program and to
// the X tools they drive it with:
//
//     testdisplay::VirtualDisplay display;
//     ASSERT_TRUE(display.Start()) << display.Error();
//     ::setenv("DISPLAY", display.Name().c_str(), 1);   // in the child
//     display.Run({"xdotool", "search", "--sync", "--name", "brume"});
//
// A missing Xvfb is a failure, not a skip: the setup script installs it.
#pragma once
#include <fcntl.h>
#include <poll.h>
#include <sys/types.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <string>
#include <thread>
#include <vector>

#include "support/background_program.h"

namespace testdisplay {

// Reads what `fd` gives until it closes or the deadline passes; with `line`,
// only up to the first newline (not kept).
inline std::string ReadUntil(int fd, std::chrono::steady_clock::time_point deadline, bool line) {
    std::string text;
    for (;;) {
        const auto left =
            std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
        if (left.count() <= 0) break;
        pollfd p{fd, POLLIN, 0};
        if (::poll(&p, 1, int(left.count())) <= 0) break;
        char buf[512];
        const ssize_t n = ::read(fd, buf, line ? 1 : sizeof buf);
        if (n <= 0) break;
        text.append(buf, size_t(n));
        if (line && text.back() == '\n') {
            text.pop_back();
            break;
        }
    }
    return text;
}

class VirtualDisplay {
public:
    VirtualDisplay() = default;
    VirtualDisplay(const VirtualDisplay&) = delete;
    VirtualDisplay& operator=(const VirtualDisplay&) = delete;
    ~VirtualDisplay() { Stop(); }

    // Starts Xvfb with a 1024x768 24-bit screen and waits (a hang guard at
    // most) until it names the display it took.
    bool Start(const std::string& screen = "1024x768x24") {
        Stop();
        int fds[2];
        if (::pipe2(fds, O_CLOEXEC) != 0) return Fail("pipe failed");
        testproc::ChildStart xvfb;
        // -noreset: by default the server resets when its last client
        // leaves (an X tool's look, the program's display probe), and
        // refuses whoever connects meanwhile.
        xvfb.argv = {"Xvfb", "-displayfd", std::to_string(fds[1]), "-nolisten", "tcp", "-noreset", "-screen", "0",
                     screen};
        // Its GL keeps no shader cache in the home.
        xvfb.env = {{"MESA_SHADER_CACHE_DISABLE", "true"}};
        xvfb.keep_fd = fds[1];
        const bool forked = server_.Start(xvfb);
        if (!forked) {
            ::close(fds[0]);
            ::close(fds[1]);
            return Fail("fork failed");
        }
        ::close(fds[1]);
        // Empty when Xvfb ended first (not installed, or failed).
        const std::string number =
            ReadUntil(fds[0],
                      std::chrono::steady_clock::now() +
                          std::chrono::duration_cast<std::chrono::steady_clock::duration>(
                              std::chrono::duration<double>(kHangGuardSeconds)),
                      true);
        ::close(fds[0]);
        if (number.empty()) {
            Stop();
            return Fail("Xvfb did not start (is the xvfb package installed? scripts/setup test installs it)");
        }
        name_ = ":" + number;
        return true;
    }

    // Ends the server (SIGTERM, then SIGKILL after a hang guard); Xvfb removes its
    // socket and lock file when ended by SIGTERM.
    void Stop() {
        server_.Stop();
        name_.clear();
    }

    // ":N", empty before Start.
    const std::string& Name() const { return name_; }
    const std::string& Error() const { return error_; }

    // Runs a command (an X tool: xdotool, xwininfo...) on this display and
    // returns its exit status (-1 when it ran past `seconds` and was
    // killed); what it printed on standard output goes to `out`.
    int Run(const std::vector<std::string>& argv, double seconds = kHangGuardSeconds,
            std::string* out = nullptr) const {
        int fds[2];
        if (::pipe2(fds, O_CLOEXEC) != 0) return -1;
        testproc::ChildStart tool;
        tool.argv = argv;
        tool.env = {{"DISPLAY", name_}};
        tool.out_fd = fds[1];
        const pid_t pid = tool.Spawn();
        if (pid < 0) {
            ::close(fds[0]);
            ::close(fds[1]);
            return -1;
        }
        ::close(fds[1]);
        const auto deadline = std::chrono::steady_clock::now() +
                              std::chrono::duration_cast<std::chrono::steady_clock::duration>(
                                  std::chrono::duration<double>(seconds));
        const std::string text = ReadUntil(fds[0], deadline, false);
        ::close(fds[0]);
        if (out) *out = text;
        const auto rest = std::chrono::duration<double>(deadline - std::chrono::steady_clock::now()).count();
        const int status = WaitOrKill(pid, rest > 0 ? rest : 0);
        if (status == -1) return -1;
        return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    }

private:
    bool Fail(const char* why) {
        error_ = why;
        return false;
    }

    BackgroundProgram server_;
    std::string name_;
    std::string error_;
};

}  // namespace testdisplay
