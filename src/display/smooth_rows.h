// The rows of the smoothed (bilinear) blit onto alpha-less pictures: each
// output pixel mixes four source samples. The columns sampled are the same
// for every row of one blit, so they are worked out once and handed to each
// row. Plain bodies beside the vector ones, chosen at run time and giving
// the same bytes. Declarations only: the vector sources include this.
#pragma once
#include <cstdint>

#include "pixel/simd_level.h"

// Xrgb: the samples' mix; XrgbOpacity: that mix over the destination at an
// opacity; Argb: each sample over the destination by its alpha, then mixed;
// ArgbOpacity: likewise, each sample weighted by alpha times opacity.
enum class SmoothRule : uint8_t { Xrgb, XrgbOpacity, Argb, ArgbOpacity };

// Groups of this many output pixels whose samples all lie within as many
// neighbouring source pixels may be read as one run of the source row.
constexpr int32_t kSmoothGroup = 8;

struct SmoothRowArgs {
    uint32_t* dst;
    const uint32_t* upper;  // the source row of the upper samples
    const uint32_t* lower;  // and of the lower ones
    const int32_t* left;    // per output pixel: the left and right source columns,
    const int32_t* right;
    const int32_t* weight;  // the right column's weight, 0..255,
    const uint64_t* lanes;  // and its factor (SmoothFactor) in four 16-bit lanes
    // Per group of kSmoothGroup pixels from the start: the first of the
    // kSmoothGroup source pixels (inside the row) that hold all the group's
    // columns, or -1. Null: no group is known to be near.
    const int32_t* near;
    int32_t count;
    int32_t fy;  // the lower row's weight, 0..255
    int32_t opacity;
};

// What a rule multiplies a difference by, in a high-half product, for a
// weight 0..255.
int32_t SmoothFactor(SmoothRule rule, int32_t weight);

void SmoothRow(SmoothRule rule, const SmoothRowArgs& row);
void SmoothRowAt(SimdLevel level, SmoothRule rule, const SmoothRowArgs& row);

// The vector bodies: whole groups of pixels from the row's start; they
// return how many pixels they did, the plain body does the rest.
int32_t SmoothRowSse2(SmoothRule rule, const SmoothRowArgs& row);
int32_t SmoothRowAvx2(SmoothRule rule, const SmoothRowArgs& row);
