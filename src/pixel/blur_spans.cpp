/*
 * Chooses the box blur's span routines by vector level, lane width and pixel kind. Each lookup
 * asks Bodies for a vector set and, when there is none, takes the scalar instance from its own
 * table. Scalar tables and vector sets share one index order, so the same flags select matching
 * members in both.
 */
#include "pixel/blur_spans.h"

#include "pixel/blur_lanes.h"

namespace {

constexpr BlurColumnSpanFn<BlurLanes16> kColumn16[2] = {BlurColumnScalar<BlurLanes16, false>,
                                                        BlurColumnScalar<BlurLanes16, true>};
constexpr BlurColumnSpanFn<BlurLanes32> kColumn32[2] = {BlurColumnScalar<BlurLanes32, false>,
                                                        BlurColumnScalar<BlurLanes32, true>};
constexpr BlurWindowSpanFn<BlurLanes16> kWindow16[2] = {BlurWindowScalar<BlurLanes16, false, BlurAverage16>,
                                                        BlurWindowScalar<BlurLanes16, true, BlurAverage16>};
// The first index is argb, the second reciprocal: [1][0] weights colours by alpha and divides
// exactly.
constexpr BlurWindowSpanFn<BlurLanes32> kWindow32[2][2] = {
    {BlurWindowScalar<BlurLanes32, false, BlurAverage32>, BlurWindowScalar<BlurLanes32, false, BlurAverage32Reciprocal>},
    {BlurWindowScalar<BlurLanes32, true, BlurAverage32>, BlurWindowScalar<BlurLanes32, true, BlurAverage32Reciprocal>}};

const BlurSpanBodies* Bodies(SimdLevel level) {
    switch (level) {
    case SimdLevel::Avx2: return &kBlurSpansAvx2;
    case SimdLevel::Sse2: return &kBlurSpansSse2;
    // Null tells the lookups to use the scalar tables; a level without a case here does not fall
    // back to another vector set.
    default: return nullptr;
    }
}

}  // namespace

BlurColumnSpanFn<BlurLanes16> BlurColumnSpan16At(SimdLevel level, bool argb) {
    const BlurSpanBodies* b = Bodies(level);
    return b ? b->column16[argb] : kColumn16[argb];
}
BlurColumnSpanFn<BlurLanes32> BlurColumnSpan32At(SimdLevel level, bool argb) {
    const BlurSpanBodies* b = Bodies(level);
    return b ? b->column32[argb] : kColumn32[argb];
}
BlurWindowSpanFn<BlurLanes16> BlurWindowSpan16At(SimdLevel level, bool argb) {
    const BlurSpanBodies* b = Bodies(level);
    return b ? b->window16[argb] : kWindow16[argb];
}
BlurWindowSpanFn<BlurLanes32> BlurWindowSpan32At(SimdLevel level, bool argb, bool reciprocal) {
    const BlurSpanBodies* b = Bodies(level);
    // The exact and reciprocal forms can differ by one, so the flag must be honoured on both
    // paths.
    return b ? b->window32[argb][reciprocal] : kWindow32[argb][reciprocal];
}
