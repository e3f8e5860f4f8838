// The real program, headless, as a new user starts it (the demo settings
// and data):
// time from start to its first presented frame, and the cost of an
// unchanged screen: its share of a core over 15 s and resident memory.
// Each figure is printed beside its goal.
#include <benchmark/benchmark.h>
#include <signal.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <thread>
#include <vector>

#include "demo_program.h"
#include "goal.h"

namespace {

using bench::Clock;
using bench::DemoProgram;
using bench::RunFolder;

// Start to first presented frame; the script saves that frame and quits.
// A program that shows no frame, or does not end well, fails the row.
void BM_StartToFirstFrame(benchmark::State& state) {
    RunFolder folder;
    std::vector<double> ms;
    for (auto _ : state) {
        DemoProgram p(folder, "0 presents first.txt\n0 shot first.png\n1 close\n");
        const double t = p.WaitFirstFrame();
        if (t < 0 || !p.WaitEnd(30)) {
            state.SkipWithError(p.Failure().c_str());
            return;
        }
        ms.push_back(t);
        state.SetIterationTime(t / 1000.0);
    }
    std::sort(ms.begin(), ms.end());
    state.counters["min_ms"] = ms.front();
    state.counters["median_ms"] = ms[ms.size() / 2];
    state.counters["goal_ms"] = 300;
    state.SetLabel(bench::AtMost("median", ms[ms.size() / 2], 300, "ms"));
}
BENCHMARK(BM_StartToFirstFrame)->Iterations(7)->UseManualTime()->Unit(benchmark::kMillisecond);

// The floor under the program's figure: a process that only sleeps to the
// same slots as the frame step (5 ms, the active period), what the machine
// charges for the wake-ups alone. It runs beside the program through the
// measured span, so both see the same load, and is measured the same way.
class WakeUpFloor {
public:
    WakeUpFloor() {
        pid_ = bench::ForkEndingWithBench();
        if (pid_ == 0) {
            const timespec slot{0, 5000000};
            for (;;) ::nanosleep(&slot, nullptr);
        }
    }
    ~WakeUpFloor() {
        if (pid_ <= 0) return;
        ::kill(pid_, SIGKILL);
        ::waitpid(pid_, nullptr, 0);
    }
    long long CpuNanoseconds() const { return pid_ > 0 ? bench::ProcessCpuNanoseconds(pid_) : -1; }

private:
    pid_t pid_ = -1;
};

constexpr auto kIdleSpan = std::chrono::seconds(15);

// An unchanged screen: the program's share of a core over 15 s, from the
// scheduler's nanoseconds (a hundredth of a percent is well within what it
// resolves), and its memory. The program must stay and quit well when told.
void BM_IdleScreen(benchmark::State& state) {
    RunFolder folder;
    double cpu_pct = 0, floor_pct = 0, rss = 0;
    for (auto _ : state) {
        DemoProgram p(folder, "0 presents first.txt\n");
        if (p.WaitFirstFrame() < 0) {
            state.SkipWithError(p.Failure().c_str());
            return;
        }
        // Let the logo sequence (6.6 s of fades and holds) and the title's
        // first fades pass: then the screen stays as it is.
        std::this_thread::sleep_for(std::chrono::milliseconds(9000));
        WakeUpFloor floor;
        const long long cpu0 = p.CpuNanoseconds(), floor0 = floor.CpuNanoseconds();
        const auto t0 = Clock::now();
        std::this_thread::sleep_for(kIdleSpan);
        const long long cpu1 = p.CpuNanoseconds(), floor1 = floor.CpuNanoseconds();
        const double wall_ns = std::chrono::duration<double, std::nano>(Clock::now() - t0).count();
        rss = p.ResidentMB();
        if (!p.Running() || cpu0 < 0 || cpu1 < 0) {
            state.SkipWithError(p.Failure().empty() ? "the program's processor time could not be read"
                                                    : p.Failure().c_str());
            return;
        }
        if (floor0 < 0 || floor1 < 0) {
            state.SkipWithError("the floor's processor time could not be read");
            return;
        }
        if (!p.Stop(10)) {
            state.SkipWithError(p.Failure().c_str());
            return;
        }
        cpu_pct = 100.0 * double(cpu1 - cpu0) / wall_ns;
        floor_pct = 100.0 * double(floor1 - floor0) / wall_ns;
        state.counters["cpu_pct"] = cpu_pct;
        state.counters["goal_cpu_pct"] = 2;
        state.counters["floor_cpu_pct"] = floor_pct;
        state.counters["above_floor_pct"] = cpu_pct - floor_pct;
        state.counters["rss_MB"] = rss;
        state.counters["goal_rss_MB"] = 150;
    }
    char floor_text[96];
    std::snprintf(floor_text, sizeof floor_text, "reference floor, a process waking 200 times a second: %.2f %%",
                  floor_pct);
    state.SetLabel(bench::AtMost("CPU", cpu_pct, 2, "% of a core") + "; " + bench::AtMost("resident", rss, 150, "MB") +
                   "; " + floor_text);
}
BENCHMARK(BM_IdleScreen)->Iterations(1)->Unit(benchmark::kSecond);

}  // namespace
