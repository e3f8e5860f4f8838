// A scoped stopwatch on the high-resolution counter: when it goes, it writes
// "<label> <microseconds>\n" to the debugger channel, once.
#pragma once
#include <atomic>
#include <cstdint>

class KestPCount {
public:
    // The label is not copied: it must outlive the stopwatch.
    explicit KestPCount(const char* label);
    ~KestPCount();
    // Ends the timing now, on any thread; the line is still written when
    // the stopwatch goes, on the thread that lets it go.
    void Stop();
    KestPCount(const KestPCount&) = delete;
    KestPCount& operator=(const KestPCount&) = delete;

private:
    const char* label_;
    int64_t frequency_;
    int64_t start_;
    std::atomic<int64_t> stop_{-1};  // -1: still timing
    bool done_ = false;
};
