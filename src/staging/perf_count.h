// A scoped stopwatch on the high-resolution counter: when it goes, it writes
// "<label> <microseconds>\n" to the debugger channel, once.
#pragma once
#include <cstdint>

class KestPCount {
public:
    // The label is not copied: it must outlive the stopwatch.
    explicit KestPCount(const char* label);
    ~KestPCount();
    KestPCount(const KestPCount&) = delete;
    KestPCount& operator=(const KestPCount&) = delete;

private:
    const char* label_;
    int64_t frequency_;
    int64_t start_;
    bool done_ = false;
};
