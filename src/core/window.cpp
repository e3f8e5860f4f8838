/*
 * Wraps one Win32 window, either created here or taken over by Attach, and feeds its messages to a
 * chain of callbacks. The two static procedures find the object from the window handle and call
 * Dispatch, which offers the message to the callbacks and falls back to the default or former
 * procedure. hwnd_ ties it together: it is set during WM_CREATE or Attach and nulled on WM_DESTROY
 * or Destroy. CreateEx or Attach must come before calls that act on the window.
 */
#include "core/window.h"

#include <cstdio>
#include <vector>

#include "core/builtin_factories.h"
#include "platform/clock.h"

KEST_BUILTIN_FACTORY(KestWindow);

namespace {
// The window under construction: windows are created one at a time.
KestWindow* g_creating = nullptr;
}  // namespace

KestWindow::KestWindow() : cursor_(platform::LoadCursorA(nullptr, IDC_ARROW)) {}

KestWindow::~KestWindow() {
    Destroy();
    callbacks_.clear();
    cursor_callback_.reset();
}

int KestWindow::Create(const char* title, DWORD style, int x, int y, int width, int height, HWND parent, HMENU menu,
                       HINSTANCE instance, const char* class_name) {
    return CreateEx(0, title, style, x, y, width, height, parent, menu, instance, class_name);
}

int KestWindow::CreateEx(DWORD ex_style, const char* title, DWORD style, int x, int y, int width, int height,
                         HWND parent, HMENU menu, HINSTANCE instance, const char* class_name) {
    if (!instance) instance = platform::GetModuleHandleA(nullptr);
    // The class is registered once per object. A second CreateEx reuses it, and its class_name
    // argument then has no effect.
    if (class_name_.empty()) {
        if (class_name && *class_name) {
            class_name_ = class_name;
        } else {
            char name[32];
            auto address = static_cast<uint32_t>(reinterpret_cast<uintptr_t>(this));
            // Address plus tick count keeps generated names apart: an object at 0012AB40 made at
            // tick 00001F90 gives GW0012AB4000001F90.
            std::snprintf(name, sizeof(name), "GW%08X%08X", address, platform::GetTickCount());
            class_name_ = name;
        }
        WNDCLASSEXA wc{};
        wc.cbSize = 48;
        wc.style = 0;
        wc.lpfnWndProc = &KestWindow::WindowProc;
        wc.cbClsExtra = 0;
        wc.cbWndExtra = 4;
        wc.hInstance = instance;
        wc.lpszClassName = class_name_.c_str();
        OnRegisterClass(&wc);
        // The object pointer lives in the extra bytes, whatever the hook did.
        wc.cbWndExtra = 4;
        platform::RegisterClassExA(&wc);
    }
    // CreateWindowExA sends WM_CREATE before it returns, and WindowProc takes the object from here
    // to tie it to the handle. Messages that come earlier find no object and get default handling.
    g_creating = this;
    HWND hwnd = platform::CreateWindowExA(ex_style, class_name_.c_str(), title, style, x, y, width, height, parent,
                                          menu, instance, nullptr);
    hwnd_ = hwnd;
    if (hwnd_) platform::UpdateWindow(hwnd_);
    g_creating = nullptr;

    // Added after creation, so it goes in front of callbacks already in the chain, and those added
    // later run before it.
    cursor_callback_ = MakeWindowCallback(this, &KestWindow::OnSetCursor);
    AddCallback(cursor_callback_.get());
    return 0;
}

bool KestWindow::OnRegisterClass(WNDCLASSEXA*) { return true; }

int KestWindow::SetStyle(DWORD style) {
    platform::SetWindowLongPtrA(hwnd_, GWL_STYLE, static_cast<LONG_PTR>(style));
    // The flags keep size and position and announce a frame change; Windows caches frame data, so
    // a new style does not show fully without this.
    platform::SetWindowPos(hwnd_, nullptr, 0, 0, 0, 0, 0x223);
    return 0;
}

int KestWindow::SetExStyleAndStyle(DWORD ex_style, DWORD style) {
    platform::SetWindowLongPtrA(hwnd_, GWL_EXSTYLE, static_cast<LONG_PTR>(ex_style));
    platform::SetWindowLongPtrA(hwnd_, GWL_STYLE, static_cast<LONG_PTR>(style));
    platform::SetWindowPos(hwnd_, nullptr, 0, 0, 0, 0, 0x223);
    return 0;
}

