// The window system's shared state: its windows, queue, timers, cursor and
// key tables, and the helpers its parts use on one another. Internal to the
// platform layer; the interface is window_system.h.
#pragma once
#include <SDL2/SDL.h>

#include <deque>
#include <map>
#include <set>
#include <string>
#include <unordered_map>
#include <vector>

#include "platform/keyboard_take_back.h"
#include "platform/window_system.h"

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

class MessageBoxPicture;

struct WinEvent {
    bool manual_reset = false;
    bool signalled = false;
};

namespace windowing {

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
    // The client size before the last change the system reported: a user's
    // resize is snapped from it.
    int resized_from_w = 0, resized_from_h = 0;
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
    int sdl_owner = 0;  // the process that started it
    // The video driver can block until an event comes (X11, Wayland); the
    // headless ones cannot, and SDL then polls them every millisecond.
    bool sdl_waits = false;
    bool sdl_failed = false;
    KeyboardTakeBack keyboard_take_back;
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
    // Quit signals already turned into the quit message.
    int quit_signals_seen = 0;
};

// The one state, alive to the very end of the process.
State& S();

HWND ToHwnd(Window* w);
// The window behind a handle, or null when it is not (or no longer) one.
Window* Live(HWND hwnd);
bool Due(uint32_t now, uint32_t due);

// Windows (windows.cpp).
// The frame's widths around the client area; 0 without a native window.
void Borders(Window* w, int* l, int* t, int* r, int* b);
void Activate(Window* w);
void Deactivate(Window* w);
void SetSizeState(Window* w, WPARAM kind);
WPARAM SizeKind(const Window* w);

// Queue (message_queue.cpp).
void Post(HWND hwnd, UINT msg, WPARAM wparam, LPARAM lparam);

// Key tables (key_states.cpp).
void SetKeyDownInternal(int vk, bool down);
// Keeps GetKeyState's table in step with a message taken from the queue.
void SyncKeyForMessage(const MSG& m);
// The MK_ flags of the buttons and modifiers down now.
WPARAM MouseKeyFlags();

// System events into messages (event_translation.cpp).
void Translate(const SDL_Event& e);

// The message box's modal window (message_box_window.cpp): shows the
// picture and returns the id of the button chosen, -1 when no window could
// be made. The indexes are into the picture's buttons; the escape one is -1
// when Escape and the close button answer nothing.
int RunMessageBoxWindow(Window* owner, const std::string& caption_utf8, const MessageBoxPicture& picture,
                        int default_index, int escape_index);

// Timers and waits (timers.cpp, events_and_waits.cpp).
bool AnyTimerDue();
bool AnyPaint();
void FireOneShots();
// Milliseconds until the next timer of either kind falls due; -1 for none.
int64_t NextDeadline();

}  // namespace windowing
}  // namespace platform
