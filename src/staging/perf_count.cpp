/*
 * Measures a span of high-resolution counter ticks and reports it in microseconds from the
 * destructor, at the first stop or else at destruction.
 */
#include "staging/perf_count.h"

#include <cstdio>

#include "core/diag_hooks.h"
#include "platform/clock.h"

KestPCount::KestPCount(const char* label)
    : label_(label), frequency_(platform::QueryPerformanceFrequency()), start_(platform::QueryPerformanceCounter()) {}

void KestPCount::Stop() {
    int64_t running = -1;
    // Succeeds only while stop_ still holds -1, so the first call fixes the end time and later
    // ones change nothing.
    stop_.compare_exchange_strong(running, platform::QueryPerformanceCounter());
}

KestPCount::~KestPCount() {
    if (done_) return;
    const int64_t stopped = stop_.load();
    const int64_t now = stopped >= 0 ? stopped : platform::QueryPerformanceCounter();
    const int64_t counts = now - start_;
    // Split so that long runs cannot overflow the product.
    const int64_t us = frequency_ > 0 ? counts / frequency_ * 1000000 + counts % frequency_ * 1000000 / frequency_ : 0;
    // A long label is cut to fit 99 characters, losing the number and newline first.
    char line[100];
    // The low 32 bits, as a signed number.
    std::snprintf(line, sizeof line, "%s %d\n", label_ ? label_ : "",
                  static_cast<int32_t>(static_cast<uint32_t>(static_cast<uint64_t>(us))));
    KestDebugOutput(line);
    done_ = true;
}