int KestWindow::Attach(HWND hwnd) {
    hwnd_ = hwnd;
    // The old procedure and the object pointer are stored before the procedure is swapped, since
    // the next message may already arrive in SubclassProc and need both.
    old_proc_ = reinterpret_cast<WNDPROC>(platform::GetWindowLongPtrA(hwnd, GWLP_WNDPROC));
    platform::SetWindowLongPtrA(hwnd, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(this));
    platform::SetWindowLongPtrA(hwnd, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(&KestWindow::SubclassProc));
    attached_ = true;
    return 0;
}

// Empties the chain first, so the WM_DESTROY that DestroyWindow sends from here reaches no
// callback. An attached window is not destroyed, it just gets its old procedure back. A second
// call finds hwnd_ null and touches no window.
int KestWindow::Destroy() {
    cursor_callback_.reset();
    callbacks_.clear();
    if (attached_) {
        if (platform::IsWindow(hwnd_)) {
            platform::SetWindowLongPtrA(hwnd_, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(old_proc_));
            // The foreign window stays; it no longer points at this object.
            platform::SetWindowLongPtrA(hwnd_, GWLP_USERDATA, 0);
        }
    } else if (hwnd_) {
        HWND hwnd = hwnd_;
        platform::DestroyWindow(hwnd);
    }
    attached_ = false;
    hwnd_ = nullptr;
    return 0;
}

bool KestWindow::Move(int x, int y) { return platform::SetWindowPos(hwnd_, nullptr, x, y, 0, 0, 0x201); }

bool KestWindow::Resize(int width, int height) {
    return platform::SetWindowPos(hwnd_, nullptr, 0, 0, width, height, 0x202);
}

bool KestWindow::SetClientSize(int width, int height) {
    RECT outer{}, client{};
    platform::GetWindowRect(hwnd_, &outer);
    platform::GetClientRect(hwnd_, &client);
    // Frame and title bar are measured from the current window: outer 816x639 with client 800x600
    // gives 16 and 39, so a client of 640x480 needs an outer 656x519.
    int extra_w = (outer.right - outer.left) - (client.right - client.left);
    int extra_h = (outer.bottom - outer.top) - (client.bottom - client.top);
    return Resize(width + extra_w, height + extra_h);
}

bool KestWindow::SetTopmost(bool topmost) {
    return platform::SetWindowPos(hwnd_, topmost ? HWND_TOPMOST : HWND_NOTOPMOST, 0, 0, 0, 0,
                                  SWP_NOMOVE | SWP_NOSIZE);
}

void KestWindow::GetPosition(int* x, int* y) {
    RECT r{};
    platform::GetWindowRect(hwnd_, &r);
    if (x) *x = r.left;
    if (y) *y = r.top;
}

int KestWindow::GetWindowSize(int* width, int* height) {
    RECT r{};
    platform::GetWindowRect(hwnd_, &r);
    if (width) *width = r.right - r.left;
    if (height) *height = r.bottom - r.top;
    return r.bottom - r.top;
}

int KestWindow::GetClientSize(int* width, int* height) {
    RECT r{};
    platform::GetClientRect(hwnd_, &r);
    if (width) *width = r.right - r.left;
    if (height) *height = r.bottom - r.top;
    return r.bottom - r.top;
}

int KestWindow::SetTitle(const char* title) {
    platform::SetWindowTextA(hwnd_, title);
    return 0;
}

int KestWindow::SetIcon(HICON icon) {
    platform::SendMessageA(hwnd_, WM_SETICON, ICON_BIG, reinterpret_cast<LPARAM>(icon));
    platform::SendMessageA(hwnd_, WM_SETICON, ICON_SMALL, reinterpret_cast<LPARAM>(icon));
    return 0;
}

// Returns the former state, not the new one: showing a hidden window gives 0, hiding a visible one
// gives 1.
int KestWindow::Show(bool show) {
    bool visible = IsVisible();
    if (show == visible) return visible ? 1 : 0;
    return platform::ShowWindow(hwnd_, show ? SW_SHOW : SW_HIDE) ? 1 : 0;
}

bool KestWindow::IsVisible() { return platform::IsWindowVisible(hwnd_); }

int KestWindow::SetCursor(HCURSOR cursor) {
    cursor_ = cursor;
    return 0;
}

int KestWindow::SetCursorVisible(bool visible) {
    cursor_visible_ = visible;
    return 0;
}

int KestWindow::ModifyStyle(DWORD clear, DWORD set, UINT swp_flags) {
    auto old_style = static_cast<DWORD>(platform::GetWindowLongPtrA(hwnd_, GWL_STYLE));
    // Clearing comes first, so a bit in both masks ends up set: style 0x0C with clear 0x04 and set
    // 0x03 becomes 0x0B.
    DWORD new_style = (old_style & ~clear) | set;
    if (new_style != old_style) {
        platform::SetWindowLongPtrA(hwnd_, GWL_STYLE, static_cast<LONG_PTR>(new_style));
        // 0x17 keeps size, position, stacking order and activation; the caller adds what it wants,
        // such as SWP_FRAMECHANGED.
        if (swp_flags) platform::SetWindowPos(hwnd_, nullptr, 0, 0, 0, 0, swp_flags | 0x17);
    }
    return 0;
}

