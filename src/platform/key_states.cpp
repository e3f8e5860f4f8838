// Key and button states: the asynchronous table the system keeps and the
// one that follows the messages taken from the queue.
#include "platform/window_system_state.h"

#include <algorithm>
#include <iterator>

namespace platform {

using namespace windowing;

namespace windowing {

// Sets pressed only when the key goes from up to down, so a repeated down does not count as a new
// press.
void SetKeyDownInternal(int vk, bool down) {
    if (vk <= 0 || vk > 255) return;
    KeyState& k = S().async_keys[vk];
    if (down && !k.down) k.pressed = true;
    k.down = down;
}

// Changes sync_keys only, leaving the asynchronous table alone; a double click's message counts as
// a button down.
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

// Built from the asynchronous table, so the flags can differ from what GetKeyState reports.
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

}  // namespace windowing

// Reading clears the press bit: a key pressed and released since the last call gives 1, then 0. A
// held key sets 0x8000, which makes the result negative.
int16_t GetAsyncKeyState(int vk) {
    if (vk <= 0 || vk > 255) return 0;
    KeyState& k = S().async_keys[vk];
    int16_t r = static_cast<int16_t>((k.down ? 0x8000 : 0) | (k.pressed ? 1 : 0));
    k.pressed = false;
    return r;
}

// The low bit comes from IsKeyToggled, so it can be set only for the three lock keys.
int16_t GetKeyState(int vk) {
    if (vk <= 0 || vk > 255) return 0;
    return static_cast<int16_t>((S().sync_keys[vk] ? 0x8000 : 0) | (IsKeyToggled(vk) ? 1 : 0));
}

// Writes both tables, so they agree without a message being taken.
void SetKeyStateDown(int vk, bool down) {
    SetKeyDownInternal(vk, down);
    if (vk > 0 && vk < 256) S().sync_keys[vk] = down;
}

// Drops unread presses too, but leaves the lock keys' toggles, which SDL keeps.
void ClearKeyStates() {
    for (auto& k : S().async_keys) k = KeyState{};
    std::fill(std::begin(S().sync_keys), std::end(S().sync_keys), false);
}

void SetScancodeMapper(int (*mapper)(int scancode)) { S().mapper = mapper; }

}  // namespace platform
