/*
 * Turns window messages and the system cursor into mouse state that stays steady between Updates.
 * OnWindowMessage gathers button bits and wheel movement into queued_ and accumulated_wheel_;
 * Update then moves them to what GetButton and GetWheel report, and reads the cursor or advances a
 * running glide. Positions are kept in screen coordinates and converted to or from logical ones
 * only in GetCursorPosition and SetCursorPosition. IsMoved compares the last two positions, and
 * the cursor job uses it to restart the idle time that leads to hiding.
 */
#include "core/mouse.h"

#include "core/builtin_factories.h"
#include "core/instance_mng.h"
#include "core/root_job.h"
#include "platform/window_system.h"

// The factory makes the mouse without a window; start-up attaches it.
KEST_BUILTIN_FACTORY(KestMouse);

namespace {
constexpr int kGlideMs = 200;
constexpr int kBlinkMs = 600;
constexpr int kBlinkPhaseMs = 150;

// OnWindowMessage uses the result as an index into queued_ without a check, so a button message
// handled there needs its case here.
int ButtonIndex(UINT msg) {
    switch (msg) {
        case WM_LBUTTONDOWN: case WM_LBUTTONUP: case WM_LBUTTONDBLCLK: return 0;
        case WM_RBUTTONDOWN: case WM_RBUTTONUP: case WM_RBUTTONDBLCLK: return 1;
        case WM_MBUTTONDOWN: case WM_MBUTTONUP: case WM_MBUTTONDBLCLK: return 2;
        default: return -1;
    }
}

// One axis from the frame's place in the client area to the logical screen.
int32_t ToLogical(int32_t v, int32_t a0, int32_t a1, int32_t b0, int32_t b1) {
    // Guards the division below. With a running 0 to 1280 and b 0 to 640, v = 320 gives 0.25 * 640
    // = 160.
    if (a1 == a0) return v;
    return b0 + int32_t((float(v - a0) / float(a1 - a0)) * float(b1 - b0));
}

// The inverse; an axis with no extent stays as it is.
int32_t ToClient(int32_t v, int32_t a0, int32_t a1, int32_t b0, int32_t b1) {
    if (b1 == b0 || a1 == a0) return v;
    // The product is taken in 64 bits so that it cannot overflow before the division. With the
    // same ranges, 160 gives 160 * 1280 / 640 = 320.
    return a0 + int32_t(int64_t(v - b0) * (a1 - a0) / (b1 - b0));
}
}  // namespace

// ---- The cursor job ---------------------------------------------------------

KestMouse::MouseMng::MouseMng(KestMouse* owner_mouse) : owner(owner_mouse) {}

void KestMouse::MouseMng::OnAttach() { idle_clock.Reset(0, 0); }

void KestMouse::MouseMng::Show(bool show) {
    // ShowCursor changes a counter, so it is called only when the wanted state changes, not on
    // every update.
    if (show == cursor_shown) return;
    cursor_shown = show;
    // The display count may stand anywhere; bring it to the wanted side.
    if (show) {
        for (int i = 0; i < 64 && platform::ShowCursor(true) < 0; ++i) {}
    } else {
        for (int i = 0; i < 64 && platform::ShowCursor(false) >= 0; ++i) {}
    }
}

void KestMouse::MouseMng::OnUpdate() {
    if (owner && owner->IsMoved()) idle_clock.Reset(0, 0);
    if (auto_hide_time <= 0) {
        Show(true);
        return;
    }
    const int idle = idle_clock.GetTime();
    if (idle <= auto_hide_time) {
        Show(true);
        return;
    }
    const int d = idle - auto_hide_time;
    if (d < kBlinkMs) {
        // Blinks before hiding: with a hide time of 5000, an idle time of 5200 gives d = 200 and
        // phase 1, hidden; 5300 gives phase 2, shown. From 5600 on the cursor stays hidden.
        Show((d / kBlinkPhaseMs) % 2 == 0);
    } else {
        Show(false);
    }
}

// ---- The mouse ----------------------------------------------------------------

KestMouse::KestMouse() : KestMouse(nullptr) {}

KestMouse::KestMouse(IGWindow* window) {
    AttachWindow(window);
    POINT p = {0, 0};
    platform::GetCursorPos(&p);
    current_pos_ = p;
    previous_pos_ = p;
    glide_start_ = p;
    glide_clock_ = std::make_unique<KestTimeCounter>();
    cursor_job_ = ref_ptr<MouseMng>(new MouseMng(this));
    // The AttachWindow call above ran before the job existed and could not add it, so it is added
    // here.
    AddCursorJobToRoot();
}