int KestWindow::AddCallback(IGWindowCallback* callback) {
    if (!callback) return 0;
    // Removing first keeps a callback in the chain once; adding it again moves it to the front.
    RemoveCallback(callback);
    callbacks_.emplace_front(callback);
    return 0;
}

int KestWindow::RemoveCallback(IGWindowCallback* callback) {
    for (auto it = callbacks_.begin(); it != callbacks_.end();) {
        if (it->get() == callback) {
            it = callbacks_.erase(it);
        } else {
            ++it;
        }
    }
    return 0;
}

LRESULT KestWindow::Dispatch(UINT msg, WPARAM wparam, LPARAM lparam) {
    // Entries that lost their callback go first.
    for (auto it = callbacks_.begin(); it != callbacks_.end();) {
        if (!it->get()) {
            it = callbacks_.erase(it);
        } else {
            ++it;
        }
    }
    // Walk a snapshot: a callback may add or remove callbacks (itself too)
    // while it runs; one removed during the walk is not called afterwards,
    // one added during the walk sees the next message.
    std::vector<ref_ptr<IGWindowCallback>> walk(callbacks_.begin(), callbacks_.end());
    // Kept because a callback may destroy the window and so null hwnd_, while the rest of the walk
    // and the fallback still pass the handle.
    HWND hwnd = hwnd_;
    for (auto& entry : walk) {
        IGWindowCallback* cb = entry.get();
        if (!cb) continue;
        bool still_there = false;
        for (auto& e : callbacks_)
            if (e.get() == cb) still_there = true;
        if (!still_there) continue;
        // Fresh for each callback, so handled cannot carry over; a result returned without handled
        // set is dropped.
        KestWindowCallbackInfo info;
        info.handled = false;
        info.window = this;
        LRESULT r = cb->Invoke(hwnd, msg, wparam, lparam, info);
        if (info.handled) return r;
    }
    if (attached_) return platform::CallWindowProcA(old_proc_, hwnd, msg, wparam, lparam);
    return platform::DefWindowProcA(hwnd, msg, wparam, lparam);
}

LRESULT KestWindow::OnSetCursor(HWND, UINT msg, WPARAM, LPARAM lparam, KestWindowCallbackInfo& info) {
    // The low word of lparam is the hit-test code. Borders and caption are left to the default
    // procedure, which picks their cursors, such as the resize arrows.
    if (msg != WM_SETCURSOR || LOWORD(static_cast<uintptr_t>(lparam)) != HTCLIENT) return 0;
    platform::SetCursor(cursor_visible_ ? cursor_ : nullptr);
    info.handled = true;
    return 1;
}

LRESULT KestWindow::WindowProc(HWND hwnd, UINT msg, WPARAM wparam, LPARAM lparam) {
    if (msg == WM_CREATE && g_creating) {
        platform::SetWindowLongPtrA(hwnd, 0, reinterpret_cast<LONG_PTR>(g_creating));
        g_creating->hwnd_ = hwnd;
    }
    auto* self = reinterpret_cast<KestWindow*>(platform::GetWindowLongPtrA(hwnd, 0));
    if (!self) return platform::DefWindowProcA(hwnd, msg, wparam, lparam);
    // Dispatch passes hwnd_ on, so the field is nulled only after the callbacks have seen
    // WM_DESTROY.
    if (msg == WM_DESTROY) {
        LRESULT r = self->Dispatch(msg, wparam, lparam);
        self->hwnd_ = nullptr;
        // Later messages of the dying window no longer reach the object.
        platform::SetWindowLongPtrA(hwnd, 0, 0);
        return r;
    }
    return self->Dispatch(msg, wparam, lparam);
}

LRESULT KestWindow::SubclassProc(HWND hwnd, UINT msg, WPARAM wparam, LPARAM lparam) {
    auto* self = reinterpret_cast<KestWindow*>(platform::GetWindowLongPtrA(hwnd, GWLP_USERDATA));
    if (!self) return platform::DefWindowProcA(hwnd, msg, wparam, lparam);
    if (msg == WM_DESTROY) {
        LRESULT r = self->Dispatch(msg, wparam, lparam);
        // Comes after the dispatch, so callbacks and the former procedure still get WM_DESTROY.
        // Destroy then restores that procedure, and later messages go straight to it.
        self->Destroy();
        return r;
    }
    return self->Dispatch(msg, wparam, lparam);
}
