// Window and thread timers, delivered as WM_TIMER when nothing else waits.
#include "platform/window_system_state.h"

#include <algorithm>

#include "platform/clock.h"

namespace platform {

using namespace windowing;

namespace windowing {

bool AnyTimerDue() {
    uint32_t now = TimeGetTime();
    for (const Timer& t : S().timers)
        if (Due(now, t.due)) return true;
    return false;
}

}  // namespace windowing

UINT_PTR SetTimer(HWND hwnd, UINT_PTR id, UINT elapse_ms, TIMERPROC proc) {
    State& s = S();
    if (hwnd && !Live(hwnd)) return 0;
    if (elapse_ms < 10) elapse_ms = 10;
    if (elapse_ms > 0x7FFFFFFF) elapse_ms = 0x7FFFFFFF;
    if (!hwnd) {
        // Thread timers: a fresh id unless an existing one is given.
        bool known = false;
        for (const Timer& t : s.timers)
            if (!t.hwnd && t.id == id) known = true;
        if (!known) id = ++s.next_thread_timer;
    }
    uint32_t due = TimeGetTime() + elapse_ms;
    for (Timer& t : s.timers) {
        if (t.hwnd == hwnd && t.id == id) {
            t.elapse = elapse_ms;
            t.proc = proc;
            t.due = due;
            return id ? id : 1;
        }
    }
    s.timers.push_back(Timer{hwnd, id, elapse_ms, proc, due});
    return id ? id : 1;
}

bool KillTimer(HWND hwnd, UINT_PTR id) {
    State& s = S();
    auto it = std::find_if(s.timers.begin(), s.timers.end(),
                           [&](const Timer& t) { return t.hwnd == hwnd && t.id == id; });
    if (it == s.timers.end()) return false;
    s.timers.erase(it);
    // A WM_TIMER already taken out stays with its taker; queued ones are never
    // made ahead of time, so nothing else is left behind.
    return true;
}

}  // namespace platform
