// The millisecond clock every time-dependent part of the program reads.
// Tests replace it with a clock they advance by hand.
#pragma once
#include <atomic>
#include <cstdint>

namespace platform {

// Milliseconds since an arbitrary start, unsigned 32-bit, wrapping.
uint32_t TimeGetTime();
// The high-resolution counter: counts since an arbitrary start and counts
// per second (CLOCK_MONOTONIC in ns). While a clock override is installed
// it follows the override's milliseconds in microseconds instead.
int64_t QueryPerformanceCounter();
int64_t QueryPerformanceFrequency();
// Same clock, under its other name.
inline uint32_t GetTickCount() { return TimeGetTime(); }
// Sleeps on the real clock; with a clock override, advances the override
// instead (so a paced loop runs at once in tests).
void Sleep(uint32_t ms);

// A replacement for the clock: returns the current time in ms, and an
// advance hook called for Sleep and for waits that would otherwise block.
struct ClockOverride {
    uint32_t (*now)(void* context) = nullptr;
    void (*advance)(void* context, uint32_t ms) = nullptr;
    void* context = nullptr;
};
// Installs an override (or, with null now, the real clock again).
void SetClockOverride(const ClockOverride& clock);
void ClearClockOverride();
bool HasClockOverride();

// A clock advanced by hand; installs itself for its lifetime. Threads the
// program starts (the blurs' stopwatch) read it while the frames advance it.
class ManualClock {
public:
    explicit ManualClock(uint32_t start = 0);
    ~ManualClock();
    ManualClock(const ManualClock&) = delete;
    ManualClock& operator=(const ManualClock&) = delete;

    uint32_t Now() const { return now_; }
    void Set(uint32_t t) { now_ = t; }
    void Advance(uint32_t ms) { now_ += ms; }
    // Total ms that Sleep and waits advanced it by.
    uint64_t SleptMs() const { return slept_; }

private:
    std::atomic<uint32_t> now_;
    std::atomic<uint64_t> slept_{0};
};

}  // namespace platform
