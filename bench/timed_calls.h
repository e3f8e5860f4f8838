// Timing outside Google Benchmark's loop, for the yardsticks a benchmark
// puts its own figure beside.
#pragma once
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
