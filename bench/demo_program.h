// The real program run headless from a bench: a scratch folder with the
// demo's settings, data and the loader module, and the program started
// there with an input script.
#pragma once
#include <signal.h>
#include <sys/inotify.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>

namespace bench {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

// A folder the program runs in: the demo's settings and its data built
// next to the program (reached through links), its loader module, a script,
// save folders of its own.
class RunFolder {
public:
    RunFolder() {
        dir_ = fs::temp_directory_path() / ("brume_bench_" + std::to_string(::getpid()));
        fs::remove_all(dir_);
        fs::create_directories(dir_ / "module");
        fs::create_directories(dir_ / "run");
        fs::create_directories(dir_ / "save");
        fs::create_directories(dir_ / "savestream");
        fs::copy_file(fs::path(BRUME_BINARY_DIR) / "module" / "loader.so", dir_ / "module" / "loader.so");
        fs::copy_file(fs::path(BRUME_SOURCE_DIR) / "demo" / "config.cfg", dir_ / "config.cfg");
        const fs::path data(BRUME_BINARY_DIR);
        for (const char* folder : {"pic", "se", "voice", "music", "scenario"})
            fs::create_directory_symlink(data / folder, dir_ / folder);
        fs::create_symlink(data / "extra.arc", dir_ / "extra.arc");
    }
    ~RunFolder() { fs::remove_all(dir_); }
    const fs::path& dir() const { return dir_; }

private:
    fs::path dir_;
};

// The running program; killed at the end when it has not ended by itself.
class Program {
public:
    Program(const RunFolder& folder, const std::string& script) : dir_(folder.dir()) {
        std::ofstream(dir_ / "script.txt", std::ios::binary) << script;
        fs::remove(dir_ / "first.txt");
        // Watch for the file the script writes once the first frame is shown.
        notify_ = ::inotify_init1(IN_CLOEXEC);
        if (notify_ >= 0) ::inotify_add_watch(notify_, dir_.c_str(), IN_CLOSE_WRITE);
        started_ = Clock::now();
        pid_ = ::fork();
        if (pid_ == 0) {
            if (::chdir(dir_.c_str()) != 0) ::_exit(120);
            if (!std::freopen("/dev/null", "w", stderr)) ::_exit(122);
            ::setenv("SDL_VIDEODRIVER", "dummy", 1);
            ::setenv("SDL_AUDIODRIVER", "dummy", 1);
            ::setenv("BRUME_SCRIPT", (dir_ / "script.txt").c_str(), 1);
            ::setenv("BRUME_RUNTIME_DIR", (dir_ / "run").c_str(), 1);
            const std::string exe = std::string(BRUME_BINARY_DIR) + "/brume";
            ::execl(exe.c_str(), exe.c_str(), static_cast<char*>(nullptr));
            ::_exit(121);
        }
    }
    ~Program() {
        if (pid_ > 0 && !ended_) {
            // SIGTERM reaches the program as a quit; it shuts down as usual.
            ::kill(pid_, SIGTERM);
            const auto deadline = Clock::now() + std::chrono::seconds(5);
            int status = 0;
            while (::waitpid(pid_, &status, WNOHANG) == 0) {
                if (Clock::now() > deadline) {
                    ::kill(pid_, SIGKILL);
                    ::waitpid(pid_, &status, 0);
                    break;
                }
                std::this_thread::sleep_for(std::chrono::milliseconds(10));
            }
        }
        if (notify_ >= 0) ::close(notify_);
    }

    // Milliseconds from the start to the first frame on screen; -1 when the
    // program did not get there within 10 s.
    double WaitFirstFrame() {
        const auto deadline = Clock::now() + std::chrono::seconds(10);
        char buf[4096];
        while (Clock::now() < deadline && notify_ >= 0) {
            if (fs::exists(dir_ / "first.txt")) break;
            ssize_t n = ::read(notify_, buf, sizeof buf);
            if (n <= 0) return -1;
            for (ssize_t off = 0; off < n;) {
                auto* ev = reinterpret_cast<inotify_event*>(buf + off);
                if (ev->len && std::string(ev->name) == "first.txt")
                    return std::chrono::duration<double, std::milli>(Clock::now() - started_).count();
                off += ssize_t(sizeof(inotify_event)) + ev->len;
            }
        }
        return fs::exists(dir_ / "first.txt")
                   ? std::chrono::duration<double, std::milli>(Clock::now() - started_).count()
                   : -1;
    }

    // Waits for the program to end by itself, at most `seconds`; whether it
    // did.
    bool WaitEnd(int seconds = 10) {
        const auto deadline = Clock::now() + std::chrono::seconds(seconds);
        int status = 0;
        while (::waitpid(pid_, &status, WNOHANG) == 0) {
            if (Clock::now() > deadline) return false;
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
        ended_ = true;
        return true;
    }

    // User plus system CPU time so far, in seconds.
    double CpuSeconds() const {
        std::ifstream in("/proc/" + std::to_string(pid_) + "/stat");
        std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        const size_t close = text.rfind(')');
        if (close == std::string::npos) return 0;
        std::istringstream fields(text.substr(close + 2));
        std::string f;
        unsigned long long utime = 0, stime = 0;
        // Fields after the name start at the state (3rd); utime is the 14th.
        for (int i = 3; i <= 15 && fields >> f; ++i) {
            if (i == 14) utime = std::stoull(f);
            if (i == 15) stime = std::stoull(f);
        }
        return double(utime + stime) / double(::sysconf(_SC_CLK_TCK));
    }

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
    fs::path dir_;
    pid_t pid_ = -1;
    int notify_ = -1;
    bool ended_ = false;
    Clock::time_point started_;
};

}  // namespace bench
