// The source samples of one span of a quadrilateral blit: the pixel at
// (u >> 19, v >> 19), then one step (u -= du, v -= dv) further for each
// pixel to the right. Every sample asked for lies inside the source. Plain
// bodies beside the vector one, chosen at run time and giving the same
// pixels. Declarations only: the vector source includes this.
#pragma once
#include <cstdint>

#include "pixel/simd_level.h"

struct QuadSource {
    const uint32_t* const* rows;
    const uint32_t* bits;  // row 0; with `stride`, set only where 32-bit indices reach every pixel
    int32_t stride;        // pixels from one row to the next
};

// The source as a gather sees it: `bits` is left null when a row does not
// lie `stride` pixels after the one above or when the picture is too large
// for 32-bit sample indices and 32-bit fixed-point positions.
QuadSource MakeQuadSource(const uint32_t* const* rows, int32_t width, int32_t height);

void GatherQuadSpan(uint32_t* out, const QuadSource& src, int64_t u, int64_t v, int64_t du, int64_t dv, int32_t n);
void GatherQuadSpanAt(SimdLevel level, uint32_t* out, const QuadSource& src, int64_t u, int64_t v, int64_t du,
                      int64_t dv, int32_t n);

// The AVX2 body; does whole groups of eight and returns how many pixels it did.
int32_t GatherQuadSpanAvx2(uint32_t* out, const uint32_t* bits, int32_t stride, int64_t u, int64_t v, int64_t du,
                           int64_t dv, int32_t n);
