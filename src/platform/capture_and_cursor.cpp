// Mouse capture and the cursor: its shape, its display count and position.
#include "platform/window_system_state.h"

namespace platform {

using namespace windowing;

// A handle that is not live changes nothing and just gets the present holder back. The new holder
// is stored before the old one is told, so a handler that calls GetCapture already sees the new
// window.
HWND SetCapture(HWND hwnd) {
    State& s = S();
    HWND old = Live(s.capture) ? s.capture : nullptr;
    if (!Live(hwnd)) return old;
    s.capture = hwnd;
    SDL_CaptureMouse(SDL_TRUE);
    // A window that captures again while holding the capture gets no message.
    if (old && old != hwnd) SendMessageA(old, WM_CAPTURECHANGED, 0, reinterpret_cast<LPARAM>(hwnd));
    return old;
}

bool ReleaseCapture() {
    State& s = S();
    HWND old = s.capture;
    // Cleared before the message goes out, so GetCapture called from the handler returns null.
    s.capture = nullptr;
    if (s.sdl_started) SDL_CaptureMouse(SDL_FALSE);
    if (Live(old)) SendMessageA(old, WM_CAPTURECHANGED, 0, 0);
    return true;
}

HWND GetCapture() { return Live(S().capture) ? S().capture : nullptr; }

namespace {
// Showing takes both a cursor and a count of at least 0. From 0, two hides give -2, and only the
// second show after them brings the pointer back.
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
    // Kept in system_cursors, so one id keeps giving the same handle; its nonzero system_id makes
    // DestroyCursor refuse it.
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
        // The surface borrows the caller's pixels, rows packed at width * 4 bytes; they need to
        // last only until the cursor is made and the surface freed.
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
    // The current cursor is dropped from the state and hidden first, or the state would keep a
    // pointer to freed memory.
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
    // SDL is asked only until a position is known; after that the stored one answers.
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
        // The right and bottom edges are outside: a window at x 100 with cw 640 takes 100 to 739.
        // The warp wants window coordinates, hence the subtraction.
        if (w->sdl && x >= w->x && y >= w->y && x < w->x + w->cw && y < w->y + w->ch) {
            SDL_WarpMouseInWindow(w->sdl, x - w->x, y - w->y);
            return true;
        }
    }
    SDL_WarpMouseGlobal(x, y);
    return true;
}

}  // namespace platform
