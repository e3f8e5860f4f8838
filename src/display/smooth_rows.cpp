/*
 * Blends one output row from two source rows, by a vector body where the processor level has one
 * and by the plain loop for what is left. Both have to give the same bytes, because the seam
 * between them falls inside a row.
 */
#include "display/smooth_rows.h"

#include "display/pixel_ops.h"

namespace {

uint32_t SmoothPixel(SmoothRule rule, uint32_t d, uint32_t tl, uint32_t tr, uint32_t bl, uint32_t br, int32_t fx,
                     int32_t fy, int32_t o) {
    using namespace pixel;
    switch (rule) {
    case SmoothRule::Xrgb: return PackClamped(Mix(Mix(Unpack(tl), Unpack(tr), fx), Mix(Unpack(bl), Unpack(br), fx), fy));
    case SmoothRule::XrgbOpacity: BilinearMixPixel(&d, &tl, &tr, &bl, &br, fx, fy, o); return d;
    case SmoothRule::Argb: BilinearBlendPixel(&d, &tl, &tr, &bl, &br, fx, fy); return d;
    case SmoothRule::ArgbOpacity: BilinearBlendPixelOpacity(&d, &tl, &tr, &bl, &br, fx, fy, o); return d;
    }
    return d;
}

// Starts at the first pixel the vector body left, and reads the destination before overwriting it
// because three of the rules mix with it.
void SmoothScalar(SmoothRule rule, const SmoothRowArgs& a, int32_t from) {
    for (int32_t i = from; i < a.count; ++i) {
        const int32_t c0 = a.left[i], c1 = a.right[i];
        a.dst[i] = SmoothPixel(rule, a.dst[i], a.upper[c0], a.upper[c1], a.lower[c0], a.lower[c1], a.weight[i], a.fy,
                               a.opacity);
    }
}

}  // namespace

// Weight 128 gives 128 << 7 = 16384 for the colour rules, but (32640 >> 9) << 8 = 16128 for the
// alpha rules.
int32_t SmoothFactor(SmoothRule rule, int32_t weight) {
    // The alpha rules step by the 7-bit weight of LerpPixel.
    if (rule == SmoothRule::Argb || rule == SmoothRule::ArgbOpacity) return ((255 * weight) >> 9) << 8;
    return weight << 7;
}

void SmoothRowAt(SimdLevel level, SmoothRule rule, const SmoothRowArgs& row) {
    // Stays 0 for a level without a vector body, so the plain loop does the whole row; if 16 of 21
    // pixels were done, it does the last 5.
    int32_t done = 0;
    switch (level) {
    case SimdLevel::Avx2: done = SmoothRowAvx2(rule, row); break;
    case SimdLevel::Sse2: done = SmoothRowSse2(rule, row); break;
    default: break;
    }
    SmoothScalar(rule, row, done);
}

void SmoothRow(SmoothRule rule, const SmoothRowArgs& row) { SmoothRowAt(ActiveSimdLevel(), rule, row); }
