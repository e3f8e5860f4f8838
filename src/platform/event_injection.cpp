// Input injected by tests and input scripts, through the same translation
// as real input.
#include "platform/window_system_state.h"

#include <algorithm>
#include <cstring>

namespace platform {

using namespace windowing;

namespace {
// Gives the id that events carry to name the window, or 0 for a handle with no live window. A
// made-up id stays with the window from then on. The counter goes up before use, so the first is
// 0x40000001, far above the small numbers SDL counts its own windows with.
uint32_t IdOf(HWND hwnd) {
    Window* w = Live(hwnd);
    if (!w) return 0;
    if (!w->sdl_id) {
        // A window without a native one still gets its input.
        static uint32_t fake_id = 0x40000000;
        w->sdl_id = ++fake_id;
        // The translation finds an event's window through this map alone; without the entry the
        // made-up id would lead nowhere.
        S().by_sdl_id[w->sdl_id] = w;
    }
    return w->sdl_id;
}

// Without SDL (no video at all) the event goes through the translation at once.
void Push(SDL_Event& e) {
    e.common.timestamp = SDL_GetTicks();
    // SDL_PushEvent gives 1 only when the event was queued. A filtered or failed push falls
    // through and is translated here, before the caller goes on.
    if (S().sdl_started && SDL_PushEvent(&e) == 1) return;
    Translate(e);
}

// A handle with no live window drops the event. Keys, text and the wheel go out with id 0 instead,
// and the translation hands those to the foreground window.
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

// The copy stops one byte short of the event's fixed buffer, since strncpy writes no terminator
// when the text fills its limit. Longer text is cut there.
void InjectText(HWND hwnd, const char* utf8) {
    if (!utf8) return;
    SDL_Event e{};
    e.type = SDL_TEXTINPUT;
    e.text.windowID = IdOf(hwnd);
    std::strncpy(e.text.text, utf8, sizeof(e.text.text) - 1);
    Push(e);
}

// The position is relative to the window's client area. For a window at (100, 50), a move to (10,
// 20) puts the cursor at (110, 70) on the screen.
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
void InjectUserResize(HWND hwnd, int width, int height) {
    // The window system sizes the window as the user drags; SDL then
    // reports the new size, and that the user made it.
    if (Window* w = Live(hwnd); w && w->sdl) SDL_SetWindowSize(w->sdl, std::max(1, width), std::max(1, height));
    // Both events are needed, in this order: the first records the new size and the one before it,
    // the second offers the result to the window procedure as WM_SIZING, with the edge worked out
    // from those two sizes.
    PushWindowEvent(hwnd, SDL_WINDOWEVENT_SIZE_CHANGED, width, height);
    PushWindowEvent(hwnd, SDL_WINDOWEVENT_RESIZED, width, height);
}
void InjectMinimized(HWND hwnd) { PushWindowEvent(hwnd, SDL_WINDOWEVENT_MINIMIZED); }
void InjectMaximized(HWND hwnd) { PushWindowEvent(hwnd, SDL_WINDOWEVENT_MAXIMIZED); }
void InjectRestored(HWND hwnd) { PushWindowEvent(hwnd, SDL_WINDOWEVENT_RESTORED); }

void InjectQuit() {
    SDL_Event e{};
    e.type = SDL_QUIT;
    Push(e);
}

}  // namespace platform
