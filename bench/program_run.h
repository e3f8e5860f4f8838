// A program run from a bench in a folder of its own with an input script,
// its waits, and the figures read from the system about it. Every wait has
// a deadline; a program that ends with a non-zero status, by a signal, or
// before its first frame is a failure whose cause Failure() names, so that
// its row fails instead of measuring a cut play.
#pragma once
#include <poll.h>
#include <signal.h>
#include <string.h>
#include <sys/inotify.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>

namespace bench {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

// How a process ended, from waitpid's status: "it exited with status 1",
// "it was killed by signal 11 (SIGSEGV)".
inline std::string EndOf(int status) {
    if (WIFEXITED(status)) return "it exited with status " + std::to_string(WEXITSTATUS(status));
    if (WIFSIGNALED(status)) {
        const int sig = WTERMSIG(status);
        const char* name = ::sigabbrev_np(sig);
        return "it was killed by signal " + std::to_string(sig) + (name ? " (SIG" + std::string(name) + ")" : "");
    }
    return "it ended with status " + std::to_string(status);
}

// fork() for a process the bench starts: it is killed when the bench ends,
// however it ends (a crash too), so nothing is left running holding the
// bench's output. The signal comes when the forking thread ends: fork from
// the thread the bench runs on.
inline pid_t ForkEndingWithBench() {
    const pid_t bench = ::getpid();
    const pid_t pid = ::fork();
    if (pid == 0) {
        ::prctl(PR_SET_PDEATHSIG, SIGKILL);
        // The bench ended before the line above.
        if (::getppid() != bench) ::_exit(123);
    }
    return pid;
}

// Processor time a process has had so far, in nanoseconds: the scheduler's
// own count for all its threads, the ones that ended too. -1 when it is
// gone.
inline long long ProcessCpuNanoseconds(pid_t pid) {
    clockid_t clock;
    timespec t{};
    if (::clock_getcpuclockid(pid, &clock) != 0 || ::clock_gettime(clock, &t) != 0) return -1;
    return (long long)t.tv_sec * 1000000000LL + t.tv_nsec;
}

// The running program; told to stop at the end when it has not ended by
// itself, and killed when it does not.
class Program {
public:
    Program(const fs::path& exe, const fs::path& dir, const std::string& script) : dir_(dir) {
        std::ofstream(dir_ / "script.txt", std::ios::binary) << script;
        fs::remove(dir_ / "first.txt");
        // Watch for the file the script writes once the first frame is shown.
        notify_ = ::inotify_init1(IN_CLOEXEC | IN_NONBLOCK);
        if (notify_ >= 0) ::inotify_add_watch(notify_, dir_.c_str(), IN_CLOSE_WRITE);
        started_ = Clock::now();
        pid_ = ForkEndingWithBench();
        if (pid_ == 0) {
            if (::chdir(dir_.c_str()) != 0) ::_exit(120);
            if (!std::freopen("/dev/null", "w", stderr)) ::_exit(122);
            ::setenv("SDL_VIDEODRIVER", "dummy", 1);
            ::setenv("SDL_AUDIODRIVER", "dummy", 1);
            ::setenv("BRUME_SCRIPT", (dir_ / "script.txt").c_str(), 1);
            ::setenv("BRUME_RUNTIME_DIR", (dir_ / "run").c_str(), 1);
            ::execl(exe.c_str(), exe.c_str(), static_cast<char*>(nullptr));
            ::_exit(121);
        }
        if (pid_ < 0) failure_ = "the program could not be started: " + std::string(::strerror(errno));
    }
    ~Program() {
        Stop();
        if (notify_ >= 0) ::close(notify_);
    }
    Program(const Program&) = delete;
    Program& operator=(const Program&) = delete;

    pid_t pid() const { return pid_; }

    // Why the run failed, "" while it has not.
    const std::string& Failure() const { return failure_; }

    // Milliseconds from the start to the first frame on screen; -1 when
    // the program did not get there within `seconds` or ended first
    // (Failure() says which).
    double WaitFirstFrame(int seconds = 10) {
        const auto deadline = Clock::now() + std::chrono::seconds(seconds);
        if (pid_ < 0) return -1;
        for (;;) {
            if (FrameSeen()) return std::chrono::duration<double, std::milli>(Clock::now() - started_).count();
            if (Reaped()) {
                // The frame may have been written just before the end.
                if (fs::exists(dir_ / "first.txt"))
                    return std::chrono::duration<double, std::milli>(Clock::now() - started_).count();
                return Fail("the program ended before its first frame: " + EndOf(status_));
            }
            const auto left = deadline - Clock::now();
            if (left <= Clock::duration::zero())
                return Fail("the program showed no first frame within " + std::to_string(seconds) + " s");
            // Woken by the file at once; every few milliseconds to look
            // whether the program is still there.
            pollfd watch{notify_, POLLIN, 0};
            const auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(left).count();
            ::poll(&watch, notify_ >= 0 ? 1 : 0, int(std::clamp<long long>(ms, 1, 10)));
        }
    }

