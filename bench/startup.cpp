// The real program, headless, as a new user starts it (the demo settings):
// time from start to its first presented frame, and the cost of an
// unchanged screen: CPU time over 5 s and resident memory. Each figure is
// printed beside its goal.
#include <benchmark/benchmark.h>
#include <signal.h>
#include <sys/inotify.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <ctime>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

// A folder the program runs in: its settings, its loader module, a script.
class RunFolder {
public:
    RunFolder() {
        dir_ = fs::temp_directory_path() / ("brume_bench_" + std::to_string(::getpid()));
        fs::remove_all(dir_);
        fs::create_directories(dir_ / "module");
        fs::create_directories(dir_ / "run");
        fs::copy_file(fs::path(BRUME_BINARY_DIR) / "module" / "loader.so", dir_ / "module" / "loader.so");
        fs::copy_file(fs::path(BRUME_SOURCE_DIR) / "demo" / "config.cfg", dir_ / "config.cfg");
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

    // Waits for the program to end by itself (at most 10 s).
    void WaitEnd() {
        const auto deadline = Clock::now() + std::chrono::seconds(10);
        int status = 0;
        while (::waitpid(pid_, &status, WNOHANG) == 0) {
            if (Clock::now() > deadline) return;
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
        ended_ = true;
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

// Start to first presented frame; the script saves that frame and quits.
void BM_StartToFirstFrame(benchmark::State& state) {
    RunFolder folder;
    std::vector<double> ms;
    for (auto _ : state) {
        Program p(folder, "0 presents first.txt\n0 shot first.png\n1 close\n");
        const double t = p.WaitFirstFrame();
        p.WaitEnd();
        if (t < 0) {
            state.SkipWithError("the program showed no frame");
            return;
        }
        ms.push_back(t);
        state.SetIterationTime(t / 1000.0);
    }
    std::sort(ms.begin(), ms.end());
    state.counters["min_ms"] = ms.front();
    state.counters["median_ms"] = ms[ms.size() / 2];
    state.counters["goal_ms"] = 300;
    state.SetLabel("goal: median <= 300 ms");
}
BENCHMARK(BM_StartToFirstFrame)->Iterations(7)->UseManualTime()->Unit(benchmark::kMillisecond);

// CPU share of a bare loop that only sleeps to the same slots as the
// frame step (5 ms, the active period): what the machine charges for the
// wake-ups alone, the floor under the program's figure.
double WakeUpFloorPercent() {
    const auto t0 = Clock::now();
    const std::clock_t c0 = std::clock();
    for (int i = 0; i < 200; ++i) std::this_thread::sleep_for(std::chrono::milliseconds(5));
    const double cpu = double(std::clock() - c0) / CLOCKS_PER_SEC;
    return 100.0 * cpu / std::chrono::duration<double>(Clock::now() - t0).count();
}

// An unchanged screen for 5 s: CPU time of the program and its memory.
void BM_IdleFiveSeconds(benchmark::State& state) {
    RunFolder folder;
    for (auto _ : state) {
        Program p(folder, "0 presents first.txt\n");
        if (p.WaitFirstFrame() < 0) {
            state.SkipWithError("the program showed no frame");
            return;
        }
        // Let the logo sequence (6.6 s of fades and holds) and the title's
        // first fades pass: then the screen stays as it is.
        std::this_thread::sleep_for(std::chrono::milliseconds(9000));
        const double cpu0 = p.CpuSeconds();
        const auto t0 = Clock::now();
        std::this_thread::sleep_for(std::chrono::seconds(5));
        const double cpu1 = p.CpuSeconds();
        const double wall = std::chrono::duration<double>(Clock::now() - t0).count();
        state.counters["cpu_pct"] = 100.0 * (cpu1 - cpu0) / wall;
        state.counters["goal_cpu_pct"] = 2;
        state.counters["floor_cpu_pct"] = WakeUpFloorPercent();
        state.counters["rss_MB"] = p.ResidentMB();
        state.counters["goal_rss_MB"] = 150;
    }
    state.SetLabel("goal: <= 2% of one core, <= 150 MB resident; floor: 200 bare wake-ups a second");
}
BENCHMARK(BM_IdleFiveSeconds)->Iterations(1)->Unit(benchmark::kSecond);

}  // namespace
