// One pixel of the portable blend rows of modes 0 to 3, 11, 12, 14 and 15,
// and the premultiplied-over primitives the kernels share. Per channel
// arithmetic floors; every division is by 256.
#pragma once
#include <cstdint>

#include "pixel/blend_modes_alpha.h"

// The colour channels over a destination weakened by 255 - sa, alpha sa.
uint32_t PremulOver(uint32_t d, uint32_t s);
// The same with the destination's alpha kept.
uint32_t PremulOverKeepAlpha(uint32_t d, uint32_t s);
// All four channels of s times o / 256 first.
uint32_t PremulOverScaled(uint32_t s, uint32_t d, uint32_t o);

// d + floor((s - d) * w / 256) on one byte.
inline uint32_t LerpByte(uint32_t d, uint32_t s, uint32_t w) {
    return uint32_t(int32_t(d) + ((int32_t(s) - int32_t(d)) * int32_t(w) >> 8)) & 0xFF;
}
// LerpByte on all four bytes.
uint32_t LerpPixel(uint32_t d, uint32_t s, uint32_t w);

// The portable row result of one pixel for mode 0, 1, 2, 3, 11, 12, 14 or
// 15 and a variant (o is read by the opacity variants). Mode 0 Plain is the
// whole-pixel copy. Needs the kernel tables.
uint32_t BlendPixel(int mode, BlendVariant variant, uint32_t d, uint32_t s, uint32_t o);
