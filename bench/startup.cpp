// The real program, headless, as a new user starts it (the demo settings
// and data):
// time from start to its first presented frame, and the cost of an
// unchanged screen: CPU time over 5 s and resident memory. Each figure is
// printed beside its goal.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <ctime>
#include <thread>
#include <vector>

#include "demo_program.h"
#include "goal.h"

namespace {

using bench::Clock;
using bench::Program;
using bench::RunFolder;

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
    state.SetLabel(bench::AtMost("median", ms[ms.size() / 2], 300, "ms"));
}
BENCHMARK(BM_StartToFirstFrame)->Iterations(7)->UseManualTime()->Unit(benchmark::kMillisecond);

// CPU share of a thread that only sleeps to the same slots as the frame
// step (5 ms, the active period) until told to stop: what the machine
// charges for the wake-ups alone, the floor under the program's figure. It
// runs during the program's measured span, so both see the same load.
double WakeUpFloorPercent(const std::atomic<bool>& stop) {
    timespec c0{}, c1{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &c0);
    const auto t0 = Clock::now();
    while (!stop.load()) std::this_thread::sleep_for(std::chrono::milliseconds(5));
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &c1);
    const double cpu = double(c1.tv_sec - c0.tv_sec) + double(c1.tv_nsec - c0.tv_nsec) / 1e9;
    return 100.0 * cpu / std::chrono::duration<double>(Clock::now() - t0).count();
}

// An unchanged screen for 5 s: CPU time of the program and its memory.
void BM_IdleFiveSeconds(benchmark::State& state) {
    RunFolder folder;
    double cpu_pct = 0, floor_pct = 0, rss = 0;
    for (auto _ : state) {
        Program p(folder, "0 presents first.txt\n");
        if (p.WaitFirstFrame() < 0) {
            state.SkipWithError("the program showed no frame");
            return;
        }
        // Let the logo sequence (6.6 s of fades and holds) and the title's
        // first fades pass: then the screen stays as it is.
        std::this_thread::sleep_for(std::chrono::milliseconds(9000));
        std::atomic<bool> stop{false};
        std::thread floor([&] { floor_pct = WakeUpFloorPercent(stop); });
        const double cpu0 = p.CpuSeconds();
        const auto t0 = Clock::now();
        std::this_thread::sleep_for(std::chrono::seconds(5));
        const double cpu1 = p.CpuSeconds();
        const double wall = std::chrono::duration<double>(Clock::now() - t0).count();
        stop = true;
        floor.join();
        cpu_pct = 100.0 * (cpu1 - cpu0) / wall;
        rss = p.ResidentMB();
        state.counters["cpu_pct"] = cpu_pct;
        state.counters["goal_cpu_pct"] = 2;
        state.counters["floor_cpu_pct"] = floor_pct;
        state.counters["above_floor_pct"] = cpu_pct - floor_pct;
        state.counters["rss_MB"] = rss;
        state.counters["goal_rss_MB"] = 150;
    }
    state.SetLabel(bench::AtMost("CPU", cpu_pct, 2, "% of a core") + "; " + bench::AtMost("resident", rss, 150, "MB") +
                   "; floor: 200 bare wake-ups a second, beside it");
}
BENCHMARK(BM_IdleFiveSeconds)->Iterations(1)->Unit(benchmark::kSecond);

}  // namespace
