// The message queue: sending, posting, peeking, waiting and dispatching.
#include "platform/window_system_state.h"

#include "platform/clock.h"
#include "platform/copy_data.h"
#include "platform/quit_signals.h"

namespace platform {

using namespace windowing;

namespace {

// A null hwnd takes messages of every window, but a given one skips those posted with none. Both
// limits 0 mean no range; otherwise both ends count.
bool Matches(const MSG& m, HWND hwnd, UINT lo, UINT hi) {
    if (hwnd && m.hwnd != hwnd) return false;
    if (lo == 0 && hi == 0) return true;
    return m.message >= lo && m.message <= hi;
}

}  // namespace

namespace windowing {

// Time and cursor position are those of the posting, not of the later retrieval.
void Post(HWND hwnd, UINT msg, WPARAM wparam, LPARAM lparam) {
    MSG m{};
    m.hwnd = hwnd;
    m.message = msg;
    m.wParam = wparam;
    m.lParam = lparam;
    m.time = TimeGetTime();
    m.pt = S().cursor_pos;
    S().queue.push_back(m);
}

bool AnyPaint() {
    for (Window* w : S().windows)
        if (w->needs_paint) return true;
    return false;
}

}  // namespace windowing

// Runs the window procedure before returning, past the queue. A 0 may be the procedure's own
// answer or mean that there was none to call.
LRESULT SendMessageA(HWND hwnd, UINT msg, WPARAM wparam, LPARAM lparam) {
    Window* w = Live(hwnd);
    if (!w || !w->proc) return 0;
    return w->proc(hwnd, msg, wparam, lparam);
}

// A null hwnd is accepted: such a message can be peeked, but DispatchMessageA gives it to no
// window.
bool PostMessageA(HWND hwnd, UINT msg, WPARAM wparam, LPARAM lparam) {
    if (hwnd && !Live(hwnd)) return false;
    Post(hwnd, msg, wparam, lparam);
    return true;
}

// Only sets a flag, from which PeekMessageA builds WM_QUIT; a second call before that is taken
// replaces the exit code.
void PostQuitMessage(int exit_code) {
    S().quit_posted = true;
    S().quit_code = exit_code;
}

void PumpSystemEvents() {
    State& s = S();
    // A quit signal since the last look: quit as the window system's own
    // quit would.
    const int signals = QuitSignalCount();
    // Several signals between two looks make one quit, as the whole count is marked seen at once.
    if (signals != s.quit_signals_seen) {
        s.quit_signals_seen = signals;
        PostQuitMessage(0);
    }
    PollCopyData();
    if (!s.sdl_started) return;
    ++s.pumping;
    SDL_PumpEvents();
    SDL_Event e;
    while (SDL_PollEvent(&e)) Translate(e);
    s.keyboard_take_back.Expire();
    --s.pumping;
}

// Sources are tried in order: queued messages, quit, paint, timers. Without PM_REMOVE nothing
// found is used up, so the next call can find it again.
bool PeekMessageA(MSG* msg, HWND hwnd, UINT lo, UINT hi, UINT remove) {
    State& s = S();
    PumpSystemEvents();
    FireOneShots();
    for (auto it = s.queue.begin(); it != s.queue.end(); ++it) {
        if (!Matches(*it, hwnd, lo, hi)) continue;
        // Copied first, since erase destroys the element and the message is still needed after it.
        MSG m = *it;
        if (remove & PM_REMOVE) {
            s.queue.erase(it);
            SyncKeyForMessage(m);
        }
        if (msg) *msg = m;
        return true;
    }
    // Quit waits until no queued message matches. The range can hold it back, but the hwnd filter
    // cannot.
    if (s.quit_posted && (lo == 0 && hi == 0 ? true : (WM_QUIT >= lo && WM_QUIT <= hi))) {
        MSG m{};
        m.message = WM_QUIT;
        m.wParam = static_cast<WPARAM>(s.quit_code);
        m.time = TimeGetTime();
        m.pt = s.cursor_pos;
        if (remove & PM_REMOVE) s.quit_posted = false;
        if (msg) *msg = m;
        return true;
    }
    MSG probe{};
    probe.message = WM_PAINT;
    for (Window* w : s.windows) {
        probe.hwnd = ToHwnd(w);
        if (!w->needs_paint || !Matches(probe, hwnd, lo, hi)) continue;
        if (remove & PM_REMOVE) w->needs_paint = false;
        probe.time = TimeGetTime();
        probe.pt = s.cursor_pos;
        if (msg) *msg = probe;
        return true;
    }
    uint32_t now = TimeGetTime();
    probe.message = WM_TIMER;
    // A late timer does not catch up: due at 1000 with a period of 100 and taken at 1030, it is
    // next due at 1130.
    for (Timer& t : s.timers) {
        probe.hwnd = t.hwnd;
        if (!Due(now, t.due) || !Matches(probe, hwnd, lo, hi)) continue;
        probe.wParam = t.id;
        probe.lParam = reinterpret_cast<LPARAM>(t.proc);
        probe.time = now;
        probe.pt = s.cursor_pos;
        // The next one is due a whole period after this one is taken.
        if (remove & PM_REMOVE) t.due = now + t.elapse;
        if (msg) *msg = probe;
        return true;
    }
    return false;
}

// Each wait is followed by a new peek, as waking does not mean that a message matches the filter.
// False means WM_QUIT, which is still copied to msg.
bool GetMessageA(MSG* msg, HWND hwnd, UINT lo, UINT hi) {
    MSG m{};
    for (;;) {
        if (PeekMessageA(&m, hwnd, lo, hi, PM_REMOVE)) break;
        if (MsgWaitForMultipleObjects(0, nullptr, false, INFINITE, QS_ALLINPUT) == WAIT_TIMEOUT &&
            HasClockOverride() && NextDeadline() < 0) {
            // Nothing can ever arrive under a hand-driven clock: report a quit
            // rather than spin for ever.
            m = MSG{};
            m.message = WM_QUIT;
            break;
        }
    }
    if (msg) *msg = m;
    return m.message != WM_QUIT;
}

// The character joins the end of the queue, so messages already waiting come before it.
bool TranslateMessage(const MSG* msg) {
    if (!msg || msg->message != WM_KEYDOWN) return false;
    unsigned char c = 0;
    switch (static_cast<int>(msg->wParam)) {
        case VK_RETURN: c = 0x0D; break;
        case VK_ESCAPE: c = 0x1B; break;
        case VK_BACK: c = 0x08; break;
        case VK_TAB: c = 0x09; break;
        default: return false;
    }
    Post(msg->hwnd, WM_CHAR, c, msg->lParam);
    return true;
}

LRESULT DispatchMessageA(const MSG* msg) {
    if (!msg) return 0;
    // PeekMessageA put the timer's callback in lParam; with one set, the window procedure is not
    // called.
    if (msg->message == WM_TIMER && msg->lParam) {
        reinterpret_cast<TIMERPROC>(msg->lParam)(msg->hwnd, WM_TIMER, msg->wParam, msg->time);
        return 0;
    }
    if (!msg->hwnd) return 0;
    return SendMessageA(msg->hwnd, msg->message, msg->wParam, msg->lParam);
}

// Posted messages only: a pending quit, paint or due timer is not counted.
size_t PendingMessageCount() { return S().queue.size(); }

}  // namespace platform
