// Events, the one-shot frame timer and the wait for an event or a message.
#include "platform/window_system_state.h"

#include <algorithm>

#include "platform/clock.h"
#include "platform/input_script.h"

namespace platform {

using namespace windowing;

namespace windowing {

// Signals the events whose time has come. Each timer is erased as it fires, so it signals once;
// the check against the live events comes before the pointer is followed.
void FireOneShots() {
    State& s = S();
    uint32_t now = TimeGetTime();
    for (auto it = s.one_shots.begin(); it != s.one_shots.end();) {
        if (Due(now, it->due)) {
            if (s.events.count(it->event)) it->event->signalled = true;
            it = s.one_shots.erase(it);
        } else {
            ++it;
        }
    }
}

// Milliseconds until the earliest timer or one-shot: 0 when one is overdue, -1 when there is none.
int64_t NextDeadline() {
    uint32_t now = TimeGetTime();
    int64_t best = -1;
    auto take = [&](uint32_t due) {
        // The difference is taken unsigned and then read as signed, so it holds when the clock
        // wraps: due at 5 with the clock at 0xFFFFFFFB is 10 ms ahead.
        int64_t d = static_cast<int32_t>(due - now);
        if (d < 0) d = 0;
        if (best < 0 || d < best) best = d;
    };
    for (const Timer& t : S().timers) take(t.due);
    for (const OneShot& o : S().one_shots) take(o.due);
    return best;
}

}  // namespace windowing

HANDLE CreateEventA(void*, bool manual_reset, bool initial_state, const char*) {
    auto* e = new WinEvent;
    e->manual_reset = manual_reset;
    e->signalled = initial_state;
    // The handle is the object's own address, and this set tells which handles are live. The
    // functions below look there before they touch one.
    S().events.insert(e);
    return e;
}

bool SetEvent(HANDLE event) {
    if (!S().events.count(event)) return false;
    event->signalled = true;
    return true;
}

bool ResetEvent(HANDLE event) {
    if (!S().events.count(event)) return false;
    event->signalled = false;
    return true;
}

bool CloseHandle(HANDLE event) {
    State& s = S();
    if (!s.events.erase(event)) return false;
    // Timers still pending for the event go with it; a later event could be given the same address
    // and would be signalled by them.
    s.one_shots.erase(std::remove_if(s.one_shots.begin(), s.one_shots.end(),
                                     [&](const OneShot& o) { return o.event == event; }),
                      s.one_shots.end());
    delete event;
    return true;
}

UINT TimeSetEvent(UINT delay_ms, UINT, HANDLE event, uintptr_t, UINT flags) {
    State& s = S();
    if (delay_ms == 0 || !(flags & TIME_CALLBACK_EVENT_SET) || !s.events.count(event)) return 0;
    UINT id = s.next_one_shot++;
    // 0 is the answer for failure, so the counter skips it when it wraps.
    if (s.next_one_shot == 0) s.next_one_shot = 1;
    s.one_shots.push_back(OneShot{id, TimeGetTime() + delay_ms, event});
    return id;
}

// A timer that has fired is already off the list, so ending it gives TIMERR_NOCANDO, just as an
// unknown id does.
UINT TimeKillEvent(UINT id) {
    State& s = S();
    auto it = std::find_if(s.one_shots.begin(), s.one_shots.end(), [&](const OneShot& o) { return o.id == id; });
    if (it == s.one_shots.end()) return TIMERR_NOCANDO;
    s.one_shots.erase(it);
    return TIMERR_NOERROR;
}

UINT TimeBeginPeriod(UINT period) { return period >= 1 ? TIMERR_NOERROR : TIMERR_NOCANDO; }
UINT TimeEndPeriod(UINT period) { return period >= 1 ? TIMERR_NOERROR : TIMERR_NOCANDO; }

namespace {

// Blocks until the system has events for us, or for up to `ms` (at least
// 1; below 0 with no end in sight) on the real clock; a hand-driven clock
// jumps straight to the end.
void Block(int64_t ms) {
    if (HasClockOverride()) {
        Sleep(static_cast<uint32_t>(std::max<int64_t>(ms, 1)));
        return;
    }
    // The cap costs nothing in accuracy, as Wait loops and works out the remaining time anew.
    if (ms < 0 || ms > 10) ms = 10;  // look at the system's events now and then
    const State& s = S();
    if (s.sdl_started && s.sdl_waits) {
        // With no place given for the event, SDL leaves it in its queue, where the next look at
        // the system's events finds it.
        SDL_WaitEventTimeout(nullptr, static_cast<int>(std::max<int64_t>(ms, 1)));
    } else {
        Sleep(static_cast<uint32_t>(std::max<int64_t>(ms, 1)));
    }
}

// `frame_wait`: only the time the wait blocks is the frame wait; the
// handlers its look at the system's events runs are the frame's.
DWORD Wait(DWORD count, const HANDLE* events, bool wait_all, DWORD timeout_ms, bool frame_wait) {
    // Each round looks at the events first, then at the messages, then at the timeout. A signalled
    // event therefore wins over a waiting message, and a timeout of 0 still gets one full look.
    State& s = S();
    uint32_t start = TimeGetTime();
    for (;;) {
        FireOneShots();
        if (count > 0 && events) {
            bool all = true;
            for (DWORD i = 0; i < count; ++i) {
                HANDLE e = events[i];
                bool on = s.events.count(e) && e->signalled;
                if (on && !wait_all) {
                    // An event without manual reset is used up by the wait it ends. Only the first
                    // one found is, and later ones stay signalled for the next wait.
                    if (!e->manual_reset) e->signalled = false;
                    return WAIT_OBJECT_0 + i;
                }
                all = all && on;
            }
            // Nothing is reset until all are on together, so a wait that ends otherwise uses up
            // none of them.
            if (wait_all && all) {
                for (DWORD i = 0; i < count; ++i)
                    if (!events[i]->manual_reset) events[i]->signalled = false;
                return WAIT_OBJECT_0;
            }
        }
        PumpSystemEvents();
        // Input ends the wait even when wait_all is set, and is told apart by the index just past
        // the events.
        if (!s.queue.empty() || s.quit_posted || AnyPaint() || AnyTimerDue()) return WAIT_OBJECT_0 + count;
        uint32_t waited = TimeGetTime() - start;
        if (timeout_ms != INFINITE && waited >= timeout_ms) return WAIT_TIMEOUT;
        int64_t wait = NextDeadline();
        if (timeout_ms != INFINITE) {
            // The nearer end wins: with a timeout of 16 and 6 already waited, 10 are left, so a
            // timer due in 4 blocks for 4 and one due in 30 for 10.
            int64_t left = static_cast<int64_t>(timeout_ms) - waited;
            if (wait < 0 || left < wait) wait = left;
        }
        // Nothing can ever come under a hand-driven clock.
        if (wait < 0 && HasClockOverride()) return WAIT_TIMEOUT;
        InputScript& script = GetInputScript();
        if (frame_wait) script.FrameWaitBegins();
        Block(wait);
        if (frame_wait) script.FrameWaitEnds();
    }
}

}  // namespace

DWORD MsgWaitForMultipleObjects(DWORD count, const HANDLE* events, bool wait_all, DWORD timeout_ms, DWORD) {
    return Wait(count, events, wait_all, timeout_ms, false);
}

// With the slot as the one event, WAIT_OBJECT_0 means the slot is ready and WAIT_OBJECT_0 + 1 that
// messages, painting or a timer want attention first.
DWORD MsgWaitForFrameSlot(HANDLE slot, DWORD timeout_ms) { return Wait(1, &slot, false, timeout_ms, true); }

}  // namespace platform
