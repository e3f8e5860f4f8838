// The row drivers of the scaled blit: each walks the destination rows,
// one kernel call per row. Positions and steps are 16.16 in 64 bits; x and
// y are the source positions of the first (clipped) pixel and row, dstRow
// points at that pixel, pitches are in bytes.
#pragma once
#include <cstdint>

#include "pixel/pixel_view.h"
#include "pixel/scale_kernels.h"

struct ScaleWalk {
    int64_t x, y;
    int32_t width, rows;
    uint32_t* dstRow;
    int32_t dstPitch;
    int64_t xStep, yStep;
    const uint32_t* srcBits;
    int32_t srcPitch;
};

// The full, unclipped, absolute extents the bilinear grid is centred on,
// and the rectangle its samples stay in.
struct BilinearGrid {
    int64_t srcExtentX, srcExtentY, dstExtentX, dstExtentY;
    PixelRect bounds;
};

void ScaleRowsNearest(ScaleNearestRowFn kernel, const ScaleWalk& w);
void ScaleRowsNearestOpacity(ScaleNearestRowFn kernel, uint32_t opacity, const ScaleWalk& w);
// The bilinear drivers write the pixels whose sample would leave the bounds
// themselves (the edge colour of the bound column, fy unraised) and call the
// kernel once for the middle of each row. They differ in how an edge pixel
// lands: copied, mixed by the opacity, premultiplied over, or premultiplied
// over after scaling by the opacity.
void ScaleRowsBilinear(ScaleBilinearRowFn kernel, const BilinearGrid& g, const ScaleWalk& w);
void ScaleRowsBilinearOpacity(ScaleBilinearRowFn kernel, uint32_t opacity, const BilinearGrid& g,
                              const ScaleWalk& w);
void ScaleRowsBilinearPremul(ScaleBilinearRowFn kernel, const BilinearGrid& g, const ScaleWalk& w);
void ScaleRowsBilinearPremulOpacity(ScaleBilinearRowFn kernel, uint32_t opacity, const BilinearGrid& g,
                                    const ScaleWalk& w);
