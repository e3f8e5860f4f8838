// A watch over the calling thread for when no thread of its own can be
// had: while it lives, a signal (SIGALRM, from a timer aimed at this
// thread) interrupts the thread every period and the handler runs there,
// amid whatever the thread was doing. The handler makes only
// async-signal-safe calls. Calls it interrupts are started again after it
// (SA_RESTART), as after a quit signal. Made and ended on the one thread.
#pragma once
#include <signal.h>
#include <time.h>

#include <cstdint>

namespace platform {

class ThreadAlarm {
public:
    ThreadAlarm(uint32_t every_ms, void (*ring)(void* what), void* what);
    // No ring comes once this returns.
    ~ThreadAlarm();
    ThreadAlarm(const ThreadAlarm&) = delete;
    ThreadAlarm& operator=(const ThreadAlarm&) = delete;

    // False when the system gave no timer: nothing rings.
    bool armed() const { return armed_; }

private:
    friend struct ThreadAlarmRing;

    void (*ring_)(void*);
    void* what_;
    timer_t timer_{};
    bool armed_ = false;
    // The thread's mask before: the alarm's signal is let through meanwhile.
    sigset_t kept_mask_;
};

}  // namespace platform
