// The per-frame draw state of a sprite: what the sprite computed for one
// target, read by the dirty-rectangle set, the root job and every draw.
#pragma once
#include <cstdint>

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
