// The toggled state of the lock keys, as the window system keeps it.
#include <SDL2/SDL.h>

#include "platform/virtual_key_codes.h"
#include "platform/window_system.h"

namespace platform {
namespace {

SDL_Keymod ModFor(int vk) {
    switch (vk) {
        case VK_CAPITAL: return KMOD_CAPS;
        case VK_NUMLOCK: return KMOD_NUM;
        case VK_SCROLL: return KMOD_SCROLL;
        default: return KMOD_NONE;
    }
}

}  // namespace

bool IsKeyToggled(int vk) {
    const SDL_Keymod mod = ModFor(vk);
    return mod != KMOD_NONE && (SDL_GetModState() & mod) != 0;
}

void SetKeyToggled(int vk, bool on) {
    const SDL_Keymod mod = ModFor(vk);
    if (mod == KMOD_NONE) return;
    const int state = SDL_GetModState();
    SDL_SetModState(static_cast<SDL_Keymod>(on ? state | mod : state & ~mod));
}

}  // namespace platform
