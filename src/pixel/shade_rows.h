// The two row kernels of the shading-off blur's 11 x 11 pass, with scalar,
// SSE2 and AVX2 bodies giving the same results. A column sum holds the four
// bytes of 11 pixels (blue, green, red, alpha) in four 16-bit lanes of one
// 64-bit word, lane 0 lowest.
#pragma once
#include <cstdint>

#include "pixel/simd_level.h"

// sums[i] += pixel entering[i] - pixel leaving[i], lane by lane.
using ShadeColumnRowFn = void (*)(uint64_t* sums, const uint32_t* entering, const uint32_t* leaving, int32_t count);
// out[x] = the 11 sums from sums[x] on, each colour lane times 541 >> 16,
// alpha 0.
using ShadeWindowRowFn = void (*)(uint32_t* out, const uint64_t* sums, int32_t count);

// The bodies of one level (the scalar ones are the oracle).
ShadeColumnRowFn ShadeColumnRowAt(SimdLevel level);
ShadeWindowRowFn ShadeWindowRowAt(SimdLevel level);

// The vector bodies, one set per instruction set.
extern const ShadeColumnRowFn kShadeColumnRowSse2, kShadeColumnRowAvx2;
extern const ShadeWindowRowFn kShadeWindowRowSse2;
