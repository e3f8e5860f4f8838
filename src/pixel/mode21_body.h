// The vector body of blend mode 21, written once over a vector width. It is
// included by one source per instruction set, each built for that set only,
// so nothing here may be an inline function shared with other sources.
#pragma once
#include <cstdint>

#include "pixel/vec_rows.h"

#include "pixel/blend_modes_alpha.h"

namespace {

// Both routine sets on 16-bit lanes, V::kPixels pixels per step; the rest of
// the row goes through the one-pixel reference.
template <class V>
void Mode21Vector(uint32_t* d, const uint32_t* s, int32_t n, uint32_t op, bool opacity, bool keep, bool mmx) {
    using R = typename V::Reg;
    const R colour_lanes = V::ColourLaneMask();
    const R opv = V::Set16(static_cast<int16_t>(op));
    const R c127 = V::Set16(127), c128 = V::Set16(128), c255 = V::Set16(255), one = V::Set16(1);
    auto half = [&](R d16, R s16) -> R {
        R sa = V::BroadcastAlpha(s16);
        if (mmx) {
            R w = V::Srli(sa, 1);
            if (opacity) w = V::Srli(V::Mullo(w, opv), 8);
            if (keep) w = V::And(w, colour_lanes);
            const R p = V::Srli(V::Mullo(d16, s16), 7);
            const R high = V::Sub(V::Sub(V::Add(V::Add(d16, s16), V::Add(d16, s16)), p), c255);
            const R low_side = V::CmpGt(c128, d16);
            const R t = V::Or(V::And(low_side, p), V::AndNot(low_side, high));
            return V::Add(d16, V::Srai(V::Mullo(V::Sub(t, d16), w), 7));
        }
        R w = sa;
        if (opacity) w = V::Srli(V::Mullo(w, opv), 8);
        // floor(2sd / 255) from x = sd: x / 255 exactly, then the doubled remainder.
        const R x = V::Mullo(d16, s16);
        const R q = V::Srli(V::Add(V::Add(x, one), V::Srli(x, 8)), 8);
        const R r = V::Sub(x, V::Mullo(q, c255));
        const R prod = V::Sub(V::Add(q, q), V::CmpGt(r, c127));
        const R high = V::Sub(V::Sub(V::Add(V::Add(d16, s16), V::Add(d16, s16)), prod), c255);
        const R low_side = V::CmpGt(c128, d16);
        const R t = V::And(V::Or(V::And(low_side, prod), V::AndNot(low_side, high)), c255);
        const R diff = V::Sub(t, d16);
        // floor(diff * w / 256): bits 8..23 of the 32-bit product.
        const R step = V::Or(V::Srli(V::Mullo(diff, w), 8), V::Slli(V::Mulhi(diff, w), 8));
        const R out = V::And(V::Add(d16, step), colour_lanes);
        return keep ? V::Or(out, V::AndNot(colour_lanes, d16)) : out;
    };
    int32_t i = MapLanes16<V>(d, s, n, half);
    const BlendVariant v = opacity ? (keep ? BlendVariant::OpacityKeepAlpha : BlendVariant::Opacity)
                                   : (keep ? BlendVariant::KeepAlpha : BlendVariant::Plain);
    for (; i < n; ++i) d[i] = mmx ? AlphaModeMmxPixel(21, v, d[i], s[i], op) : AlphaModePlainPixel(21, v, d[i], s[i], op);
}

}  // namespace
