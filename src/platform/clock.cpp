/*
 * Answers time queries from the system's monotonic clocks, or from one process-wide override that
 * the time functions look up first. Under an override, Sleep calls the advance hook, if there is
 * one, and returns without a real sleep. ManualClock installs callbacks that point at itself and
 * takes them out when it is destroyed.
 */
#include "platform/clock.h"

#include <time.h>

#include <chrono>
#include <thread>

namespace platform {
namespace {

ClockOverride& Override() {
    static ClockOverride clock;
    return clock;
}

uint32_t RealNow() {
    // Only the low 32 bits count: the clock wraps like the system's.
    static const auto start = std::chrono::steady_clock::now();
    auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - start).count();
    // After 4294967296 ms, about 49.7 days, this reads 0 again.
    return static_cast<uint32_t>(static_cast<uint64_t>(ms));
}

}  // namespace

uint32_t TimeGetTime() {
    const ClockOverride& o = Override();
    if (o.now) return o.now(o.context);
    return RealNow();
}

int64_t QueryPerformanceCounter() {
    const ClockOverride& o = Override();
    // 5 ms give 5000 counts, which over the matching frequency of 1000000 is 0.005 s.
    if (o.now) return int64_t{o.now(o.context)} * 1000;
    timespec ts{};
    clock_gettime(CLOCK_MONOTONIC, &ts);
    return int64_t{ts.tv_sec} * 1000000000 + ts.tv_nsec;
}

int64_t QueryPerformanceFrequency() { return HasClockOverride() ? 1000000 : 1000000000; }

void Sleep(uint32_t ms) {
    const ClockOverride& o = Override();
    if (o.now) {
        if (o.advance) o.advance(o.context, ms);
        return;
    }
    if (ms == 0) {
        std::this_thread::yield();
        return;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(ms));
}

// Without now, advance and context are dropped too.
void SetClockOverride(const ClockOverride& clock) { Override() = clock.now ? clock : ClockOverride{}; }
void ClearClockOverride() { Override() = ClockOverride{}; }
bool HasClockOverride() { return Override().now != nullptr; }

ManualClock::ManualClock(uint32_t start) : now_(start) {
    ClockOverride o;
    o.now = [](void* c) { return static_cast<ManualClock*>(c)->now_.load(); };
    o.advance = [](void* c, uint32_t ms) {
        auto* self = static_cast<ManualClock*>(c);
        self->now_ += ms;
        self->slept_ += ms;
    };
    o.context = this;
    SetClockOverride(o);
}

ManualClock::~ManualClock() {
    // An override installed since by someone else stays.
    if (Override().context == this) ClearClockOverride();
}

}  // namespace platform
