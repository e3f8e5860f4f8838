/*
 * Remembers the full-screen window a box has just left, and raises and refocuses it if it loses
 * the keyboard.
 */
#include "platform/keyboard_take_back.h"

namespace platform {

void KeyboardTakeBack::BoxShown() { owner_id_ = 0; }

void KeyboardTakeBack::BoxGone(SDL_Window* owner) {
    if (owner && (SDL_GetWindowFlags(owner) & SDL_WINDOW_FULLSCREEN)) {
        owner_id_ = SDL_GetWindowID(owner);
        until_ = SDL_GetTicks() + kSettleMs;
    } else {
        End();
    }
}

// Does not check until_ itself: the hold lasts until Expire is called after the deadline, or
// another box ends it.
bool KeyboardTakeBack::TakesBack(uint32_t window_id) {
    if (!owner_id_ || owner_id_ != window_id) return false;
    if (SDL_Window* owner = SDL_GetWindowFromID(window_id)) {
        SDL_RaiseWindow(owner);
        SDL_SetWindowInputFocus(owner);
    }
    return true;
}

void KeyboardTakeBack::Expire() {
    if (owner_id_ && SDL_TICKS_PASSED(SDL_GetTicks(), until_)) End();
}

void KeyboardTakeBack::End() { owner_id_ = 0; }

}  // namespace platform
