#include "platform/window_system.h"

#include <SDL2/SDL.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <deque>
#include <map>
#include <memory>
#include <set>
#include <unordered_map>

#include "platform/clock.h"
#include "platform/text_codec.h"
#include "platform/virtual_keys.h"

struct HCURSOR__ {
    SDL_Cursor* sdl = nullptr;
    int system_id = 0;  // non-zero for the shared system cursors
};
struct HICON__ {
    SDL_Surface* surface = nullptr;
};
struct HACCEL__ {
    std::vector<ACCEL> entries;
};

namespace platform {

struct WinEvent {
    bool manual_reset = false;
    bool signalled = false;
};

namespace {

struct Window {
    SDL_Window* sdl = nullptr;
    uint32_t sdl_id = 0;
    WNDPROC proc = nullptr;
    UINT class_style = 0;
    HCURSOR class_cursor = nullptr;
    DWORD style = 0;
    DWORD ex_style = 0;
    LONG_PTR user_data = 0;
    std::vector<LONG_PTR> extra;
    std::string title;  // Shift-JIS
    // Client area origin in screen coordinates and client size.
    int x = 0, y = 0, cw = 0, ch = 0;
    bool visible = false;
    bool minimized = false;
    bool maximized = false;
    bool fullscreen = false;
    bool needs_paint = false;
    bool destroying = false;
    HICON icon_big = nullptr;
    HICON icon_small = nullptr;
};

struct Timer {
    HWND hwnd;
    UINT_PTR id;
    UINT elapse;
    TIMERPROC proc;
    uint32_t due;
};

struct OneShot {
    UINT id;
    uint32_t due;
    HANDLE event;
};

struct KeyState {
    bool down = false;
    bool pressed = false;  // since the last GetAsyncKeyState of the key
};

struct State {
    bool sdl_started = false;
    bool sdl_failed = false;
    std::map<std::string, WNDCLASSEXA> classes;
    std::map<std::string, std::string> class_names;  // storage for lpszClassName
    std::set<Window*> windows;
    std::unordered_map<uint32_t, Window*> by_sdl_id;
    std::deque<MSG> queue;
    bool quit_posted = false;
    int quit_code = 0;
    std::vector<Timer> timers;
    UINT_PTR next_thread_timer = 0x7F00;
    std::vector<OneShot> one_shots;
    UINT next_one_shot = 1;
    std::set<HANDLE> events;
    HWND capture = nullptr;
    HWND foreground = nullptr;
    HCURSOR cursor = nullptr;
    int show_count = 0;
    bool cursor_pos_known = false;
    POINT cursor_pos{0, 0};
    std::map<int, HCURSOR> system_cursors;
    KeyState async_keys[256];
    bool sync_keys[256] = {};
    int (*mapper)(int) = nullptr;
    MessageBoxHandler box_handler;
    DebugOutputHandler debug_handler;
    int screen_w = 0, screen_h = 0;
    int pumping = 0;
};

State& S() {
    static State* state = new State;  // lives to the very end of the process
    return *state;
}

HWND ToHwnd(Window* w) { return reinterpret_cast<HWND>(w); }
Window* Live(HWND hwnd) {
    auto* w = reinterpret_cast<Window*>(hwnd);
    return (w && S().windows.count(w)) ? w : nullptr;
}

bool Due(uint32_t now, uint32_t due) { return static_cast<int32_t>(now - due) >= 0; }

void Borders(Window* w, int* l, int* t, int* r, int* b) {
    *l = *t = *r = *b = 0;
    if (w->sdl && !w->fullscreen) {
        if (SDL_GetWindowBordersSize(w->sdl, t, l, b, r) != 0) *l = *t = *r = *b = 0;
    }
}

DWORD CurrentStyle(const Window* w) {
    DWORD s = w->style & ~(WS_VISIBLE | WS_MINIMIZE | WS_MAXIMIZE);
    if (w->visible) s |= WS_VISIBLE;
    if (w->minimized) s |= WS_MINIMIZE;
    if (w->maximized) s |= WS_MAXIMIZE;
    return s;
}

void ApplyStyle(Window* w) {
    if (!w->sdl) return;
    SDL_SetWindowBordered(w->sdl, (w->style & WS_CAPTION) ? SDL_TRUE : SDL_FALSE);
    SDL_SetWindowResizable(w->sdl, (w->style & WS_THICKFRAME) ? SDL_TRUE : SDL_FALSE);
    SDL_SetWindowAlwaysOnTop(w->sdl, (w->ex_style & WS_EX_TOPMOST) ? SDL_TRUE : SDL_FALSE);
}

void SetKeyDownInternal(int vk, bool down) {
    if (vk <= 0 || vk > 255) return;
    KeyState& k = S().async_keys[vk];
    if (down && !k.down) k.pressed = true;
    k.down = down;
}

void SyncKeyForMessage(const MSG& m) {
    bool* t = S().sync_keys;
    switch (m.message) {
        case WM_KEYDOWN:
        case WM_SYSKEYDOWN:
            if (m.wParam < 256) t[m.wParam] = true;
            break;
        case WM_KEYUP:
        case WM_SYSKEYUP:
            if (m.wParam < 256) t[m.wParam] = false;
            break;
        case WM_LBUTTONDOWN: case WM_LBUTTONDBLCLK: t[VK_LBUTTON] = true; break;
        case WM_LBUTTONUP: t[VK_LBUTTON] = false; break;
        case WM_RBUTTONDOWN: case WM_RBUTTONDBLCLK: t[VK_RBUTTON] = true; break;
        case WM_RBUTTONUP: t[VK_RBUTTON] = false; break;
        case WM_MBUTTONDOWN: case WM_MBUTTONDBLCLK: t[VK_MBUTTON] = true; break;
        case WM_MBUTTONUP: t[VK_MBUTTON] = false; break;
        default: break;
    }
}

WPARAM MouseKeyFlags() {
    const KeyState* k = S().async_keys;
    WPARAM f = 0;
    if (k[VK_LBUTTON].down) f |= MK_LBUTTON;
    if (k[VK_RBUTTON].down) f |= MK_RBUTTON;
    if (k[VK_MBUTTON].down) f |= MK_MBUTTON;
    if (k[VK_SHIFT].down) f |= MK_SHIFT;
    if (k[VK_CONTROL].down) f |= MK_CONTROL;
    return f;
}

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

void Activate(Window* w) {
    State& s = S();
    HWND hwnd = ToHwnd(w);
    if (s.foreground == hwnd) return;
    HWND old = s.foreground;
    s.foreground = hwnd;
    if (Window* o = Live(old)) {
        SendMessageA(ToHwnd(o), WM_ACTIVATE, WA_INACTIVE, reinterpret_cast<LPARAM>(hwnd));
        SendMessageA(ToHwnd(o), WM_KILLFOCUS, reinterpret_cast<WPARAM>(hwnd), 0);
    } else {
        SendMessageA(hwnd, WM_ACTIVATEAPP, 1, 0);
    }
    if (!Live(hwnd)) return;
    SendMessageA(hwnd, WM_ACTIVATE, WA_ACTIVE, reinterpret_cast<LPARAM>(old));
    if (!Live(hwnd)) return;
    SendMessageA(hwnd, WM_SETFOCUS, reinterpret_cast<WPARAM>(old), 0);
}

void Deactivate(Window* w) {
    State& s = S();
    HWND hwnd = ToHwnd(w);
    if (s.foreground != hwnd) return;
    s.foreground = nullptr;
    if (s.capture == hwnd) ReleaseCapture();
    SendMessageA(hwnd, WM_ACTIVATE, WA_INACTIVE, 0);
    if (!Live(hwnd)) return;
    SendMessageA(hwnd, WM_ACTIVATEAPP, 0, 0);
    if (!Live(hwnd)) return;
    SendMessageA(hwnd, WM_KILLFOCUS, 0, 0);
}

void SetSizeState(Window* w, WPARAM kind) {
    HWND hwnd = ToHwnd(w);
    LPARAM size = kind == SIZE_MINIMIZED ? 0 : MAKELPARAM(w->cw, w->ch);
    SendMessageA(hwnd, WM_SIZE, kind, size);
}

WPARAM SizeKind(const Window* w) {
    return w->minimized ? SIZE_MINIMIZED : w->maximized ? SIZE_MAXIMIZED : SIZE_RESTORED;
}

Window* EventWindow(uint32_t sdl_id) {
    auto it = S().by_sdl_id.find(sdl_id);
    if (it != S().by_sdl_id.end()) return it->second;
    return nullptr;
}

// Where keyboard messages go: the window of the event, else the foreground.
HWND KeyTarget(uint32_t sdl_id) {
    if (Window* w = EventWindow(sdl_id)) return ToHwnd(w);
    return Live(S().foreground) ? S().foreground : nullptr;
}

int SideKey(int scancode) {
    switch (scancode) {
        case SDL_SCANCODE_LSHIFT: return VK_LSHIFT;
        case SDL_SCANCODE_RSHIFT: return VK_RSHIFT;
        case SDL_SCANCODE_LCTRL: return VK_LCONTROL;
        case SDL_SCANCODE_RCTRL: return VK_RCONTROL;
        case SDL_SCANCODE_LALT: return VK_LMENU;
        case SDL_SCANCODE_RALT: return VK_RMENU;
        default: return 0;
    }
}

void TranslateKey(const SDL_KeyboardEvent& e) {
    State& s = S();
    int sc = e.keysym.scancode;
    int vk = s.mapper ? s.mapper(sc) : ScancodeToVirtualKey(sc);
    if (vk <= 0 || vk > 255) return;
    bool down = e.state == SDL_PRESSED;
    bool was_down = s.async_keys[vk].down;
    SetKeyDownInternal(vk, down);
    if (int side = SideKey(sc)) SetKeyDownInternal(side, down);
    HWND target = KeyTarget(e.windowID);
    if (!target) return;
    bool alt = s.async_keys[VK_MENU].down;
    bool ctrl = s.async_keys[VK_CONTROL].down;
    bool sys = vk == VK_F10 || vk == VK_MENU || (alt && !ctrl);
    UINT msg = down ? (sys ? WM_SYSKEYDOWN : WM_KEYDOWN) : (sys ? WM_SYSKEYUP : WM_KEYUP);
    uint32_t lp = 1;
    if (alt && vk != VK_MENU) lp |= 1u << 29;
    if (vk == VK_MENU && down) lp |= 1u << 29;
    if (down ? (was_down || e.repeat) : true) lp |= 1u << 30;
    if (!down) lp |= 1u << 31;
    Post(target, msg, static_cast<WPARAM>(vk), static_cast<LPARAM>(static_cast<int32_t>(lp)));
}

void TranslateText(const SDL_TextInputEvent& e) {
    HWND target = KeyTarget(e.windowID);
    if (!target) return;
    std::string sjis = Utf8ToSjis(e.text);
    for (unsigned char c : sjis) Post(target, WM_CHAR, c, 1);
}

// The window that receives mouse input: the capture, else the event's.
Window* MouseTarget(uint32_t sdl_id) {
    if (Window* c = Live(S().capture)) return c;
    return EventWindow(sdl_id);
}

void TranslateMotion(const SDL_MouseMotionEvent& e) {
    State& s = S();
    Window* src = EventWindow(e.windowID);
    if (src) {
        s.cursor_pos = {src->x + e.x, src->y + e.y};
        s.cursor_pos_known = true;
    }
    Window* w = MouseTarget(e.windowID);
    if (!w) return;
    HWND hwnd = ToHwnd(w);
    int cx = s.cursor_pos.x - w->x, cy = s.cursor_pos.y - w->y;
    if (!s.capture) {
        bool inside = cx >= 0 && cy >= 0 && cx < w->cw && cy < w->ch;
        SendMessageA(hwnd, WM_SETCURSOR, reinterpret_cast<WPARAM>(hwnd),
                     MAKELPARAM(inside ? HTCLIENT : HTNOWHERE, WM_MOUSEMOVE));
        if (!Live(hwnd)) return;
    }
    // Moves coalesce like the system's: only the latest waits in the queue.
    if (!s.queue.empty() && s.queue.back().message == WM_MOUSEMOVE && s.queue.back().hwnd == hwnd)
        s.queue.pop_back();
    Post(hwnd, WM_MOUSEMOVE, MouseKeyFlags(), MAKELPARAM(cx, cy));
}

void TranslateButton(const SDL_MouseButtonEvent& e) {
    State& s = S();
    int vk;
    UINT down_msg;
    switch (e.button) {
        case SDL_BUTTON_LEFT: vk = VK_LBUTTON; down_msg = WM_LBUTTONDOWN; break;
        case SDL_BUTTON_RIGHT: vk = VK_RBUTTON; down_msg = WM_RBUTTONDOWN; break;
        case SDL_BUTTON_MIDDLE: vk = VK_MBUTTON; down_msg = WM_MBUTTONDOWN; break;
        default: return;
    }
    Window* src = EventWindow(e.windowID);
    if (src) {
        s.cursor_pos = {src->x + e.x, src->y + e.y};
        s.cursor_pos_known = true;
    }
    bool down = e.state == SDL_PRESSED;
    SetKeyDownInternal(vk, down);
    Window* w = MouseTarget(e.windowID);
    if (!w) return;
    UINT msg = down_msg;  // WM_xBUTTONDOWN; +1 up, +2 double click
    if (!down) {
        msg = down_msg + 1;
    } else if (e.clicks >= 2 && e.clicks % 2 == 0 && (w->class_style & CS_DBLCLKS)) {
        msg = down_msg + 2;
    }
    Post(ToHwnd(w), msg, MouseKeyFlags(), MAKELPARAM(s.cursor_pos.x - w->x, s.cursor_pos.y - w->y));
}

void TranslateWheel(const SDL_MouseWheelEvent& e) {
    State& s = S();
    int notches = e.y;
    if (e.direction == SDL_MOUSEWHEEL_FLIPPED) notches = -notches;
    if (notches == 0) return;
    HWND target = KeyTarget(e.windowID);
    if (!target) return;
    Post(target, WM_MOUSEWHEEL, MAKEWPARAM(static_cast<int>(MouseKeyFlags()), notches * WHEEL_DELTA),
         MAKELPARAM(s.cursor_pos.x, s.cursor_pos.y));
}

void TranslateWindowEvent(const SDL_WindowEvent& e) {
    Window* w = EventWindow(e.windowID);
    if (!w) return;
    HWND hwnd = ToHwnd(w);
    switch (e.event) {
        case SDL_WINDOWEVENT_SHOWN:
            w->visible = true;
            break;
        case SDL_WINDOWEVENT_HIDDEN:
            w->visible = false;
            break;
        case SDL_WINDOWEVENT_EXPOSED:
            w->needs_paint = true;
            break;
        case SDL_WINDOWEVENT_MOVED:
            if (w->fullscreen) break;
            if (w->x != e.data1 || w->y != e.data2) {
                w->x = e.data1;
                w->y = e.data2;
                SendMessageA(hwnd, WM_MOVE, 0, MAKELPARAM(w->x, w->y));
            }
            break;
        case SDL_WINDOWEVENT_SIZE_CHANGED:
            if (w->cw != e.data1 || w->ch != e.data2) {
                w->cw = e.data1;
                w->ch = e.data2;
                SetSizeState(w, SizeKind(w));
            }
            break;
        case SDL_WINDOWEVENT_MINIMIZED:
            if (!w->minimized) {
                w->minimized = true;
                SetSizeState(w, SIZE_MINIMIZED);
            }
            break;
        case SDL_WINDOWEVENT_MAXIMIZED:
            if (!w->maximized || w->minimized) {
                w->maximized = true;
                w->minimized = false;
                SetSizeState(w, SIZE_MAXIMIZED);
            }
            break;
        case SDL_WINDOWEVENT_RESTORED:
            if (w->minimized || w->maximized) {
                w->minimized = false;
                w->maximized = false;
                SetSizeState(w, SIZE_RESTORED);
            }
            break;
        case SDL_WINDOWEVENT_FOCUS_GAINED:
            Activate(w);
            break;
        case SDL_WINDOWEVENT_FOCUS_LOST:
            Deactivate(w);
            break;
        case SDL_WINDOWEVENT_CLOSE:
            SendMessageA(hwnd, WM_SYSCOMMAND, SC_CLOSE, 0);
            break;
        default:
            break;
    }
}

void Translate(const SDL_Event& e) {
    switch (e.type) {
        case SDL_KEYDOWN:
        case SDL_KEYUP: TranslateKey(e.key); break;
        case SDL_TEXTINPUT: TranslateText(e.text); break;
        case SDL_MOUSEMOTION: TranslateMotion(e.motion); break;
        case SDL_MOUSEBUTTONDOWN:
        case SDL_MOUSEBUTTONUP: TranslateButton(e.button); break;
        case SDL_MOUSEWHEEL: TranslateWheel(e.wheel); break;
        case SDL_WINDOWEVENT: TranslateWindowEvent(e.window); break;
        case SDL_QUIT: PostQuitMessage(0); break;
        default: break;
    }
}

bool Matches(const MSG& m, HWND hwnd, UINT lo, UINT hi) {
    if (hwnd && m.hwnd != hwnd) return false;
    if (lo == 0 && hi == 0) return true;
    return m.message >= lo && m.message <= hi;
}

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

bool AnyTimerDue() {
    uint32_t now = TimeGetTime();
    for (const Timer& t : S().timers)
        if (Due(now, t.due)) return true;
    return false;
}

bool AnyPaint() {
    for (Window* w : S().windows)
        if (w->needs_paint) return true;
    return false;
}

// Milliseconds until the next timer of either kind falls due; -1 for none.
int64_t NextDeadline() {
    uint32_t now = TimeGetTime();
    int64_t best = -1;
    auto take = [&](uint32_t due) {
        int64_t d = static_cast<int32_t>(due - now);
        if (d < 0) d = 0;
        if (best < 0 || d < best) best = d;
    };
    for (const Timer& t : S().timers) take(t.due);
    for (const OneShot& o : S().one_shots) take(o.due);
    return best;
}

std::string ButtonLabel(int id) {
    switch (id) {
        case IDOK: return "OK";
        case IDCANCEL: return "Cancel";
        case IDABORT: return "Abort";
        case IDRETRY: return "Retry";
        case IDIGNORE: return "Ignore";
        case IDYES: return "Yes";
        case IDNO: return "No";
        default: return "?";
    }
}

std::vector<int> Buttons(UINT type) {
    switch (type & 0xF) {
        case MB_OKCANCEL: return {IDOK, IDCANCEL};
        case MB_ABORTRETRYIGNORE: return {IDABORT, IDRETRY, IDIGNORE};
        case MB_YESNOCANCEL: return {IDYES, IDNO, IDCANCEL};
        case MB_YESNO: return {IDYES, IDNO};
        case MB_RETRYCANCEL: return {IDRETRY, IDCANCEL};
        default: return {IDOK};
    }
}

}  // namespace

// ---- Start and stop ----------------------------------------------------------

bool InitWindowSystem() {
    State& s = S();
    if (s.sdl_started) return true;
    if (s.sdl_failed) return false;
    SDL_SetHint(SDL_HINT_QUIT_ON_LAST_WINDOW_CLOSE, "0");
    SDL_SetHint(SDL_HINT_MOUSE_FOCUS_CLICKTHROUGH, "1");
    if (SDL_InitSubSystem(SDL_INIT_VIDEO) != 0) {
        // No display: carry on without one rather than not at all.
        SDL_SetHint(SDL_HINT_VIDEODRIVER, "dummy");
        if (SDL_InitSubSystem(SDL_INIT_VIDEO) != 0) {
            s.sdl_failed = true;
            return false;
        }
    }
    s.sdl_started = true;
    return true;
}

void ShutdownWindowSystem() {
    State& s = S();
    while (!s.windows.empty()) {
        Window* w = *s.windows.begin();
        if (!DestroyWindow(ToHwnd(w))) {
            s.windows.erase(w);
            delete w;
        }
    }
    s.queue.clear();
    s.quit_posted = false;
    s.timers.clear();
    s.one_shots.clear();
    for (HANDLE e : s.events) delete e;
    s.events.clear();
    s.capture = nullptr;
    s.foreground = nullptr;
    s.cursor = nullptr;
    s.show_count = 0;
    for (auto& [id, c] : s.system_cursors) {
        if (c->sdl) SDL_FreeCursor(c->sdl);
        delete c;
    }
    s.system_cursors.clear();
    for (auto& k : s.async_keys) k = KeyState{};
    std::fill(std::begin(s.sync_keys), std::end(s.sync_keys), false);
    s.classes.clear();
    s.class_names.clear();
    s.cursor_pos_known = false;
    if (s.sdl_started) {
        SDL_QuitSubSystem(SDL_INIT_VIDEO);
        SDL_Quit();
        s.sdl_started = false;
    }
}

bool IsHeadless() {
    if (!InitWindowSystem()) return true;
    const char* driver = SDL_GetCurrentVideoDriver();
    return !driver || std::strcmp(driver, "dummy") == 0 || std::strcmp(driver, "offscreen") == 0;
}

// ---- Classes and windows ---------------------------------------------------

HINSTANCE GetModuleHandleA(const char*) {
    static char self;
    return &self;
}

WORD RegisterClassExA(const WNDCLASSEXA* wc) {
    if (!wc || !wc->lpszClassName || !*wc->lpszClassName) return 0;
    State& s = S();
    std::string name = wc->lpszClassName;
    if (s.classes.count(name)) return 0;
    s.class_names[name] = name;
    WNDCLASSEXA copy = *wc;
    copy.lpszClassName = s.class_names[name].c_str();
    copy.lpszMenuName = nullptr;
    s.classes[name] = copy;
    return static_cast<WORD>(0xC000 + s.classes.size());
}

bool UnregisterClassA(const char* class_name, HINSTANCE) {
    if (!class_name) return false;
    State& s = S();
    auto it = s.classes.find(class_name);
    if (it == s.classes.end()) return false;
    s.classes.erase(it);
    return true;
}

HWND CreateWindowExA(DWORD ex_style, const char* class_name, const char* title, DWORD style, int x, int y,
                     int width, int height, HWND parent, HMENU, HINSTANCE, void* param) {
    (void)parent;
    State& s = S();
    if (!class_name) return nullptr;
    auto it = s.classes.find(class_name);
    if (it == s.classes.end()) return nullptr;
    InitWindowSystem();
    const WNDCLASSEXA& wc = it->second;

    auto* w = new Window;
    w->proc = wc.lpfnWndProc;
    w->class_style = wc.style;
    w->class_cursor = wc.hCursor;
    w->style = style & ~(WS_VISIBLE | WS_MINIMIZE | WS_MAXIMIZE);
    w->ex_style = ex_style;
    // Each extra slot holds a pointer, whatever size the class asked for.
    if (wc.cbWndExtra > 0) w->extra.assign((wc.cbWndExtra + sizeof(LONG_PTR) - 1) / sizeof(LONG_PTR), 0);
    w->title = title ? title : "";
    w->cw = std::max(0, width);
    w->ch = std::max(0, height);
    w->x = x == CW_USEDEFAULT ? 0 : x;
    w->y = y == CW_USEDEFAULT ? 0 : y;
    if (s.sdl_started) {
        Uint32 flags = SDL_WINDOW_HIDDEN;
        if (!(style & WS_CAPTION)) flags |= SDL_WINDOW_BORDERLESS;
        if (style & WS_THICKFRAME) flags |= SDL_WINDOW_RESIZABLE;
        if (ex_style & WS_EX_TOPMOST) flags |= SDL_WINDOW_ALWAYS_ON_TOP;
        int sx = x == CW_USEDEFAULT ? static_cast<int>(SDL_WINDOWPOS_UNDEFINED) : x;
        int sy = y == CW_USEDEFAULT ? static_cast<int>(SDL_WINDOWPOS_UNDEFINED) : y;
        w->sdl = SDL_CreateWindow(SjisToUtf8(w->title).c_str(), sx, sy, std::max(1, w->cw), std::max(1, w->ch),
                                  flags);
        if (w->sdl) {
            w->sdl_id = SDL_GetWindowID(w->sdl);
            SDL_GetWindowPosition(w->sdl, &w->x, &w->y);
        }
    }
    s.windows.insert(w);
    if (w->sdl_id) s.by_sdl_id[w->sdl_id] = w;
    HWND hwnd = ToHwnd(w);

    if (SendMessageA(hwnd, WM_NCCREATE, 0, reinterpret_cast<LPARAM>(param)) == 0 ||
        (Live(hwnd) && SendMessageA(hwnd, WM_CREATE, 0, reinterpret_cast<LPARAM>(param)) == -1)) {
        DestroyWindow(hwnd);
        return nullptr;
    }
    if (!Live(hwnd)) return nullptr;
    SendMessageA(hwnd, WM_SIZE, SIZE_RESTORED, MAKELPARAM(w->cw, w->ch));
    if (Live(hwnd)) SendMessageA(hwnd, WM_MOVE, 0, MAKELPARAM(w->x, w->y));
    if (Live(hwnd) && (style & WS_VISIBLE)) ShowWindow(hwnd, SW_SHOW);
    return Live(hwnd) ? hwnd : nullptr;
}

bool DestroyWindow(HWND hwnd) {
    State& s = S();
    Window* w = Live(hwnd);
    if (!w || w->destroying) return false;
    w->destroying = true;
    if (s.capture == hwnd) ReleaseCapture();
    if (w->sdl) SDL_HideWindow(w->sdl);
    w->visible = false;
    if (s.foreground == hwnd) s.foreground = nullptr;
    SendMessageA(hwnd, WM_DESTROY, 0, 0);
    SendMessageA(hwnd, WM_NCDESTROY, 0, 0);
    s.timers.erase(std::remove_if(s.timers.begin(), s.timers.end(), [&](const Timer& t) { return t.hwnd == hwnd; }),
                   s.timers.end());
    s.queue.erase(std::remove_if(s.queue.begin(), s.queue.end(), [&](const MSG& m) { return m.hwnd == hwnd; }),
                  s.queue.end());
    if (w->sdl_id) s.by_sdl_id.erase(w->sdl_id);
    if (w->sdl) SDL_DestroyWindow(w->sdl);
    s.windows.erase(w);
    delete w;
    return true;
}

bool IsWindow(HWND hwnd) { return Live(hwnd) != nullptr; }

LRESULT DefWindowProcA(HWND hwnd, UINT msg, WPARAM wparam, LPARAM lparam) {
    Window* w = Live(hwnd);
    if (!w) return 0;
    switch (msg) {
        case WM_NCCREATE:
            return 1;
        case WM_CLOSE:
            DestroyWindow(hwnd);
            return 0;
        case WM_SYSCOMMAND:
            switch (wparam & 0xFFF0) {
                case SC_CLOSE: SendMessageA(hwnd, WM_CLOSE, 0, 0); break;
                case SC_MINIMIZE: ShowWindow(hwnd, SW_MINIMIZE); break;
                case SC_MAXIMIZE: ShowWindow(hwnd, SW_MAXIMIZE); break;
                case SC_RESTORE: ShowWindow(hwnd, SW_RESTORE); break;
                default: break;  // no window menu to open
            }
            return 0;
        case WM_SYSKEYDOWN:
            if (wparam == static_cast<WPARAM>(VK_F4) && (lparam & (1 << 29)))
                SendMessageA(hwnd, WM_SYSCOMMAND, SC_CLOSE, 0);
            return 0;
        case WM_SYSKEYUP:
            if (wparam == static_cast<WPARAM>(VK_F10) || wparam == static_cast<WPARAM>(VK_MENU))
                SendMessageA(hwnd, WM_SYSCOMMAND, SC_KEYMENU, 0);
            return 0;
        case WM_SETCURSOR:
            if (LOWORD(static_cast<uintptr_t>(lparam)) == HTCLIENT) {
                if (w->class_cursor) SetCursor(w->class_cursor);
            } else {
                SetCursor(LoadCursorA(nullptr, IDC_ARROW));
            }
            return 0;
        case WM_SETICON: {
            HICON icon = reinterpret_cast<HICON>(lparam);
            HICON old;
            if (wparam == ICON_BIG) {
                old = w->icon_big;
                w->icon_big = icon;
                if (w->sdl && icon && icon->surface) SDL_SetWindowIcon(w->sdl, icon->surface);
            } else {
                old = w->icon_small;
                w->icon_small = icon;
            }
            return reinterpret_cast<LRESULT>(old);
        }
        case WM_SETTEXT:
            SetWindowTextA(hwnd, reinterpret_cast<const char*>(lparam));
            return 1;
        case WM_PAINT:
            w->needs_paint = false;
            return 0;
        case WM_ERASEBKGND:
            return 1;
        default:
            return 0;
    }
}

LRESULT CallWindowProcA(WNDPROC proc, HWND hwnd, UINT msg, WPARAM wparam, LPARAM lparam) {
    if (!proc) return 0;
    return proc(hwnd, msg, wparam, lparam);
}

LONG_PTR GetWindowLongPtrA(HWND hwnd, int index) {
    Window* w = Live(hwnd);
    if (!w) return 0;
    switch (index) {
        case GWLP_WNDPROC: return reinterpret_cast<LONG_PTR>(w->proc);
        case GWL_STYLE: return static_cast<LONG_PTR>(CurrentStyle(w));
        case GWL_EXSTYLE: return static_cast<LONG_PTR>(w->ex_style);
        case GWLP_USERDATA: return w->user_data;
        default: break;
    }
    if (index < 0 || index % static_cast<int>(sizeof(LONG_PTR)) != 0) return 0;
    size_t slot = static_cast<size_t>(index) / sizeof(LONG_PTR);
    return slot < w->extra.size() ? w->extra[slot] : 0;
}

LONG_PTR SetWindowLongPtrA(HWND hwnd, int index, LONG_PTR value) {
    Window* w = Live(hwnd);
    if (!w) return 0;
    LONG_PTR old = GetWindowLongPtrA(hwnd, index);
    switch (index) {
        case GWLP_WNDPROC:
            w->proc = reinterpret_cast<WNDPROC>(value);
            return old;
        case GWL_STYLE:
            // Visibility and min/max state follow ShowWindow, not the bits.
            w->style = static_cast<DWORD>(value) & ~(WS_VISIBLE | WS_MINIMIZE | WS_MAXIMIZE);
            ApplyStyle(w);
            return old;
        case GWL_EXSTYLE:
            w->ex_style = static_cast<DWORD>(value);
            ApplyStyle(w);
            return old;
        case GWLP_USERDATA:
            w->user_data = value;
            return old;
        default:
            break;
    }
    if (index < 0 || index % static_cast<int>(sizeof(LONG_PTR)) != 0) return 0;
    size_t slot = static_cast<size_t>(index) / sizeof(LONG_PTR);
    if (slot < w->extra.size()) w->extra[slot] = value;
    return old;
}

bool SetWindowPos(HWND hwnd, HWND insert_after, int x, int y, int cx, int cy, UINT flags) {
    Window* w = Live(hwnd);
    if (!w) return false;
    int l, t, r, b;
    Borders(w, &l, &t, &r, &b);
    if (!(flags & SWP_NOZORDER)) {
        if (insert_after == HWND_TOPMOST) w->ex_style |= WS_EX_TOPMOST;
        if (insert_after == HWND_NOTOPMOST) w->ex_style &= ~WS_EX_TOPMOST;
        if (w->sdl) SDL_SetWindowAlwaysOnTop(w->sdl, (w->ex_style & WS_EX_TOPMOST) ? SDL_TRUE : SDL_FALSE);
    }
    if (flags & SWP_FRAMECHANGED) ApplyStyle(w);
    if (!(flags & SWP_NOSIZE)) {
        int ncw = std::max(0, cx - l - r), nch = std::max(0, cy - t - b);
        if (ncw != w->cw || nch != w->ch) {
            w->cw = ncw;
            w->ch = nch;
            if (w->sdl) SDL_SetWindowSize(w->sdl, std::max(1, ncw), std::max(1, nch));
            SetSizeState(w, SizeKind(w));
            if (!Live(hwnd)) return false;
        }
    }
    if (!(flags & SWP_NOMOVE)) {
        int nx = x + l, ny = y + t;
        if (nx != w->x || ny != w->y) {
            w->x = nx;
            w->y = ny;
            if (w->sdl) SDL_SetWindowPosition(w->sdl, nx, ny);
            SendMessageA(hwnd, WM_MOVE, 0, MAKELPARAM(nx, ny));
            if (!Live(hwnd)) return false;
        }
    }
    if (flags & SWP_SHOWWINDOW) ShowWindow(hwnd, (flags & SWP_NOACTIVATE) ? SW_SHOWNORMAL : SW_SHOW);
    if (flags & SWP_HIDEWINDOW) ShowWindow(hwnd, SW_HIDE);
    return true;
}

bool GetWindowRect(HWND hwnd, RECT* rect) {
    Window* w = Live(hwnd);
    if (!w || !rect) return false;
    int l, t, r, b;
    Borders(w, &l, &t, &r, &b);
    *rect = RECT{w->x - l, w->y - t, w->x + w->cw + r, w->y + w->ch + b};
    return true;
}

bool GetClientRect(HWND hwnd, RECT* rect) {
    Window* w = Live(hwnd);
    if (!w || !rect) return false;
    *rect = RECT{0, 0, w->cw, w->ch};
    return true;
}

bool ScreenToClient(HWND hwnd, POINT* pt) {
    Window* w = Live(hwnd);
    if (!w || !pt) return false;
    pt->x -= w->x;
    pt->y -= w->y;
    return true;
}

bool ClientToScreen(HWND hwnd, POINT* pt) {
    Window* w = Live(hwnd);
    if (!w || !pt) return false;
    pt->x += w->x;
    pt->y += w->y;
    return true;
}

bool ShowWindow(HWND hwnd, int cmd) {
    Window* w = Live(hwnd);
    if (!w) return false;
    bool was_visible = w->visible;
    switch (cmd) {
        case SW_HIDE:
            if (!w->visible) break;
            w->visible = false;
            if (w->sdl) SDL_HideWindow(w->sdl);
            SendMessageA(hwnd, WM_SHOWWINDOW, 0, 0);
            if (Live(hwnd)) Deactivate(w);
            break;
        case SW_SHOW:
        case SW_SHOWNORMAL:
            if (!w->visible) {
                w->visible = true;
                if (w->sdl) SDL_ShowWindow(w->sdl);
                w->needs_paint = true;
                SendMessageA(hwnd, WM_SHOWWINDOW, 1, 0);
            }
            if (cmd == SW_SHOWNORMAL && (w->minimized || w->maximized) && Live(hwnd)) ShowWindow(hwnd, SW_RESTORE);
            if (Live(hwnd)) Activate(w);
            break;
        case SW_MINIMIZE:
        case SW_SHOWMINIMIZED:
            if (!w->visible) ShowWindow(hwnd, SW_SHOW);
            if (!Live(hwnd) || w->minimized) break;
            w->minimized = true;
            if (w->sdl) SDL_MinimizeWindow(w->sdl);
            SetSizeState(w, SIZE_MINIMIZED);
            break;
        case SW_MAXIMIZE:
            if (!w->visible) ShowWindow(hwnd, SW_SHOW);
            if (!Live(hwnd) || (w->maximized && !w->minimized)) break;
            w->maximized = true;
            w->minimized = false;
            if (w->sdl) SDL_MaximizeWindow(w->sdl);
            SetSizeState(w, SIZE_MAXIMIZED);
            break;
        case SW_RESTORE:
            if (!w->visible) ShowWindow(hwnd, SW_SHOW);
            if (!Live(hwnd) || (!w->minimized && !w->maximized)) break;
            w->minimized = false;
            w->maximized = false;
            if (w->sdl) SDL_RestoreWindow(w->sdl);
            SetSizeState(w, SIZE_RESTORED);
            break;
        default:
            break;
    }
    return was_visible;
}

bool IsWindowVisible(HWND hwnd) {
    Window* w = Live(hwnd);
    return w && w->visible;
}
bool IsIconic(HWND hwnd) {
    Window* w = Live(hwnd);
    return w && w->minimized;
}
bool IsZoomed(HWND hwnd) {
    Window* w = Live(hwnd);
    return w && w->maximized && !w->minimized;
}

bool UpdateWindow(HWND hwnd) {
    Window* w = Live(hwnd);
    if (!w) return false;
    if (w->needs_paint) SendMessageA(hwnd, WM_PAINT, 0, 0);
    if (Window* again = Live(hwnd)) again->needs_paint = false;
    return true;
}

bool SetWindowTextA(HWND hwnd, const char* text) {
    Window* w = Live(hwnd);
    if (!w) return false;
    w->title = text ? text : "";
    if (w->sdl) SDL_SetWindowTitle(w->sdl, SjisToUtf8(w->title).c_str());
    return true;
}

std::string GetWindowTextA(HWND hwnd) {
    Window* w = Live(hwnd);
    return w ? w->title : std::string();
}

HWND GetForegroundWindow() { return Live(S().foreground) ? S().foreground : nullptr; }

bool SetForegroundWindow(HWND hwnd) {
    Window* w = Live(hwnd);
    if (!w) return false;
    if (w->sdl) SDL_RaiseWindow(w->sdl);
    Activate(w);
    return true;
}

void SetScreenSizeOverride(int width, int height) {
    S().screen_w = width;
    S().screen_h = height;
}

int GetSystemMetrics(int index) {
    State& s = S();
    if (index != SM_CXSCREEN && index != SM_CYSCREEN) return 0;
    if (s.screen_w > 0 && s.screen_h > 0) return index == SM_CXSCREEN ? s.screen_w : s.screen_h;
    SDL_DisplayMode mode;
    if (InitWindowSystem() && SDL_GetDesktopDisplayMode(0, &mode) == 0)
        return index == SM_CXSCREEN ? mode.w : mode.h;
    return index == SM_CXSCREEN ? 1024 : 768;
}

bool SetWindowFullscreen(HWND hwnd, bool fullscreen) {
    Window* w = Live(hwnd);
    if (!w) return false;
    if (w->sdl && SDL_SetWindowFullscreen(w->sdl, fullscreen ? SDL_WINDOW_FULLSCREEN_DESKTOP : 0) != 0) return false;
    w->fullscreen = fullscreen;
    return true;
}

bool IsWindowFullscreen(HWND hwnd) {
    Window* w = Live(hwnd);
    return w && w->fullscreen;
}

void* GetNativeWindow(HWND hwnd) {
    Window* w = Live(hwnd);
    return w ? w->sdl : nullptr;
}

// ---- Messages -------------------------------------------------------------

LRESULT SendMessageA(HWND hwnd, UINT msg, WPARAM wparam, LPARAM lparam) {
    Window* w = Live(hwnd);
    if (!w || !w->proc) return 0;
    return w->proc(hwnd, msg, wparam, lparam);
}

bool PostMessageA(HWND hwnd, UINT msg, WPARAM wparam, LPARAM lparam) {
    if (hwnd && !Live(hwnd)) return false;
    Post(hwnd, msg, wparam, lparam);
    return true;
}

void PostQuitMessage(int exit_code) {
    S().quit_posted = true;
    S().quit_code = exit_code;
}

void PumpSystemEvents() {
    State& s = S();
    if (!s.sdl_started) return;
    ++s.pumping;
    SDL_PumpEvents();
    SDL_Event e;
    while (SDL_PollEvent(&e)) Translate(e);
    --s.pumping;
}

bool PeekMessageA(MSG* msg, HWND hwnd, UINT lo, UINT hi, UINT remove) {
    State& s = S();
    PumpSystemEvents();
    FireOneShots();
    for (auto it = s.queue.begin(); it != s.queue.end(); ++it) {
        if (!Matches(*it, hwnd, lo, hi)) continue;
        MSG m = *it;
        if (remove & PM_REMOVE) {
            s.queue.erase(it);
            SyncKeyForMessage(m);
        }
        if (msg) *msg = m;
        return true;
    }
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
    if (msg->message == WM_TIMER && msg->lParam) {
        reinterpret_cast<TIMERPROC>(msg->lParam)(msg->hwnd, WM_TIMER, msg->wParam, msg->time);
        return 0;
    }
    if (!msg->hwnd) return 0;
    return SendMessageA(msg->hwnd, msg->message, msg->wParam, msg->lParam);
}

size_t PendingMessageCount() { return S().queue.size(); }

// ---- Accelerators -----------------------------------------------------------

HACCEL CreateAcceleratorTableA(const ACCEL* entries, int count) {
    if (!entries || count <= 0) return nullptr;
    auto* t = new HACCEL__;
    t->entries.assign(entries, entries + count);
    return t;
}

int CopyAcceleratorTableA(HACCEL table, ACCEL* entries, int count) {
    if (!table) return 0;
    int n = static_cast<int>(table->entries.size());
    if (!entries) return n;
    int m = std::min(n, count);
    for (int i = 0; i < m; ++i) entries[i] = table->entries[static_cast<size_t>(i)];
    return m;
}

bool DestroyAcceleratorTable(HACCEL table) {
    if (!table) return false;
    delete table;
    return true;
}

int TranslateAcceleratorA(HWND hwnd, HACCEL table, const MSG* msg) {
    if (!table || !msg || !Live(hwnd)) return 0;
    if (msg->message != WM_KEYDOWN && msg->message != WM_SYSKEYDOWN) return 0;
    bool shift = GetKeyState(VK_SHIFT) < 0;
    bool ctrl = GetKeyState(VK_CONTROL) < 0;
    bool alt = GetKeyState(VK_MENU) < 0;
    for (const ACCEL& a : table->entries) {
        if (!(a.fVirt & FVIRTKEY) || a.key != msg->wParam) continue;
        if (((a.fVirt & FSHIFT) != 0) != shift || ((a.fVirt & FCONTROL) != 0) != ctrl ||
            ((a.fVirt & FALT) != 0) != alt)
            continue;
        SendMessageA(hwnd, WM_COMMAND, MAKEWPARAM(a.cmd, 1), 0);
        return 1;
    }
    return 0;
}

// ---- Timers -------------------------------------------------------------------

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

// ---- Capture, cursor, keys -----------------------------------------------------

HWND SetCapture(HWND hwnd) {
    State& s = S();
    HWND old = Live(s.capture) ? s.capture : nullptr;
    if (!Live(hwnd)) return old;
    s.capture = hwnd;
    SDL_CaptureMouse(SDL_TRUE);
    if (old && old != hwnd) SendMessageA(old, WM_CAPTURECHANGED, 0, reinterpret_cast<LPARAM>(hwnd));
    return old;
}

bool ReleaseCapture() {
    State& s = S();
    HWND old = s.capture;
    s.capture = nullptr;
    if (s.sdl_started) SDL_CaptureMouse(SDL_FALSE);
    if (Live(old)) SendMessageA(old, WM_CAPTURECHANGED, 0, 0);
    return true;
}

HWND GetCapture() { return Live(S().capture) ? S().capture : nullptr; }

namespace {
void ApplyCursor() {
    State& s = S();
    if (!s.sdl_started) return;
    bool show = s.cursor && s.show_count >= 0;
    if (show && s.cursor->sdl) SDL_SetCursor(s.cursor->sdl);
    SDL_ShowCursor(show ? SDL_ENABLE : SDL_DISABLE);
}

SDL_SystemCursor SdlSystemCursor(int id) {
    switch (id) {
        case IDC_IBEAM: return SDL_SYSTEM_CURSOR_IBEAM;
        case IDC_WAIT: return SDL_SYSTEM_CURSOR_WAIT;
        case IDC_HAND: return SDL_SYSTEM_CURSOR_HAND;
        default: return SDL_SYSTEM_CURSOR_ARROW;
    }
}
}  // namespace

HCURSOR LoadCursorA(HINSTANCE, int id) {
    State& s = S();
    auto it = s.system_cursors.find(id);
    if (it != s.system_cursors.end()) return it->second;
    auto* c = new HCURSOR__;
    c->system_id = id;
    if (InitWindowSystem()) c->sdl = SDL_CreateSystemCursor(SdlSystemCursor(id));
    s.system_cursors[id] = c;
    return c;
}

HCURSOR CreateCursorFromPixels(int width, int height, const uint32_t* argb, int hot_x, int hot_y) {
    if (width <= 0 || height <= 0 || !argb) return nullptr;
    auto* c = new HCURSOR__;
    if (InitWindowSystem()) {
        SDL_Surface* surf = SDL_CreateRGBSurfaceWithFormatFrom(const_cast<uint32_t*>(argb), width, height, 32,
                                                               width * 4, SDL_PIXELFORMAT_ARGB8888);
        if (surf) {
            c->sdl = SDL_CreateColorCursor(surf, hot_x, hot_y);
            SDL_FreeSurface(surf);
        }
    }
    return c;
}

bool DestroyCursor(HCURSOR cursor) {
    if (!cursor || cursor->system_id) return false;  // shared cursors stay
    State& s = S();
    if (s.cursor == cursor) {
        s.cursor = nullptr;
        ApplyCursor();
    }
    if (cursor->sdl) SDL_FreeCursor(cursor->sdl);
    delete cursor;
    return true;
}

HCURSOR SetCursor(HCURSOR cursor) {
    State& s = S();
    HCURSOR old = s.cursor;
    s.cursor = cursor;
    if (old != cursor) ApplyCursor();
    return old;
}

HCURSOR GetCursor() { return S().cursor; }

int ShowCursor(bool show) {
    State& s = S();
    s.show_count += show ? 1 : -1;
    ApplyCursor();
    return s.show_count;
}

bool GetCursorPos(POINT* pt) {
    State& s = S();
    if (!pt) return false;
    if (!s.cursor_pos_known && InitWindowSystem() && !IsHeadless()) {
        int x = 0, y = 0;
        SDL_GetGlobalMouseState(&x, &y);
        s.cursor_pos = {x, y};
        s.cursor_pos_known = true;
    }
    *pt = s.cursor_pos;
    return true;
}

bool SetCursorPos(int x, int y) {
    State& s = S();
    s.cursor_pos = {x, y};
    s.cursor_pos_known = true;
    if (!s.sdl_started) return true;
    for (Window* w : s.windows) {
        if (w->sdl && x >= w->x && y >= w->y && x < w->x + w->cw && y < w->y + w->ch) {
            SDL_WarpMouseInWindow(w->sdl, x - w->x, y - w->y);
            return true;
        }
    }
    SDL_WarpMouseGlobal(x, y);
    return true;
}

HICON CreateIconFromPixels(int width, int height, const uint32_t* argb) {
    if (width <= 0 || height <= 0 || !argb) return nullptr;
    auto* icon = new HICON__;
    icon->surface = SDL_CreateRGBSurfaceWithFormat(0, width, height, 32, SDL_PIXELFORMAT_ARGB8888);
    if (icon->surface) {
        for (int row = 0; row < height; ++row)
            std::memcpy(static_cast<uint8_t*>(icon->surface->pixels) + row * icon->surface->pitch,
                        argb + static_cast<size_t>(row) * static_cast<size_t>(width), static_cast<size_t>(width) * 4);
    }
    return icon;
}

bool DestroyIcon(HICON icon) {
    if (!icon) return false;
    for (Window* w : S().windows) {
        if (w->icon_big == icon) w->icon_big = nullptr;
        if (w->icon_small == icon) w->icon_small = nullptr;
    }
    if (icon->surface) SDL_FreeSurface(icon->surface);
    delete icon;
    return true;
}

int16_t GetAsyncKeyState(int vk) {
    if (vk <= 0 || vk > 255) return 0;
    KeyState& k = S().async_keys[vk];
    int16_t r = static_cast<int16_t>((k.down ? 0x8000 : 0) | (k.pressed ? 1 : 0));
    k.pressed = false;
    return r;
}

int16_t GetKeyState(int vk) {
    if (vk <= 0 || vk > 255) return 0;
    return static_cast<int16_t>(S().sync_keys[vk] ? 0x8000 : 0);
}

void SetKeyStateDown(int vk, bool down) {
    SetKeyDownInternal(vk, down);
    if (vk > 0 && vk < 256) S().sync_keys[vk] = down;
}

void ClearKeyStates() {
    for (auto& k : S().async_keys) k = KeyState{};
    std::fill(std::begin(S().sync_keys), std::end(S().sync_keys), false);
}

void SetScancodeMapper(int (*mapper)(int scancode)) { S().mapper = mapper; }

// ---- Message boxes ----------------------------------------------------------------

int DefaultMessageBoxAnswer(UINT type) {
    std::vector<int> buttons = Buttons(type);
    size_t def = (type >> 8) & 0xF;
    return def < buttons.size() ? buttons[def] : buttons[0];
}

void SetMessageBoxHandler(MessageBoxHandler handler) { S().box_handler = std::move(handler); }

int MessageBoxA(HWND owner, const char* text, const char* caption, UINT type) {
    State& s = S();
    MessageBoxRequest req{owner, text ? text : "", caption ? caption : "", type};
    if (s.box_handler) {
        // Copy: the handler may replace itself.
        MessageBoxHandler handler = s.box_handler;
        return handler(req);
    }
    std::string utf_text = SjisToUtf8(req.text);
    std::string utf_caption = SjisToUtf8(req.caption);
    if (!IsHeadless()) {
        std::vector<int> ids = Buttons(type);
        std::vector<std::string> labels;
        std::vector<SDL_MessageBoxButtonData> buttons;
        size_t def = (type >> 8) & 0xF;
        if (def >= ids.size()) def = 0;
        for (int id : ids) labels.push_back(ButtonLabel(id));
        for (size_t i = 0; i < ids.size(); ++i) {
            SDL_MessageBoxButtonData b{};
            b.buttonid = ids[i];
            b.text = labels[i].c_str();
            if (i == def) b.flags |= SDL_MESSAGEBOX_BUTTON_RETURNKEY_DEFAULT;
            if (ids[i] == IDCANCEL || (ids.size() == 1)) b.flags |= SDL_MESSAGEBOX_BUTTON_ESCAPEKEY_DEFAULT;
            buttons.push_back(b);
        }
        SDL_MessageBoxData data{};
        UINT icon = type & 0xF0;
        data.flags = icon == MB_ICONERROR ? SDL_MESSAGEBOX_ERROR
                   : icon == MB_ICONWARNING ? SDL_MESSAGEBOX_WARNING
                                            : SDL_MESSAGEBOX_INFORMATION;
        Window* w = Live(owner);
        data.window = w ? w->sdl : nullptr;
        data.title = utf_caption.c_str();
        data.message = utf_text.c_str();
        data.numbuttons = static_cast<int>(buttons.size());
        data.buttons = buttons.data();
        int chosen = 0;
        if (SDL_ShowMessageBox(&data, &chosen) == 0) return chosen > 0 ? chosen : DefaultMessageBoxAnswer(type);
    }
    std::fprintf(stderr, "[%s] %s\n", utf_caption.c_str(), utf_text.c_str());
    std::fflush(stderr);
    return DefaultMessageBoxAnswer(type);
}

// ---- Debugger output -----------------------------------------------------------------

void SetDebugOutputHandler(DebugOutputHandler handler) { S().debug_handler = std::move(handler); }

void OutputDebugStringA(const char* text) {
    State& s = S();
    if (!text) text = "";
    if (s.debug_handler) {
        DebugOutputHandler handler = s.debug_handler;
        handler(text);
        return;
    }
    std::string utf = SjisToUtf8(text);
    std::fputs(utf.c_str(), stderr);
    std::fflush(stderr);
}

// ---- Events and frame timer -------------------------------------------------------------

HANDLE CreateEventA(void*, bool manual_reset, bool initial_state, const char*) {
    auto* e = new WinEvent;
    e->manual_reset = manual_reset;
    e->signalled = initial_state;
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
    if (s.next_one_shot == 0) s.next_one_shot = 1;
    s.one_shots.push_back(OneShot{id, TimeGetTime() + delay_ms, event});
    return id;
}

UINT TimeKillEvent(UINT id) {
    State& s = S();
    auto it = std::find_if(s.one_shots.begin(), s.one_shots.end(), [&](const OneShot& o) { return o.id == id; });
    if (it == s.one_shots.end()) return TIMERR_NOCANDO;
    s.one_shots.erase(it);
    return TIMERR_NOERROR;
}

UINT TimeBeginPeriod(UINT period) { return period >= 1 ? TIMERR_NOERROR : TIMERR_NOCANDO; }
UINT TimeEndPeriod(UINT period) { return period >= 1 ? TIMERR_NOERROR : TIMERR_NOCANDO; }

DWORD MsgWaitForMultipleObjects(DWORD count, const HANDLE* events, bool wait_all, DWORD timeout_ms, DWORD) {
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
                    if (!e->manual_reset) e->signalled = false;
                    return WAIT_OBJECT_0 + i;
                }
                all = all && on;
            }
            if (wait_all && all) {
                for (DWORD i = 0; i < count; ++i)
                    if (!events[i]->manual_reset) events[i]->signalled = false;
                return WAIT_OBJECT_0;
            }
        }
        PumpSystemEvents();
        if (!s.queue.empty() || s.quit_posted || AnyPaint() || AnyTimerDue()) return WAIT_OBJECT_0 + count;
        uint32_t waited = TimeGetTime() - start;
        if (timeout_ms != INFINITE && waited >= timeout_ms) return WAIT_TIMEOUT;
        int64_t wait = NextDeadline();
        if (timeout_ms != INFINITE) {
            int64_t left = static_cast<int64_t>(timeout_ms) - waited;
            if (wait < 0 || left < wait) wait = left;
        }
        if (HasClockOverride()) {
            // A hand-driven clock jumps straight to the next thing that happens.
            if (wait < 0) return WAIT_TIMEOUT;
            Sleep(static_cast<uint32_t>(std::max<int64_t>(wait, 1)));
            continue;
        }
        if (wait < 0 || wait > 10) wait = 10;  // look at the system's events now and then
        if (s.sdl_started) {
            SDL_WaitEventTimeout(nullptr, static_cast<int>(std::max<int64_t>(wait, 1)));
        } else {
            Sleep(static_cast<uint32_t>(std::max<int64_t>(wait, 1)));
        }
    }
}

