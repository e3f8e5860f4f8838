// Window classes and windows: creation, the default procedure, styles,
// placement, visibility, activation and full screen.
#include "platform/window_system_state.h"

#include <algorithm>

#include "platform/text_codec.h"

namespace platform {

using namespace windowing;

namespace {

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

}  // namespace

namespace windowing {

void Borders(Window* w, int* l, int* t, int* r, int* b) {
    *l = *t = *r = *b = 0;
    if (w->sdl && !w->fullscreen) {
        if (SDL_GetWindowBordersSize(w->sdl, t, l, b, r) != 0) *l = *t = *r = *b = 0;
    }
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

}  // namespace windowing

// ---- Classes and windows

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
    // Without a video driver there is no window to make.
    if (!InitWindowSystem()) return nullptr;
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
        if (!w->sdl) {
            delete w;
            return nullptr;
        }
        w->sdl_id = SDL_GetWindowID(w->sdl);
        SDL_GetWindowPosition(w->sdl, &w->x, &w->y);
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

}  // namespace platform
