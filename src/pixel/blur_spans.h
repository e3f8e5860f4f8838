// The two span kernels of the box blur: the column span moves a vertical
// window of rows down by one row (per column sums), the window span slides
// a horizontal window along a row and writes the averaged pixels. Each has
// a 16-bit-lane and a 32-bit-lane member, counting pixels as stored (Xrgb)
// or with their colour weighted by alpha (Argb).
#pragma once
#include <cstdint>

#include "pixel/simd_level.h"

// Running sums in the order blue, green, red, alpha. Lane arithmetic wraps;
// every true sum fits its lane.
struct BlurLanes16 {
    uint16_t lane[4];
};
struct alignas(16) BlurLanes32 {
    uint32_t lane[4];
};

template <class Lanes>
using BlurColumnSpanFn = void (*)(Lanes* sums, const uint32_t* entering, const uint32_t* leaving, int32_t count);
template <class Lanes>
using BlurWindowSpanFn = void (*)(uint32_t* out, Lanes* window, const Lanes* entering, const Lanes* leaving,
                                  int32_t n, int32_t count);

// The routine of one member at one vector level. Reciprocal chooses the
// 32-bit window span's reciprocal form (the other members ignore it).
BlurColumnSpanFn<BlurLanes16> BlurColumnSpan16At(SimdLevel level, bool argb);
BlurColumnSpanFn<BlurLanes32> BlurColumnSpan32At(SimdLevel level, bool argb);
BlurWindowSpanFn<BlurLanes16> BlurWindowSpan16At(SimdLevel level, bool argb);
BlurWindowSpanFn<BlurLanes32> BlurWindowSpan32At(SimdLevel level, bool argb, bool reciprocal);

// The vector bodies, one set per instruction set.
struct BlurSpanBodies {
    BlurColumnSpanFn<BlurLanes16> column16[2];  // [argb]
    BlurColumnSpanFn<BlurLanes32> column32[2];
    BlurWindowSpanFn<BlurLanes16> window16[2];
    BlurWindowSpanFn<BlurLanes32> window32[2][2];  // [argb][reciprocal]
};
extern const BlurSpanBodies kBlurSpansSse2, kBlurSpansAvx2;
