/*
 * Steps down the destination rows, finds the source row or pair of rows for each, and calls the
 * given kernel on them. NearestRows gives the kernel the whole row. BilinearRows first centres the
 * sample grid, then splits the width once into a middle run, where two neighbouring columns can be
 * read, and edge runs that it writes itself. The public functions fix just the edge rule and the
 * opacity, so the kernel passed in has to blend in the matching way.
 */
#include "pixel/scale_drivers.h"

#include "pixel/packed_pixel.h"

namespace {

const uint32_t* SourceRow(const ScaleWalk& w, int64_t row) {
    return reinterpret_cast<const uint32_t*>(reinterpret_cast<const uint8_t*>(w.srcBits) + row * w.srcPitch);
}

void NearestRows(ScaleNearestRowFn kernel, uint32_t opacity, const ScaleWalk& w) {
    int64_t y = w.y;
    uint32_t* dst = w.dstRow;
    for (int32_t j = 0; j < w.rows; ++j) {
        kernel(dst, w.width, SourceRow(w, y >> 16), w.x, w.xStep, opacity);
        y += w.yStep;
        dst = reinterpret_cast<uint32_t*>(reinterpret_cast<uint8_t*>(dst) + w.dstPitch);
    }
}

// The grid's start on one axis: centred from the full extents, so a clipped
// blit samples where the unclipped one does.
int64_t Centred(int64_t start, int64_t step, int64_t srcExtent, int64_t dstExtent) {
    // Source 2 onto destination 4 has step 32768 and v = -32768, so a forward walk from 0 starts
    // at -16384: the samples lie at -0.25, 0.25, 0.75 and 1.25, even around the middle of the two
    // columns.
    const int64_t v = srcExtent * 65536 - 65536 - (dstExtent - 1) * (step < 0 ? -step : step);
    return step > 0 ? start + v / 2 : start + step - v / 2;
}

int64_t Clamp(int64_t v, int32_t lo, int32_t hiExclusive) { return v < lo ? lo : v >= hiExclusive ? hiExclusive - 1 : v; }

enum class Edge { Copy, Opacity, Premul, PremulOpacity };

template <Edge E>
void BilinearRows(ScaleBilinearRowFn kernel, uint32_t opacity, const BilinearGrid& g, const ScaleWalk& w) {
    const int64_t x = Centred(w.x, w.xStep, g.srcExtentX, g.dstExtentX);
    int64_t y = Centred(w.y, w.yStep, g.srcExtentY, g.dstExtentY);
    // A sample needs its column and the next, so xMax is the last column itself. Bounds 0..2 give
    // the range 0 to 65536; of samples at -0.25, 0.25, 0.75 and 1.25 the middle two fall inside,
    // so first = 1 and last = 3. Bounds one column wide leave no middle run.
    const int64_t xMin = int64_t{g.bounds.left} * 65536, xMax = (int64_t{g.bounds.right} - 1) * 65536;
    // Positions are monotonic: the middle run is one stretch of the row.
    int32_t first = w.width, last = 0;
    for (int32_t i = 0; i < w.width; ++i) {
        const int64_t p = x + i * w.xStep;
        if (p >= xMin && p < xMax) {
            first = first < i ? first : i;
            last = i + 1;
        }
    }
    uint32_t* dst = w.dstRow;
    for (int32_t j = 0; j < w.rows; ++j) {
        // With bounds from row 0, y = -16384 means row -1: both rows clamp to 0, and the weight of
        // 192 mixes a row with itself.
        const uint32_t fy = uint32_t(y >> 8) & 0xFF;
        const uint32_t* row0 = SourceRow(w, Clamp(y >> 16, g.bounds.top, g.bounds.bottom));
        const uint32_t* row1 = SourceRow(w, Clamp((y >> 16) + 1, g.bounds.top, g.bounds.bottom));
        auto edge = [&](int32_t i) {
            const int32_t col = x + i * w.xStep < xMin ? g.bounds.left : g.bounds.right - 1;
            const uint32_t e = LerpPixel(row0[col], row1[col], fy);
            uint32_t& d = dst[i];
            if constexpr (E == Edge::Copy) d = e;
            if constexpr (E == Edge::Opacity) d = LerpPixel(d, e, opacity);
            if constexpr (E == Edge::Premul) d = PremulOver(d, e);
            if constexpr (E == Edge::PremulOpacity) d = PremulOverScaled(e, d, opacity);
        };
        // The right-hand run first, walking leftwards, then the left-hand one.
        for (int32_t i = w.width - 1; i >= last && i >= first; --i) edge(i);
        // There is no middle run: first is still w.width, so the loop above wrote nothing and this
        // one covers the whole row.
        if (first >= last)
            for (int32_t i = w.width - 1; i >= 0; --i) edge(i);
        // Without the test first < last this would go over the row a second time, and the blending
        // edge rules would read their own results.
        for (int32_t i = 0; i < first && first < last; ++i) edge(i);
        if (first < last) kernel(dst + first, last - first, row0, row1, fy, x + first * w.xStep, w.xStep, opacity);
        y += w.yStep;
        dst = reinterpret_cast<uint32_t*>(reinterpret_cast<uint8_t*>(dst) + w.dstPitch);
    }
}

}  // namespace

void ScaleRowsNearest(ScaleNearestRowFn kernel, const ScaleWalk& w) { NearestRows(kernel, 255, w); }
void ScaleRowsNearestOpacity(ScaleNearestRowFn kernel, uint32_t opacity, const ScaleWalk& w) {
    NearestRows(kernel, opacity, w);
}
void ScaleRowsBilinear(ScaleBilinearRowFn kernel, const BilinearGrid& g, const ScaleWalk& w) {
    BilinearRows<Edge::Copy>(kernel, 255, g, w);
}
void ScaleRowsBilinearOpacity(ScaleBilinearRowFn kernel, uint32_t opacity, const BilinearGrid& g, const ScaleWalk& w) {
    BilinearRows<Edge::Opacity>(kernel, opacity, g, w);
}
void ScaleRowsBilinearPremul(ScaleBilinearRowFn kernel, const BilinearGrid& g, const ScaleWalk& w) {
    BilinearRows<Edge::Premul>(kernel, 255, g, w);
}
void ScaleRowsBilinearPremulOpacity(ScaleBilinearRowFn kernel, uint32_t opacity, const BilinearGrid& g,
                                    const ScaleWalk& w) {
    BilinearRows<Edge::PremulOpacity>(kernel, opacity, g, w);
}
