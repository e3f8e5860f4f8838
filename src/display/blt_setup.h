// Clipping and stepping of the rectangle blits: the nearest-sample set-up
// fills a BltSetup, the smoothed one a pair of 16.16 axis walks. Both cut
// the clip to the destination, draw nothing for a source rect that leaves
// the source, and work in 64 bits so no argument can wrap.
#pragma once
#include <cstdint>

#include "display/bg.h"

// True when something is left to draw.
bool SetupBltClip(BltSetup* out, const SurfaceBase& dst, const SurfaceBase& src, int32_t x, int32_t y,
                  const RECT* srcRect, const SIZE* size, const RECT* clipRect);

// One axis of a smoothed walk, in walk space: forward it is the source's
// own columns; mirrored, column c is source column high - 1 - c, so the walk
// always moves toward higher c and never leaves the source rect.
struct SmoothAxis {
    int64_t start = 0;  // first column (row) of the walk
    int64_t err = 0;    // starting error term, -65536..-1
    int64_t rem = 0;    // fraction of the step, 0..65535
    int64_t step = 0;   // whole columns per destination pixel
    int64_t span = 0;   // columns the walk may reach: 0..span-1
    int32_t count = 0;  // destination pixels
    bool mirrored = false;
    int64_t high = 0;   // mirrored: one past the source rect's far edge
    int32_t Real(int64_t c) const { return static_cast<int32_t>(mirrored ? high - 1 - c : c); }
};
struct SmoothSetup {
    SmoothAxis x, y;
    int32_t dstLeft = 0, dstTop = 0;
};
enum class SmoothResult { Nothing, Unscaled, Scaled };

SmoothResult SetupBltClipFiltered(SmoothSetup* out, const SurfaceBase& dst, const SurfaceBase& src, int32_t x,
                                  int32_t y, const RECT* srcRect, const SIZE* size, const RECT* clipRect);