    // Waits for the program to end by itself, at most `seconds`; whether it
    // did with status 0 (Failure() says otherwise how it ended, or that it
    // did not).
    bool WaitEnd(int seconds = 10) {
        const auto deadline = Clock::now() + std::chrono::seconds(seconds);
        while (!Reaped()) {
            if (pid_ < 0) return false;
            if (Clock::now() > deadline) {
                Fail("the program did not end within " + std::to_string(seconds) + " s");
                return false;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
        return EndedWell();
    }

    // Whether the program is still running; when it has ended, Failure()
    // says how (a program measured while running must not end).
    bool Running() {
        if (pid_ < 0) return false;
        if (!Reaped()) return true;
        if (failure_.empty()) failure_ = "the program ended while it was measured: " + EndOf(status_);
        return false;
    }

    // Asks a program still running to quit (SIGTERM, which it takes as the
    // close), kills it after `seconds`; whether it ended with status 0.
    bool Stop(int seconds = 5) {
        if (pid_ < 0) return false;
        if (!Reaped()) {
            ::kill(pid_, SIGTERM);
            const auto deadline = Clock::now() + std::chrono::seconds(seconds);
            while (!Reaped()) {
                if (Clock::now() > deadline) {
                    ::kill(pid_, SIGKILL);
                    ::waitpid(pid_, &status_, 0);
                    reaped_ = true;
                    Fail("the program did not end within " + std::to_string(seconds) + " s of SIGTERM");
                    return false;
                }
                std::this_thread::sleep_for(std::chrono::milliseconds(5));
            }
        }
        return EndedWell();
    }

    // Processor time so far, in nanoseconds; -1 once it has ended.
    long long CpuNanoseconds() const { return reaped_ ? -1 : ProcessCpuNanoseconds(pid_); }

    // Resident memory now, in MB.
    double ResidentMB() const {
        std::ifstream in("/proc/" + std::to_string(pid_) + "/status");
        std::string line;
        while (std::getline(in, line)) {
            if (line.rfind("VmRSS:", 0) == 0) return std::stod(line.substr(6)) / 1024.0;
        }
        return 0;
    }

private:
    // Whether the file of the first frame has been written since the last
    // look; the watch's events are drained.
    bool FrameSeen() {
        bool seen = false;
        alignas(inotify_event) char buf[4096];
        for (;;) {
            const ssize_t n = notify_ >= 0 ? ::read(notify_, buf, sizeof buf) : -1;
            if (n <= 0) break;
            for (ssize_t off = 0; off < n;) {
                auto* ev = reinterpret_cast<inotify_event*>(buf + off);
                if (ev->len && std::string(ev->name) == "first.txt") seen = true;
                off += ssize_t(sizeof(inotify_event)) + ev->len;
            }
        }
        // Without a watch, the folder is looked at instead.
        return seen || (notify_ < 0 && fs::exists(dir_ / "first.txt"));
    }

    // Whether the program has ended (collected once, its status kept).
    bool Reaped() {
        if (reaped_ || pid_ < 0) return reaped_;
        const pid_t r = ::waitpid(pid_, &status_, WNOHANG);
        if (r == pid_) reaped_ = true;
        if (r < 0 && errno != EINTR) {
            // Not ours to collect any more: nothing says it ended well.
            Fail("the program's end could not be collected: " + std::string(::strerror(errno)));
            status_ = -1;
            reaped_ = true;
        }
        return reaped_;
    }

    bool EndedWell() {
        if (WIFEXITED(status_) && WEXITSTATUS(status_) == 0) return failure_.empty();
        if (failure_.empty()) failure_ = "the program did not end well: " + EndOf(status_);
        return false;
    }

    double Fail(const std::string& why) {
        if (failure_.empty()) failure_ = why;
        return -1;
    }

    fs::path dir_;
    pid_t pid_ = -1;
    int notify_ = -1;
    bool reaped_ = false;
    int status_ = 0;
    std::string failure_;
    Clock::time_point started_;
};

}  // namespace bench
