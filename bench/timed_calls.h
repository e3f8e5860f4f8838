// Timing outside Google Benchmark's loop, for the yardsticks a benchmark
// puts its own figure beside and the figures a row's verdict is taken from.
#pragma once
#include <benchmark/benchmark.h>
#include <time.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <functional>

// Seconds per call of work, calling it over about `span`.
inline double SecondsPerCall(const std::function<void()>& work,
                             std::chrono::milliseconds span = std::chrono::milliseconds(200)) {
    using clock = std::chrono::steady_clock;
    int64_t n = 0;
    const auto start = clock::now();
    while (clock::now() - start < span) {
        work();
        ++n;
    }
    return std::chrono::duration<double>(clock::now() - start).count() / double(n);
}

// The calling thread's processor time, in seconds: what work on this
// thread costs, without the time other programs on a busy machine take
// the processor from it.
inline double ThreadCpuSeconds() {
    timespec t{};
    ::clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
    return double(t.tv_sec) + double(t.tv_nsec) / 1e9;
}

// Wall and this thread's processor time since it was made or restarted:
// around Google Benchmark's loop, the figures of the row's verdict.
class Stopwatch {
public:
    Stopwatch() { Restart(); }
    void Restart() {
        wall_ = std::chrono::steady_clock::now();
        cpu_ = ThreadCpuSeconds();
    }
    double WallSeconds() const {
        return std::chrono::duration<double>(std::chrono::steady_clock::now() - wall_).count();
    }
    double CpuSeconds() const { return ThreadCpuSeconds() - cpu_; }
    // Processor milliseconds per iteration of a loop that ran `iterations`.
    double CpuMsEach(int64_t iterations) const { return CpuSeconds() * 1e3 / double(std::max<int64_t>(iterations, 1)); }

private:
    std::chrono::steady_clock::time_point wall_;
    double cpu_ = 0;
};

// Our work and its yardstick timed in turns within Google Benchmark's
// loop: every pass runs both (which goes first turned every pass), each
// timed on its own, so that both meet the same load however it changes,
// instead of one timed seconds after the other. The row's time is ours'
// (the benchmark is registered with UseManualTime).
struct Turns {
    double ours_seconds = 0, reference_seconds = 0;  // a pass each
    // Our time over the yardstick's.
    double Ratio() const { return ours_seconds / reference_seconds; }
};

template <class Ours, class Reference>
Turns TimedInTurns(benchmark::State& state, Ours&& ours, Reference&& reference) {
    using clock = std::chrono::steady_clock;
    clock::duration ours_total{}, reference_total{};
    bool ours_first = true;
    for (auto _ : state) {
        clock::duration ours_pass{}, reference_pass{};
        for (int turn = 0; turn < 2; ++turn) {
            const auto start = clock::now();
            if ((turn == 0) == ours_first) {
                ours();
                benchmark::ClobberMemory();
                ours_pass = clock::now() - start;
            } else {
                reference();
                benchmark::ClobberMemory();
                reference_pass = clock::now() - start;
            }
        }
        ours_total += ours_pass;
        reference_total += reference_pass;
        ours_first = !ours_first;
        state.SetIterationTime(std::chrono::duration<double>(ours_pass).count());
    }
    const double passes = double(std::max<int64_t>(int64_t(state.iterations()), 1));
    return {std::chrono::duration<double>(ours_total).count() / passes,
            std::chrono::duration<double>(reference_total).count() / passes};
}