// ---- Event injection -------------------------------------------------------------------

namespace {
uint32_t IdOf(HWND hwnd) {
    Window* w = Live(hwnd);
    if (!w) return 0;
    if (!w->sdl_id) {
        // A window without a native one still gets its input.
        static uint32_t fake_id = 0x40000000;
        w->sdl_id = ++fake_id;
        S().by_sdl_id[w->sdl_id] = w;
    }
    return w->sdl_id;
}

// Without SDL (no video at all) the event goes through the translation at once.
void Push(SDL_Event& e) {
    e.common.timestamp = SDL_GetTicks();
    if (S().sdl_started && SDL_PushEvent(&e) == 1) return;
    Translate(e);
}

void PushWindowEvent(HWND hwnd, Uint8 what, int d1 = 0, int d2 = 0) {
    uint32_t id = IdOf(hwnd);
    if (!id) return;
    SDL_Event e{};
    e.type = SDL_WINDOWEVENT;
    e.window.windowID = id;
    e.window.event = what;
    e.window.data1 = d1;
    e.window.data2 = d2;
    Push(e);
}
}  // namespace

void InjectKey(HWND hwnd, int scancode, bool down, bool repeat) {
    SDL_Event e{};
    e.type = down ? SDL_KEYDOWN : SDL_KEYUP;
    e.key.windowID = IdOf(hwnd);
    e.key.state = down ? SDL_PRESSED : SDL_RELEASED;
    e.key.repeat = repeat ? 1 : 0;
    e.key.keysym.scancode = static_cast<SDL_Scancode>(scancode);
    e.key.keysym.sym = SDL_GetKeyFromScancode(static_cast<SDL_Scancode>(scancode));
    Push(e);
}

