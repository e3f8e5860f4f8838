// The system's events turned into window messages: keys, text, mouse and
// the window's own changes.
#include "platform/window_system_state.h"

#include <algorithm>

#include "platform/text_codec.h"
#include "platform/virtual_keys.h"

namespace platform {

using namespace windowing;

namespace {

Window* EventWindow(uint32_t sdl_id) {
    auto it = S().by_sdl_id.find(sdl_id);
    if (it != S().by_sdl_id.end()) return it->second;
    return nullptr;
}

// Where keyboard messages go: the window of the event, else the foreground.
HWND KeyTarget(uint32_t sdl_id) {
    // An id of 0 or of a window no longer known falls through to the foreground window, and to no
    // target when that one is gone too.
    if (Window* w = EventWindow(sdl_id)) return ToHwnd(w);
    return Live(S().foreground) ? S().foreground : nullptr;
}

// The left or right key code to record beside the general one, or 0 for a key that has no sides.
// It goes by the physical key, whatever the mapper made of it.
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
    // Read before the new state is stored, as a held key is told from a fresh press by this alone
    // when the event has no repeat mark.
    bool was_down = s.async_keys[vk].down;
    // The key state is kept even when no window is there to get the message, so a release is not
    // missed while nothing has the focus.
    SetKeyDownInternal(vk, down);
    if (int side = SideKey(sc)) SetKeyDownInternal(side, down);
    HWND target = KeyTarget(e.windowID);
    if (!target) return;
    bool alt = s.async_keys[VK_MENU].down;
    bool ctrl = s.async_keys[VK_CONTROL].down;
    // A key pressed with Alt is a system key, but not with Ctrl held as well, which is how AltGr
    // arrives. Alt itself is named apart because its own release has already cleared the Alt
    // state.
    bool sys = vk == VK_F10 || vk == VK_MENU || (alt && !ctrl);
    UINT msg = down ? (sys ? WM_SYSKEYDOWN : WM_KEYDOWN) : (sys ? WM_SYSKEYUP : WM_KEYUP);
    // The low bits hold a repeat count of 1; bit 29 tells that Alt is held, bit 30 that the key
    // was down before, bit 31 that it is going up. A first press gives 0x00000001, a repeat
    // 0x40000001, a release 0xC0000001, and a first press with Alt 0x20000001.
    uint32_t lp = 1;
    if (alt && vk != VK_MENU) lp |= 1u << 29;
    if (vk == VK_MENU && down) lp |= 1u << 29;
    if (down ? (was_down || e.repeat) : true) lp |= 1u << 30;
    if (!down) lp |= 1u << 31;
    // The step through int32_t extends the sign where LPARAM is 64 bits wide, so a release is
    // negative there as it is in 32 bits.
    Post(target, msg, static_cast<WPARAM>(vk), static_cast<LPARAM>(static_cast<int32_t>(lp)));
}

void TranslateText(const SDL_TextInputEvent& e) {
    HWND target = KeyTarget(e.windowID);
    if (!target) return;
    std::string sjis = Utf8ToSjis(e.text);
    // Each byte is a message of its own, so a two-byte character comes as lead byte, then trail
    // byte: the kana "あ" is 0x82, then 0xA0. The unsigned type keeps such bytes from turning
    // negative.
    for (unsigned char c : sjis) Post(target, WM_CHAR, c, 1);
}

// The window that receives mouse input: the capture, else the event's.
Window* MouseTarget(uint32_t sdl_id) {
    if (Window* c = Live(S().capture)) return c;
    return EventWindow(sdl_id);
}

// The event's position is relative to the window it came from, but a capture may send it to
// another, so it goes by way of the screen. With the source at (100, 50), an event at (10, 20) is
// (110, 70) on the screen, and (-90, 20) for a capturing window at (200, 50).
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
        // The procedure may have destroyed the window while handling WM_SETCURSOR, and w would
        // then point at nothing.
        if (!Live(hwnd)) return;
    }
    // Moves coalesce like the system's: only the latest waits in the queue.
    if (!s.queue.empty() && s.queue.back().message == WM_MOUSEMOVE && s.queue.back().hwnd == hwnd)
        s.queue.pop_back();
    // Under a capture the position can be negative. MAKELPARAM keeps 16 bits of each part, so -90
    // travels as 0xFFA6 and has to be read back as a signed value.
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
        // Only even counts are double clicks, and only for a class that asks for them: four quick
        // presses give down, double, down, double. In other classes each is a plain press.
        msg = down_msg + 2;
    }
    Post(ToHwnd(w), msg, MouseKeyFlags(), MAKELPARAM(s.cursor_pos.x - w->x, s.cursor_pos.y - w->y));
}