KestMouse::~KestMouse() {
    if (cursor_job_) {
        // The job outlives us in the tree when the tree still holds it.
        cursor_job_->owner = nullptr;
        cursor_job_->Detach();
    }
    if (cursor_) platform::DestroyCursor(cursor_);
    cursor_ = nullptr;
    AttachWindow(nullptr);
}

void KestMouse::AddCursorJobToRoot() {
    if (!cursor_job_ || cursor_job_->HasParent()) return;
    // Without a published root job the cursor job waits for AttachWindow.
    if (KestRootJob* root = KestIfSingleton<KestRootJob>::GetSingleton(KEY_RootJob))
        root->AddChild(cursor_job_.get(), 0);
}

HWND KestMouse::WindowHandle() { return window_ ? window_->GetHWND() : nullptr; }

HRESULT KestMouse::AttachWindow(IGWindow* window) {
    if (cursor_) platform::DestroyCursor(cursor_);
    cursor_ = nullptr;
    // The callback must leave the old window while window_ still points to it and before the
    // callback itself is released.
    if (window_ && window_callback_) window_->RemoveCallback(window_callback_.get());
    window_callback_.reset();
    window_ = window ? ref_ptr<IGWindow>(window) : ref_ptr<IGWindow>();
    if (window) {
        window_callback_ = MakeWindowCallback(this, &KestMouse::OnWindowMessage);
        window->AddCallback(window_callback_.get());
    }
    AddCursorJobToRoot();
    return S_OK;
}

bool KestMouse::SetCursorHandle(HCURSOR cursor) {
    // The mouse owns the handle it is given. Setting the same handle again must not destroy it.
    if (cursor_ && cursor_ != cursor) platform::DestroyCursor(cursor_);
    cursor_ = cursor;
    return true;
}

// Marks each button still down as cancelled, so the next Update reports KEST_MB_CANCELLED without
// KEST_MB_HELD.
void KestMouse::CancelCaptured() {
    for (ButtonRecord& b : queued_) {
        if (b.captured) {
            b.flags |= KEST_MB_CANCELLED;
            b.captured = false;
        }
    }
}

LRESULT KestMouse::OnWindowMessage(HWND hwnd, UINT msg, WPARAM wparam, LPARAM, KestWindowCallbackInfo&) {
    switch (msg) {
        case WM_LBUTTONDOWN:
        case WM_RBUTTONDOWN:
        case WM_MBUTTONDOWN:
        case WM_LBUTTONDBLCLK:
        case WM_RBUTTONDBLCLK:
        case WM_MBUTTONDBLCLK: {
            ButtonRecord& b = queued_[ButtonIndex(msg)];
            const bool dbl = msg == WM_LBUTTONDBLCLK || msg == WM_RBUTTONDBLCLK || msg == WM_MBUTTONDBLCLK;
            if (!b.captured) {
                platform::SetCapture(hwnd);
                b.flags |= dbl ? KEST_MB_DOUBLE : KEST_MB_DOWN;
                b.captured = true;
            } else {
                // A press of a button already held means its release was never seen; the capture
                // is given up and all held buttons are cancelled.
                platform::ReleaseCapture();
                CancelCaptured();
            }
            break;
        }
        case WM_LBUTTONUP:
        case WM_RBUTTONUP:
        case WM_MBUTTONUP: {
            ButtonRecord& b = queued_[ButtonIndex(msg)];
            if (b.captured) {
                // Cleared before ReleaseCapture, which sends WM_CAPTURECHANGED at once; otherwise
                // CancelCaptured would mark this normal release as cancelled.
                b.captured = false;
                platform::ReleaseCapture();
                b.flags |= KEST_MB_UP;
            }
            break;
        }
        case WM_MOUSEWHEEL:
            // The high word is signed: 0xFF88 must add -120, not 65416.
            accumulated_wheel_ += int16_t(uint16_t((uintptr_t(wparam) >> 16) & 0xFFFF));
            break;
        case WM_CAPTURECHANGED:
            CancelCaptured();
            break;
        default:
            break;
    }
    return 0;
}

int KestMouse::GetButton(int index) {
    if (index < 0 || index > 2 || disabled_) return 0;
    return current_[index].flags;
}

bool KestMouse::IsMoved() { return current_pos_.x != previous_pos_.x || current_pos_.y != previous_pos_.y; }

void KestMouse::SetAutoHideTime(int ms) {
    if (!cursor_job_ || cursor_job_->auto_hide_time == ms) return;
    cursor_job_->auto_hide_time = ms;
    cursor_job_->idle_clock.Reset(0, 0);
}

void KestMouse::ResetIdleTime() {
    if (cursor_job_) cursor_job_->idle_clock.Reset(0, 0);
}

void KestMouse::SetScaling(const RECT& frame_in_client, const RECT& logical_screen) {
    rect_a_ = frame_in_client;
    rect_b_ = logical_screen;
    scaling_ = true;
}

