// The demo story played by the real program, headless on the hand clock,
// from the logo to the ending of the light: the wall time of every frame
// (all the work between two presented frames). A reader sees stutter in
// the largest frames, so the figures are the largest frame and the 99th
// percentile, beside the frame budget of 60 Hz; beside them the same of the
// frames' CPU time, which a machine busy with other work leaves nearly
// unchanged. The first play puts the demo's files in the system's cache; the
// second is measured.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>
#include <vector>

#include "demo_program.h"
#include "e2e/support/demo_story.h"

namespace {

struct FrameTime {
    unsigned frame;
    double ms;
    double cpu_ms;
    long faults;
    long waits;
};

std::vector<FrameTime> ReadFrameTimes(const bench::fs::path& file) {
    std::vector<FrameTime> times;
    std::ifstream in(file);
    FrameTime t{};
    double began = 0;
    while (in >> t.frame >> t.ms >> began >> t.cpu_ms >> t.faults >> t.waits) times.push_back(t);
    return times;
}

void BM_DemoStoryFrames(benchmark::State& state) {
    constexpr double kBudgetMs = 16.7;
    bench::RunFolder folder;
    const bench::fs::path log = folder.dir() / "frame_times.txt";
    e2e::Script script = e2e::DemoStoryScript();
    script.FrameTimes(log.string());
    std::vector<FrameTime> times;
    for (auto _ : state) {
        for (int pass = 0; pass < 2; ++pass) {
            bench::Program p(folder, script.Text());
            if (!p.WaitEnd(300)) {
                state.SkipWithError("the demo did not reach its end within 300 s");
                return;
            }
        }
        times = ReadFrameTimes(log);
    }
    // BRUME_FRAME_LOG=FILE keeps the measured pass's log, to line its frames
    // up with a profiler's record.
    if (const char* keep = std::getenv("BRUME_FRAME_LOG"))
        bench::fs::copy_file(log, keep, bench::fs::copy_options::overwrite_existing);
    if (times.size() < 1000) {
        state.SkipWithError("the demo presented too few frames");
        return;
    }
    std::vector<double> ms, cpu;
    for (const FrameTime& t : times) {
        ms.push_back(t.ms);
        cpu.push_back(t.cpu_ms);
    }
    std::sort(ms.begin(), ms.end());
    std::sort(cpu.begin(), cpu.end());
    auto at = [](const std::vector<double>& v, double q) {
        return v[std::min(v.size() - 1, size_t(q * double(v.size())))];
    };
    state.counters["frames"] = double(ms.size());
    state.counters["median_ms"] = at(ms, 0.5);
    state.counters["p99_ms"] = at(ms, 0.99);
    state.counters["largest_ms"] = ms.back();
    state.counters["p99_cpu_ms"] = at(cpu, 0.99);
    state.counters["largest_cpu_ms"] = cpu.back();
    state.counters["goal_ms"] = kBudgetMs;
    state.SetLabel(ms.back() <= kBudgetMs ? "goal met: largest <= 16.7 ms" : "goal missed: largest <= 16.7 ms");

    // Where the time goes: the slowest frames with their program time.
    std::sort(times.begin(), times.end(), [](const FrameTime& a, const FrameTime& b) { return a.ms > b.ms; });
    // Page faults (first touches of new memory) and blocking waits (file
    // syncs, locks) say what a slow frame spent its time on.
    std::printf("slowest frames of the demo (frame@program time=ms/cpu ms faults/waits):");
    for (size_t i = 0; i < std::min<size_t>(12, times.size()); ++i)
        std::printf(" %u@%.2fs=%.1f/%.1f %ld/%ld", times[i].frame, times[i].frame * 0.02, times[i].ms, times[i].cpu_ms,
                    times[i].faults, times[i].waits);
    std::printf("\n");
}
BENCHMARK(BM_DemoStoryFrames)->Iterations(1)->Unit(benchmark::kSecond);

}  // namespace
