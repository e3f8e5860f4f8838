// The per-frame draw state of a sprite: what the sprite computed for one
// target, read by the dirty-rectangle set, the root job and every draw.
#pragma once
#include <cstdint>

#include "platform/win_types.h"

class IGDrawTarget;

struct KestSpriteDrawState {
    IGDrawTarget* target = nullptr;  // not owned
    uint8_t computed = 0;
    uint8_t dirty = 0;
    uint8_t visible = 1;
    uint8_t alpha = 255;
    float position[3] = {0, 0, 0};
    // The local point placed at position.
    float pivot[3] = {0, 0, 0};
    int32_t size[2] = {0, 0};
    uint8_t hasClip = 0;
    int32_t clip[4] = {0, 0, 0, 0};
    uint8_t hasMatrix = 0;
    float matrix[16] = {};
    // Top-left, top-right, bottom-left, bottom-right; valid with hasMatrix.
    float corners[4][3] = {};
    // 0 is free; any bit keeps the sprite from focus and hits.
    int32_t inputBlock = 0;
    int32_t originMode = 0x22;
    float origin[3] = {0, 0, 0};
};

// A child's opacity under its parent's; an own 255 counts as 256, so a fully
// opaque child takes the parent's opacity unchanged.
constexpr uint8_t KestCombineOpacity(uint8_t own, uint8_t parent) {
    return static_cast<uint8_t>(((own + (own >> 7)) * parent) >> 8);
}

// Where a state's rectangle lands without a matrix: position minus pivot,
// truncated toward zero. The hit test, the dirty area and every draw use
// this one rule, so nothing is drawn outside the area marked dirty for it.
POINT KestDrawStateTopLeft(const KestSpriteDrawState& state);
// That top-left corner extended by the size (without a matrix).
RECT KestDrawStateRect(const KestSpriteDrawState& state);
// The area a state without a matrix draws in: its rectangle within its
// clip (empty when the clip leaves nothing). False with a matrix.
bool KestUnmatrixedDrawBounds(const KestSpriteDrawState& state, RECT* out);
// False when the placement holds a value that is not finite (a perspective
// with w near 0, a singular inverse): such a state draws, hits and dirties
// nothing.
bool KestDrawStateIsFinite(const KestSpriteDrawState& state);