void InjectText(HWND hwnd, const char* utf8) {
    if (!utf8) return;
    SDL_Event e{};
    e.type = SDL_TEXTINPUT;
    e.text.windowID = IdOf(hwnd);
    std::strncpy(e.text.text, utf8, sizeof(e.text.text) - 1);
    Push(e);
}

void InjectMouseMove(HWND hwnd, int x, int y) {
    SDL_Event e{};
    e.type = SDL_MOUSEMOTION;
    e.motion.windowID = IdOf(hwnd);
    e.motion.x = x;
    e.motion.y = y;
    Push(e);
}

void InjectMouseButton(HWND hwnd, int button, bool down, int x, int y, int clicks) {
    SDL_Event e{};
    e.type = down ? SDL_MOUSEBUTTONDOWN : SDL_MOUSEBUTTONUP;
    e.button.windowID = IdOf(hwnd);
    e.button.button = static_cast<Uint8>(button);
    e.button.state = down ? SDL_PRESSED : SDL_RELEASED;
    e.button.clicks = static_cast<Uint8>(clicks);
    e.button.x = x;
    e.button.y = y;
    Push(e);
}

void InjectMouseWheel(HWND hwnd, int notches) {
    SDL_Event e{};
    e.type = SDL_MOUSEWHEEL;
    e.wheel.windowID = IdOf(hwnd);
    e.wheel.y = notches;
    e.wheel.direction = SDL_MOUSEWHEEL_NORMAL;
    Push(e);
}

void InjectCloseRequest(HWND hwnd) { PushWindowEvent(hwnd, SDL_WINDOWEVENT_CLOSE); }
void InjectFocus(HWND hwnd, bool gained) {
    PushWindowEvent(hwnd, gained ? SDL_WINDOWEVENT_FOCUS_GAINED : SDL_WINDOWEVENT_FOCUS_LOST);
}
void InjectWindowMoved(HWND hwnd, int x, int y) { PushWindowEvent(hwnd, SDL_WINDOWEVENT_MOVED, x, y); }
void InjectMinimized(HWND hwnd) { PushWindowEvent(hwnd, SDL_WINDOWEVENT_MINIMIZED); }
void InjectMaximized(HWND hwnd) { PushWindowEvent(hwnd, SDL_WINDOWEVENT_MAXIMIZED); }
void InjectRestored(HWND hwnd) { PushWindowEvent(hwnd, SDL_WINDOWEVENT_RESTORED); }

void InjectQuit() {
    SDL_Event e{};
    e.type = SDL_QUIT;
    Push(e);
}

}  // namespace platform