void KestMouse::Update(bool) {
    disabled_ = false;
    for (int i = 0; i < 3; ++i) {
        // A press still held gives 0x1 | 0x8 = 0x9 now and 0x8 at the next Update. A press and
        // release between two Updates give 0x3, so a quick click is not lost.
        current_[i].flags = queued_[i].flags | (queued_[i].captured ? KEST_MB_HELD : 0);
        current_[i].captured = queued_[i].captured;
        queued_[i].flags = 0;
    }
    wheel_ = accumulated_wheel_;
    accumulated_wheel_ = 0;

    previous_pos_ = current_pos_;
    // Puts the previous position one pixel off, so that a cursor standing still counts as moved
    // for this frame.
    if (moved_mark_) previous_pos_.x = current_pos_.x + 1;

    POINT cursor = {0, 0};
    platform::GetCursorPos(&cursor);
    if (glide_running_) {
        // A cursor that is not where the glide left it was moved from outside. current_pos_ still
        // holds the target here; the next Update takes up the real place.
        if (cursor.x != glide_last_set_.x || cursor.y != glide_last_set_.y) {
            // The user took the mouse: the glide ends where it is.
            glide_running_ = false;
            moved_mark_ = false;
            return;
        }
        const int t = glide_clock_->GetTime();
        auto axis = [t](int32_t s, int32_t e) -> int32_t {
            if (s == e || t < 0) return s;
            if (t >= kGlideMs) return e;
            const float d = float(t - kGlideMs);
            // Eases out: m is 0 at t = 0, about 0.75 at t = 100 and 1 at t = 200. The factor is 1
            // / (200 * 200), so it must change together with kGlideMs.
            const float m = 1.0f - 0.000025f * d * d;
            return int32_t(float(s) * (1.0f - m) + float(e) * m);
        };
        POINT p = {axis(glide_start_.x, current_pos_.x), axis(glide_start_.y, current_pos_.y)};
        glide_last_set_ = p;
        platform::SetCursorPos(p.x, p.y);
        moved_mark_ = false;
        if (t >= kGlideMs) glide_running_ = false;
        return;
    }
    if (cursor.x != current_pos_.x || cursor.y != current_pos_.y) {
        current_pos_ = cursor;
        glide_start_ = cursor;
    }
    moved_mark_ = false;
}

// Converts the position of the last Update, not the live cursor, and gives 0, 0 without a window.
const POINT* KestMouse::GetCursorPosition() {
    POINT p = current_pos_;
    HWND hwnd = WindowHandle();
    if (!hwnd) {
        reported_ = {0, 0};
        return &reported_;
    }
    platform::ScreenToClient(hwnd, &p);
    if (scaling_) {
        p.x = ToLogical(p.x, rect_a_.left, rect_a_.right, rect_b_.left, rect_b_.right);
        p.y = ToLogical(p.y, rect_a_.top, rect_a_.bottom, rect_b_.top, rect_b_.bottom);
    }
    reported_ = p;
    return &reported_;
}

void KestMouse::SetCursorPosition(int x, int y, bool glide) {
    POINT p = {x, y};
    if (scaling_) {
        p.x = ToClient(x, rect_a_.left, rect_a_.right, rect_b_.left, rect_b_.right);
        p.y = ToClient(y, rect_a_.top, rect_a_.bottom, rect_b_.top, rect_b_.bottom);
    }
    HWND hwnd = WindowHandle();
    // A movement by the user in this frame wins over a placement by the program.
    if (!hwnd || IsMoved()) return;
    RECT client = {0, 0, 0, 0};
    platform::GetClientRect(hwnd, &client);
    if (p.x < 0 || p.y < 0 || p.x >= client.right - client.left || p.y >= client.bottom - client.top) return;
    platform::ClientToScreen(hwnd, &p);
    if (p.x < 0 || p.y < 0 || p.x >= platform::GetSystemMetrics(SM_CXSCREEN) ||
        p.y >= platform::GetSystemMetrics(SM_CYSCREEN))
        return;
    if (p.x == current_pos_.x && p.y == current_pos_.y) return;
    glide_start_ = current_pos_;
    current_pos_ = p;
    // Both positions become the target, so IsMoved does not take the placement for a movement by
    // the user.
    previous_pos_ = p;
    glide_running_ = glide;
    if (glide) {
        POINT real = {0, 0};
        platform::GetCursorPos(&real);
        // The first glide step compares the cursor with this; without it the glide would look
        // interrupted and end at once.
        glide_last_set_ = real;
    } else {
        platform::SetCursorPos(p.x, p.y);
    }
    glide_clock_->Reset(0, 0);
}
