// The vector bodies of the smoothed rows, written once over a vector width
// and included by one source per instruction set (built for that set only,
// so everything here has internal linkage). Every step is the plain rule's
// own on 16-bit lanes: p + 2 x ((q - p) x f >> 9) is p + 2 x mulhi(q - p,
// f << 7), exact while |q - p| < 2^15 / f.
#pragma once
#include <cstdint>

#include "display/smooth_rows.h"

namespace {

template <class V>
struct SmoothLanes {
    using R = typename V::Reg;
    static R Mix(R p, R q, R f) {
        const R t = V::Mulhi(V::Sub(q, p), f);
        return V::Add(p, V::Add(t, t));
    }
    static R Clamp(R v) { return V::Max16(V::Min16(v, V::Set16(255)), V::Zero()); }
    // floor(x / 255) for 0 <= x <= 65025.
    static R Div255(R x) { return V::Srli(V::Add(V::Add(x, V::Set16(1)), V::Srli(x, 8)), 8); }
    // A sample over the destination by its alpha (MixPixel), clamped; an
    // opaque sample's factor is known.
    template <bool Opaque>
    static R Over(R d, R s) {
        return Clamp(Mix(d, s, Opaque ? V::Set16(255 << 7) : V::Slli(V::BroadcastAlpha(s), 7)));
    }
    // A sample over the destination by w = floor(a x o / 255) (BlendPixel's
    // colour); w is o itself for an opaque sample.
    template <bool Opaque>
    static R OverOpacity(R d, R s, R o) {
        const R w = Opaque ? o : Div255(V::Mullo(V::BroadcastAlpha(s), o));
        return V::Add(Div255(V::Mullo(s, w)), Div255(V::Mullo(d, V::Sub(V::Set16(255), w))));
    }
};

// What a group of samples holds: alpha 0 everywhere, 255 everywhere, or either.
enum class SampleAlpha { Clear, Opaque, Mixed };

// One half of a group: the four samples, the destination and the weights
// in 16-bit lanes.
template <class V, SmoothRule Rule, bool Opaque = false>
typename V::Reg SmoothHalf(typename V::Reg d, typename V::Reg tl, typename V::Reg tr, typename V::Reg bl,
                           typename V::Reg br, typename V::Reg fx, typename V::Reg fy, typename V::Reg o) {
    using L = SmoothLanes<V>;
    if constexpr (Rule == SmoothRule::Xrgb || Rule == SmoothRule::XrgbOpacity) {
        const typename V::Reg v = L::Mix(L::Mix(tl, tr, fx), L::Mix(bl, br, fx), fy);
        if constexpr (Rule == SmoothRule::Xrgb) return v;
        else return L::Mix(d, v, o);
    } else {
        typename V::Reg ptl, ptr, pbl, pbr;
        if constexpr (Rule == SmoothRule::Argb) {
            ptl = L::template Over<Opaque>(d, tl), ptr = L::template Over<Opaque>(d, tr);
            pbl = L::template Over<Opaque>(d, bl), pbr = L::template Over<Opaque>(d, br);
        } else {
            ptl = L::template OverOpacity<Opaque>(d, tl, o), ptr = L::template OverOpacity<Opaque>(d, tr, o);
            pbl = L::template OverOpacity<Opaque>(d, bl, o), pbr = L::template OverOpacity<Opaque>(d, br, o);
        }
        // The alpha lanes go on unused: the result's alpha is cleared.
        return L::Mix(L::Clamp(L::Mix(ptl, ptr, fx)), L::Clamp(L::Mix(pbl, pbr, fx)), fy);
    }
}

// The two halves of a group, packed.
template <class V, SmoothRule Rule, bool Opaque>
typename V::Reg SmoothGroup(typename V::Reg d, typename V::Reg tl, typename V::Reg tr, typename V::Reg bl,
                            typename V::Reg br, const uint64_t* lanes, typename V::Reg fy, typename V::Reg o) {
    const typename V::Reg zero = V::Zero();
    const typename V::Reg lo =
        SmoothHalf<V, Rule, Opaque>(V::UnpackLo(d, zero), V::UnpackLo(tl, zero), V::UnpackLo(tr, zero),
                                    V::UnpackLo(bl, zero), V::UnpackLo(br, zero), V::PixelLanes(lanes, false), fy, o);
    const typename V::Reg hi =
        SmoothHalf<V, Rule, Opaque>(V::UnpackHi(d, zero), V::UnpackHi(tl, zero), V::UnpackHi(tr, zero),
                                    V::UnpackHi(bl, zero), V::UnpackHi(br, zero), V::PixelLanes(lanes, true), fy, o);
    return V::PackUs(lo, hi);
}

template <class V>
SampleAlpha AlphaOf(typename V::Reg tl, typename V::Reg tr, typename V::Reg bl, typename V::Reg br) {
    const typename V::Reg none = V::Set32(0), full = V::Set32(255);
    if (V::MoveMask(V::CmpEq32(V::Srli32(V::Or(V::Or(tl, tr), V::Or(bl, br)), 24), none)) == V::kAllLanes)
        return SampleAlpha::Clear;
    if (V::MoveMask(V::CmpEq32(V::Srli32(V::And(V::And(tl, tr), V::And(bl, br)), 24), full)) == V::kAllLanes)
        return SampleAlpha::Opaque;
    return SampleAlpha::Mixed;
}

template <class V, SmoothRule Rule>
int32_t SmoothVector(const SmoothRowArgs& a) {
    using R = typename V::Reg;
    const R fy = V::Set16(static_cast<int16_t>(SmoothFactor(Rule, a.fy)));
    // XrgbOpacity mixes by o << 7; the alpha rules weigh by o itself.
    const R o = V::Set16(static_cast<int16_t>(Rule == SmoothRule::XrgbOpacity ? (a.opacity & 0xFF) << 7
                                                                               : a.opacity & 0xFF));
    int32_t i = 0;
    for (; i + V::kPixels <= a.count; i += V::kPixels) {
        const int32_t near = V::kPixels == kSmoothGroup && a.near ? a.near[i / kSmoothGroup] : -1;
        const R tl = V::Gather(a.upper, a.left + i, near), tr = V::Gather(a.upper, a.right + i, near);
        const R bl = V::Gather(a.lower, a.left + i, near), br = V::Gather(a.lower, a.right + i, near);
        const R d = V::Load(a.dst + i);
        if constexpr (Rule == SmoothRule::Argb || Rule == SmoothRule::ArgbOpacity) {
            // Clear samples leave the destination's colour exactly; opaque
            // ones skip their alpha's arithmetic. The alpha byte is cleared.
            const R colour = V::Set32(0x00FFFFFFu);
            switch (AlphaOf<V>(tl, tr, bl, br)) {
            case SampleAlpha::Clear: V::Store(a.dst + i, V::And(d, colour)); break;
            case SampleAlpha::Opaque:
                V::Store(a.dst + i, V::And(SmoothGroup<V, Rule, true>(d, tl, tr, bl, br, a.lanes + i, fy, o), colour));
                break;
            case SampleAlpha::Mixed:
                V::Store(a.dst + i, V::And(SmoothGroup<V, Rule, false>(d, tl, tr, bl, br, a.lanes + i, fy, o), colour));
                break;
            }
        } else {
            V::Store(a.dst + i, SmoothGroup<V, Rule, false>(d, tl, tr, bl, br, a.lanes + i, fy, o));
        }
    }
    return i;
}

template <class V>
int32_t SmoothRowVector(SmoothRule rule, const SmoothRowArgs& a) {
    switch (rule) {
    case SmoothRule::Xrgb: return SmoothVector<V, SmoothRule::Xrgb>(a);
    case SmoothRule::XrgbOpacity: return SmoothVector<V, SmoothRule::XrgbOpacity>(a);
    case SmoothRule::Argb: return SmoothVector<V, SmoothRule::Argb>(a);
    case SmoothRule::ArgbOpacity: return SmoothVector<V, SmoothRule::ArgbOpacity>(a);
    }
    return 0;
}

}  // namespace
