// A program a test runs beside it for as long as it needs it (an X server,
// a window manager): in its own process group, so a terminal's Ctrl+C goes
// to the test alone, with its standard streams on /dev/null, and ended
// (SIGTERM, then SIGKILL after a minute) when stopped or when the object
// goes.
#pragma once
#include <fcntl.h>
#include <signal.h>
#include <sys/types.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <thread>

#include "support/child_start.h"
#include "support/hung_process.h"

namespace testdisplay {

// How long a test gives a program to end, a display to start or an X tool
// to answer before calling it a hang: a bound no busy machine reaches (at a
// load of several times the cores, with builds beside, a start can take
// tens of seconds), so it only ever catches a real hang.
inline constexpr double kHangGuardSeconds = 60;

// Waits up to `seconds` for the child; SIGKILLs it past that, first saying
// on standard error what it was doing. Returns the wait status, or -1 when
// it had to be killed.
inline int WaitOrKill(pid_t pid, double seconds) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
    int status = 0;
    while (::waitpid(pid, &status, WNOHANG) == 0) {
        if (std::chrono::steady_clock::now() > deadline) {
            ReportHung(pid, seconds);
            ::kill(pid, SIGKILL);
            ::waitpid(pid, &status, 0);
            return -1;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return status;
}

class BackgroundProgram {
public:
    BackgroundProgram() = default;
    BackgroundProgram(const BackgroundProgram&) = delete;
    BackgroundProgram& operator=(const BackgroundProgram&) = delete;
    ~BackgroundProgram() { Stop(); }

    // Starts the program in a process group of its own with its standard
    // streams on /dev/null. False when it could not be started.
    bool Start(testproc::ChildStart child) {
        Stop();
        child.own_group = true;
        child.null_streams = true;
        child.out_file.clear();
        child.err_file.clear();
        pid_ = child.Spawn();
        return pid_ > 0;
    }

    // True when it is not running: never started, stopped, or ended by
    // itself (then reaped here).
    bool Ended() {
        int status = 0;
        if (pid_ > 0 && ::waitpid(pid_, &status, WNOHANG) == pid_) pid_ = -1;
        return pid_ <= 0;
    }

    void Stop() {
        if (pid_ > 0) {
            ::kill(pid_, SIGTERM);
            WaitOrKill(pid_, kHangGuardSeconds);
        }
        pid_ = -1;
    }

private:
    pid_t pid_ = -1;
};

}  // namespace testdisplay
