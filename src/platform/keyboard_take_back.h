// After a box over a full-screen game the window manager, under load, may
// hand the game the keyboard and take it away again at once; told it left,
// the game would leave full screen behind the reader's back. For a moment
// after a box over a full-screen game the game takes the keyboard back and
// is not told it left. A game in a window is not held: the reader may turn
// to another program at once.
#pragma once
#include <SDL2/SDL.h>

#include <cstdint>

namespace platform {

class KeyboardTakeBack {
public:
    // A box is shown; a take-back after an earlier one ends.
    void BoxShown();
    // The box over `owner` (null: none) has gone.
    void BoxGone(SDL_Window* owner);
    // Whether window `window_id`'s losing the keyboard is the window manager
    // still settling after a box; the window then takes it back.
    bool TakesBack(uint32_t window_id);
    // Ends the take-back once the owner's focus has had its time to settle.
    void Expire();

private:
    static constexpr uint32_t kSettleMs = 1500;
    void End();

    uint32_t owner_id_ = 0;
    uint32_t until_ = 0;  // SDL ticks
};

}  // namespace platform
