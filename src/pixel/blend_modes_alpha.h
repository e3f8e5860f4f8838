// Blend modes 16 to 31: each channel moves from the destination toward a
// mode's target by the source alpha (scaled by the opacity). Two routine
// sets whose results differ, each a slot's body of its own: the plain
// routines (8-bit weight, alpha byte 0 or kept) and the MMX-form routines
// (7-bit weight on all four lanes, clamped).
#pragma once
#include <cstdint>

// One blend row: dst[i] = f(dst[i], src[i]) for i < n; op is read only by
// the opacity variants (1..254).
using BlendRowFn = void (*)(uint32_t* dst, const uint32_t* src, int32_t n, uint32_t op);

enum class BlendVariant : int { Plain = 0, Opacity = 1, KeepAlpha = 2, OpacityKeepAlpha = 3 };

// The routine of mode 16..31 and a variant, plain or MMX form.
BlendRowFn AlphaModePlainRow(int mode, BlendVariant variant);
BlendRowFn AlphaModeMmxRow(int mode, BlendVariant variant);

// One pixel of either set, the reference the row bodies are tested against.
uint32_t AlphaModePlainPixel(int mode, BlendVariant variant, uint32_t d, uint32_t s, uint32_t op);
uint32_t AlphaModeMmxPixel(int mode, BlendVariant variant, uint32_t d, uint32_t s, uint32_t op);
