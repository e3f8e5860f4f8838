// The message box's own modal window: the box's picture shown through the
// window's surface, answered by keyboard (Enter or Space on the focused
// button, Escape, arrows and Tab to move) or mouse, in an event loop of its
// own inside the program's process. No helper process is started, so none
// can outlive the program or inherit what it holds; a quit signal ends the
// loop at once, one that came while the box was being made too.
#include "platform/window_system_state.h"

#include "platform/message_box_picture.h"
#include "platform/quit_signals.h"

namespace platform {

namespace box_window {

// How long the box sleeps when no event is there: keys and signals are
// seen within it.
constexpr int kPollMs = 5;

bool IsBoxEvent(const SDL_Event& e, uint32_t box_id) {
    switch (e.type) {
        case SDL_KEYDOWN:
        case SDL_KEYUP: return e.key.windowID == box_id;
        case SDL_TEXTINPUT: return e.text.windowID == box_id;
        case SDL_TEXTEDITING: return e.edit.windowID == box_id;
        case SDL_MOUSEMOTION: return e.motion.windowID == box_id;
        case SDL_MOUSEBUTTONDOWN:
        case SDL_MOUSEBUTTONUP: return e.button.windowID == box_id;
        case SDL_MOUSEWHEEL: return e.wheel.windowID == box_id;
        case SDL_WINDOWEVENT: return e.window.windowID == box_id;
        default: return false;
    }
}

bool IsFocusEvent(const SDL_Event& e) {
    return e.type == SDL_WINDOWEVENT &&
           (e.window.event == SDL_WINDOWEVENT_FOCUS_GAINED || e.window.event == SDL_WINDOWEVENT_FOCUS_LOST);
}

// The window manager gives a window the keyboard. Its offer
// (WM_TAKE_FOCUS) comes at once. SDL reports the keyboard's arrival only
// some time after a change of display mode (going full screen), names the
// window it had before as the keys' window until then, and reports
// nothing when the keyboard went to the box and back to the game within
// that time: a click on the game just after the box came up left the game
// with the keyboard and the box without it, and a key on the box just
// after it came up was lost.
bool GivesKeyboard(const SDL_Event& e) {
    return e.type == SDL_WINDOWEVENT &&
           (e.window.event == SDL_WINDOWEVENT_FOCUS_GAINED || e.window.event == SDL_WINDOWEVENT_TAKE_FOCUS);
}

// Other windows' events while the box is open: what the owner must still
// learn (releases, moves, repaints) is handed back after the box; presses
// and close requests are taken by the box being modal. The keyboard going
// from the owner to its box and back is no leaving of the program, which
// a full-screen game answers by going back to a window: the owner is not
// told.
bool KeepForLater(const SDL_Event& e) {
    if (IsFocusEvent(e)) return false;
    switch (e.type) {
        case SDL_KEYDOWN:
        case SDL_TEXTINPUT:
        case SDL_TEXTEDITING:
        case SDL_MOUSEMOTION:
        case SDL_MOUSEBUTTONDOWN:
        case SDL_MOUSEWHEEL: return false;
        case SDL_WINDOWEVENT: return e.window.event != SDL_WINDOWEVENT_CLOSE;
        default: return true;
    }
}

void Show(SDL_Window* window, const MessageBoxPicture& picture, int focused, int pressed) {
    SDL_Surface* target = SDL_GetWindowSurface(window);
    if (!target) return;
    std::vector<uint32_t> pixels = picture.Draw(focused, pressed);
    SDL_Surface* source = SDL_CreateRGBSurfaceWithFormatFrom(pixels.data(), picture.Width(), picture.Height(), 32,
                                                             picture.Width() * 4, SDL_PIXELFORMAT_ARGB8888);
    if (!source) return;
    SDL_BlitSurface(source, nullptr, target, nullptr);
    SDL_FreeSurface(source);
    SDL_UpdateWindowSurface(window);
}

// The program's window a box stands over: its owner, else (the fatal box
// names none) the foreground or a visible one. None while that one is
// minimised: the window manager would hide the box with it.
SDL_Window* Parent(windowing::Window* owner) {
    using namespace windowing;
    Window* w = owner;
    if (!w) w = Live(S().foreground);
    if (!w)
        for (Window* c : S().windows)
            if (c->sdl && c->visible) w = c;
    if (!w || !w->sdl) return nullptr;
    if (SDL_GetWindowFlags(w->sdl) & (SDL_WINDOW_MINIMIZED | SDL_WINDOW_HIDDEN)) return nullptr;
    return w->sdl;
}

// Gives the box the keyboard; without a window manager nobody else does.
void TakeKeyboard(SDL_Window* window) {
    SDL_RaiseWindow(window);
    SDL_SetWindowInputFocus(window);
}

}  // namespace box_window

namespace windowing {

int RunMessageBoxWindow(Window* owner, const std::string& caption_utf8, const MessageBoxPicture& picture,
                        int default_index, int escape_index) {
    using namespace box_window;
    SDL_Window* parent = Parent(owner);
    int x = SDL_WINDOWPOS_CENTERED, y = SDL_WINDOWPOS_CENTERED;
    if (parent) {
        // Over the middle of the window it belongs to.
        int ox = 0, oy = 0, ow = 0, oh = 0;
        SDL_GetWindowPosition(parent, &ox, &oy);
        SDL_GetWindowSize(parent, &ow, &oh);
        x = ox + (ow - picture.Width()) / 2;
        y = oy + (oh - picture.Height()) / 2;
    }
    SDL_Window* window = SDL_CreateWindow(caption_utf8.c_str(), x, y, picture.Width(), picture.Height(),
                                          SDL_WINDOW_HIDDEN | SDL_WINDOW_SKIP_TASKBAR);
    if (!window) return -1;
    // A full-screen window that loses the keyboard is minimised by SDL, and
    // the window manager hides the box with it, leaving a black screen:
    // while the box is up the game stays under it, as it was.
    S().keyboard_take_back.BoxShown();
    if (parent) SDL_SetWindowModalFor(window, parent);
    SDL_ShowWindow(window);
    TakeKeyboard(window);
    const uint32_t box_id = SDL_GetWindowID(window);
    const int count = static_cast<int>(picture.Buttons().size());
    int focused = default_index;
    int pressed = -1;
    int answer = -1;
    std::vector<SDL_Event> later;
    // Whether the window manager's last offer of the keyboard was to the box.
    bool offered = false;
    Show(window, picture, focused, pressed);
    while (answer < 0) {
        // Any signal since the start: MessageBoxA shows no box once one has
        // come, so one counted here came while this box was being made.
        if (QuitSignalCount() > 0) {
            answer = default_index;
            break;
        }
        // SDL's own blocking wait wakes itself through its newest window,
        // the box's: that wake-up can reach the display after the box has
        // gone, and the display's error ends the program. The box polls.
        SDL_Event e;
        if (!SDL_PollEvent(&e)) {
            SDL_Delay(kPollMs);
            continue;
        }
        if (e.type == SDL_QUIT) {
            // The session ends: the program quits once the box is gone.
            PostQuitMessage(0);
            answer = default_index;
            break;
        }
        // A key typed after the box was given the keyboard is the box's,
        // whichever window SDL still names; one typed before is not.
        if (offered && e.type == SDL_KEYDOWN) e.key.windowID = box_id;
        if (GivesKeyboard(e)) offered = e.window.windowID == box_id;
        if (!IsBoxEvent(e, box_id)) {
            // A click on another window of the program took the keyboard,
            // where every key would be dropped: the box takes it back.
            if (GivesKeyboard(e)) TakeKeyboard(window);
            if (KeepForLater(e)) later.push_back(e);
            continue;
        }
        switch (e.type) {
            case SDL_WINDOWEVENT:
                if (e.window.event == SDL_WINDOWEVENT_CLOSE) {
                    if (escape_index >= 0) answer = escape_index;
                } else if (e.window.event == SDL_WINDOWEVENT_EXPOSED || e.window.event == SDL_WINDOWEVENT_SHOWN ||
                           e.window.event == SDL_WINDOWEVENT_SIZE_CHANGED) {
                    Show(window, picture, focused, pressed);
                } else if (e.window.event == SDL_WINDOWEVENT_TAKE_FOCUS) {
                    SDL_SetWindowInputFocus(window);
                }
                break;
            case SDL_KEYDOWN: {
                const SDL_Keycode key = e.key.keysym.sym;
                const bool back = (e.key.keysym.mod & KMOD_SHIFT) != 0;
                if (key == SDLK_RETURN || key == SDLK_KP_ENTER || key == SDLK_SPACE) {
                    answer = focused;
                } else if (key == SDLK_ESCAPE) {
                    if (escape_index >= 0) answer = escape_index;
                } else if (key == SDLK_LEFT || key == SDLK_UP || (key == SDLK_TAB && back)) {
                    focused = (focused + count - 1) % count;
                } else if (key == SDLK_RIGHT || key == SDLK_DOWN || key == SDLK_TAB) {
                    focused = (focused + 1) % count;
                }
                Show(window, picture, focused, pressed);
                break;
            }
            case SDL_MOUSEBUTTONDOWN:
                if (e.button.button == SDL_BUTTON_LEFT) {
                    pressed = picture.ButtonAt(e.button.x, e.button.y);
                    if (pressed >= 0) focused = pressed;
                    Show(window, picture, focused, pressed);
                }
                break;
            case SDL_MOUSEBUTTONUP:
                if (e.button.button == SDL_BUTTON_LEFT) {
                    // A press and a release on the same button choose it.
                    if (pressed >= 0 && picture.ButtonAt(e.button.x, e.button.y) == pressed) answer = pressed;
                    pressed = -1;
                    Show(window, picture, focused, pressed);
                }
                break;
            default: break;
        }
    }
    SDL_DestroyWindow(window);
    S().keyboard_take_back.BoxGone(parent);
    for (SDL_Event& e : later) SDL_PushEvent(&e);
    // What the box covered is drawn again.
    for (Window* w : S().windows) w->needs_paint = true;
    // The keyboard goes back to the game.
    if (parent) {
        SDL_RaiseWindow(parent);
        SDL_SetWindowInputFocus(parent);
    }
    return picture.Buttons()[answer].id;
}

}  // namespace windowing

}  // namespace platform
