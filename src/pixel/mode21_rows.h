// Blend mode 21 (overlay weighted by the source alpha), the mode the
// system draws: both routine sets, each with scalar, SSE2 and AVX2 bodies
// giving the same bytes.
#pragma once
#include "pixel/blend_modes_alpha.h"
#include "pixel/simd_level.h"

// The row of the active level.
BlendRowFn Mode21PlainRow(BlendVariant variant);
BlendRowFn Mode21MmxRow(BlendVariant variant);
// The body of one level (tests compare them).
BlendRowFn Mode21PlainRowAt(SimdLevel level, BlendVariant variant);
BlendRowFn Mode21MmxRowAt(SimdLevel level, BlendVariant variant);

// The vector bodies: (dst, src, n, op, opacity, keep).
using Mode21Body = void (*)(uint32_t* dst, const uint32_t* src, int32_t n, uint32_t op, bool opacity, bool keep);
extern const Mode21Body kMode21PlainSse2, kMode21MmxSse2, kMode21PlainAvx2, kMode21MmxAvx2;