// The wheel follows the keyboard's target, not the window under the cursor or the capture. Two
// notches become 2 * WHEEL_DELTA, 240, in the high word, and the position stays in screen
// coordinates, unlike that of the other mouse messages here.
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

void ApplySizeChange(Window* w, int cw, int ch) {
    // A repeated report stops here, which also keeps resized_from_w and resized_from_h at the size
    // before the last real change, as SnapUserResize needs them.
    if (w->cw == cw && w->ch == ch) return;
    w->resized_from_w = w->cw;
    w->resized_from_h = w->ch;
    w->cw = cw;
    w->ch = ch;
    SetSizeState(w, SizeKind(w));
}

// A resize by the user is offered to the procedure as WM_SIZING, the edge
// being the one that moved, and the size it settles on is applied: so the
// window's own rules (keeping an aspect) hold while the user resizes.
void SnapUserResize(Window* w) {
    if (!(w->style & WS_THICKFRAME) || w->fullscreen || w->minimized || w->maximized) return;
    if (w->sdl && (SDL_GetWindowFlags(w->sdl) & (SDL_WINDOW_FULLSCREEN | SDL_WINDOW_MAXIMIZED | SDL_WINDOW_MINIMIZED)))
        return;
    // Only sizes are compared, so growth counts as the right or bottom edge moving. From 640x480,
    // 800x480 gives WMSZ_RIGHT, 640x600 WMSZ_BOTTOM, and 800x600 WMSZ_BOTTOMRIGHT.
    const bool wide = w->cw != w->resized_from_w, tall = w->ch != w->resized_from_h;
    const WPARAM edge = wide && tall ? WMSZ_BOTTOMRIGHT : tall ? WMSZ_BOTTOM : WMSZ_RIGHT;
    int l, t, r, b;
    Borders(w, &l, &t, &r, &b);
    // WM_SIZING deals in the whole window on the screen, so the borders are added here and taken
    // off again below. With borders of 8 at each side, a client width of 800 is offered as 816; an
    // answer of 656 becomes 640.
    RECT rect{w->x - l, w->y - t, w->x + w->cw + r, w->y + w->ch + b};
    HWND hwnd = ToHwnd(w);
    SendMessageA(hwnd, WM_SIZING, edge, reinterpret_cast<LPARAM>(&rect));
    if (!Live(hwnd)) return;
    const int cw = std::max(0, static_cast<int>(rect.right - rect.left) - l - r);
    const int ch = std::max(0, static_cast<int>(rect.bottom - rect.top) - t - b);
    if (cw == w->cw && ch == w->ch) return;
    // Stored before SDL is told, so that when SDL reports this size back ApplySizeChange finds it
    // unchanged and does not announce it twice.
    w->cw = cw;
    w->ch = ch;
    if (w->sdl) SDL_SetWindowSize(w->sdl, std::max(1, cw), std::max(1, ch));
    SetSizeState(w, SizeKind(w));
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
            // The position from before fullscreen is kept, since moves reported during it are not
            // taken over.
            if (w->fullscreen) break;
            if (w->x != e.data1 || w->y != e.data2) {
                w->x = e.data1;
                w->y = e.data2;
                SendMessageA(hwnd, WM_MOVE, 0, MAKELPARAM(w->x, w->y));
            }
            break;
        case SDL_WINDOWEVENT_SIZE_CHANGED:
            ApplySizeChange(w, e.data1, e.data2);
            break;
        case SDL_WINDOWEVENT_RESIZED:
            // The user resized the window (SDL reports only the result).
            ApplySizeChange(w, e.data1, e.data2);
            // The size change just announced may have ended the window, so the handle is looked up
            // again before w is used.
            if (Live(hwnd)) SnapUserResize(w);
            break;
        case SDL_WINDOWEVENT_MINIMIZED:
            if (!w->minimized) {
                w->minimized = true;
                SetSizeState(w, SIZE_MINIMIZED);
            }
            break;
        case SDL_WINDOWEVENT_MAXIMIZED:
            // A maximized window that was minimized passes this test as well, and so returns to
            // maximized. A repeat of the state already held sends nothing.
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
            if (S().keyboard_take_back.TakesBack(e.windowID)) break;
            Deactivate(w);
            break;
        case SDL_WINDOWEVENT_CLOSE:
            // Closing is only asked for, as from the title bar: the procedure gets the command at
            // once and decides whether the window goes.
            SendMessageA(hwnd, WM_SYSCOMMAND, SC_CLOSE, 0);
            break;
        default:
            break;
    }
}

}  // namespace

namespace windowing {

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

}  // namespace windowing

}  // namespace platform
