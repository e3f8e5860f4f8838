// The vector bodies of the unscaled blit rows, written once over a vector
// width and included by one source per instruction set (built for that set
// only, so nothing here is an inline function shared with other sources).
#pragma once
#include <cstdint>

#include "pixel/vec_rows.h"

namespace {

// The one-pixel rule of AlphaOverXrgbPixel, kept local: a shared inline
// function built here for a wider set could be the copy every caller gets.
uint32_t AlphaOverTail(uint32_t d, uint32_t s) {
    const uint32_t a = s >> 24;
    if (a == 0) return d;
    if (a == 255) return s & 0x00FFFFFFu;
    uint32_t out = 0;
    for (int k = 0; k < 24; k += 8)
        out |= ((((s >> k) & 0xFF) * a >> 8) + (((d >> k) & 0xFF) * (256 - a) >> 8)) << k;
    return out;
}

// The one-pixel rule of AlphaOpacityXrgbPixel, kept local likewise.
uint32_t AlphaOpacityTail(uint32_t d, uint32_t s, uint32_t o) {
    const uint32_t a = s >> 24;
    if (a == 0) return d;
    const uint32_t w = a == 255 ? o : a * o >> 8;
    uint32_t out = 0;
    for (int k = 0; k < 24; k += 8)
        out |= ((((s >> k) & 0xFF) * w >> 8) + (((d >> k) & 0xFF) * (255 - w) >> 8)) << k;
    return out;
}

// clamp(d + 2 * floor((s - d) * o / 512)) on all four bytes.
template <class V>
void MixOpacityVector(uint32_t* d, const uint32_t* s, int32_t n, int32_t o) {
    using R = typename V::Reg;
    const R f = V::Set16(static_cast<int16_t>((o & 0xFF) << 7));
    auto half = [&](R d16, R s16) {
        const R t = V::Mulhi(V::Sub(s16, d16), f);
        return V::Add(d16, V::Add(t, t));
    };
    int32_t i = MapLanes16<V>(d, s, n, half);
    for (; i < n; ++i) {
        uint32_t out = 0;
        for (int k = 0; k < 32; k += 8) {
            const int32_t dc = (d[i] >> k) & 0xFF, sc = (s[i] >> k) & 0xFF;
            const int32_t v = dc + 2 * (((sc - dc) * (o & 0xFF)) >> 9);
            out |= uint32_t(v < 0 ? 0 : v > 255 ? 255 : v) << k;
        }
        d[i] = out;
    }
}

// A source with alpha over an alpha-less row: transparent groups are left,
// opaque ones copied, the rest weighted.
template <class V>
void AlphaOverXrgbVector(uint32_t* d, const uint32_t* s, int32_t n) {
    using R = typename V::Reg;
    const R zero = V::Zero();
    const R colour = V::Set32(0x00FFFFFFu);
    const R c256 = V::Set16(256);
    const R none = V::Set32(0), full = V::Set32(255);
    auto half = [&](R d16, R s16) {
        const R a = V::BroadcastAlpha(s16);
        const R sp = V::Srli(V::Mullo(s16, a), 8);
        const R dp = V::Srli(V::Mullo(d16, V::Sub(c256, a)), 8);
        return V::Add(sp, dp);
    };
    int32_t i = 0;
    for (; i + V::kPixels <= n; i += V::kPixels) {
        const R sv = V::Load(s + i);
        const R alpha = V::Srli32(sv, 24);
        const R is0 = V::CmpEq32(alpha, none), is255 = V::CmpEq32(alpha, full);
        if (V::MoveMask(is0) == V::kAllLanes) continue;
        if (V::MoveMask(is255) == V::kAllLanes) {
            V::Store(d + i, V::And(sv, colour));
            continue;
        }
        const R dv = V::Load(d + i);
        R mixed = V::And(V::PackUs(half(V::UnpackLo(dv, zero), V::UnpackLo(sv, zero)),
                                   half(V::UnpackHi(dv, zero), V::UnpackHi(sv, zero))),
                         colour);
        mixed = V::Or(V::And(is255, V::And(sv, colour)), V::AndNot(is255, mixed));
        mixed = V::Or(V::And(is0, dv), V::AndNot(is0, mixed));
        V::Store(d + i, mixed);
    }
    for (; i < n; ++i) d[i] = AlphaOverTail(d[i], s[i]);
}

// A source with alpha over an alpha-less row at opacity o: transparent
// groups are left, the rest weighted by w = floor(a * o / 256), o at a = 255.
template <class V>
void AlphaOpacityXrgbVector(uint32_t* d, const uint32_t* s, int32_t n, int32_t o) {
    using R = typename V::Reg;
    const uint32_t op = static_cast<uint32_t>(o & 0xFF);
    const R zero = V::Zero();
    const R colour = V::Set32(0x00FFFFFFu);
    const R none = V::Set32(0);
    const R o16 = V::Set16(static_cast<int16_t>(op));
    const R c254 = V::Set16(254), c255 = V::Set16(255);
    auto half = [&](R d16, R s16) {
        const R a = V::BroadcastAlpha(s16);
        // a * o + o at a = 255 is 256 * o: w = o there. Every product fits 16 bits.
        const R w = V::Srli(V::Add(V::Mullo(a, o16), V::And(V::CmpGt(a, c254), o16)), 8);
        const R sp = V::Srli(V::Mullo(s16, w), 8);
        const R dp = V::Srli(V::Mullo(d16, V::Sub(c255, w)), 8);
        return V::Add(sp, dp);
    };
    int32_t i = 0;
    for (; i + V::kPixels <= n; i += V::kPixels) {
        const R sv = V::Load(s + i);
        const R is0 = V::CmpEq32(V::Srli32(sv, 24), none);
        if (V::MoveMask(is0) == V::kAllLanes) continue;
        const R dv = V::Load(d + i);
        R mixed = V::And(V::PackUs(half(V::UnpackLo(dv, zero), V::UnpackLo(sv, zero)),
                                   half(V::UnpackHi(dv, zero), V::UnpackHi(sv, zero))),
                         colour);
        mixed = V::Or(V::And(is0, dv), V::AndNot(is0, mixed));
        V::Store(d + i, mixed);
    }
    for (; i < n; ++i) d[i] = AlphaOpacityTail(d[i], s[i], op);
}

// floor(x / 255) in each 16-bit lane: (x + 1 + (x >> 8)) >> 8 holds for
// every product of two bytes (x <= 65025).
template <class V>
typename V::Reg Div255(typename V::Reg x) {
    return V::Srli(V::Add(V::Add(x, V::Set16(1)), V::Srli(x, 8)), 8);
}

// An alpha-less source over an alpha-less row at opacity o by the multiply
// tables' rule, whole groups only (the caller does the rest).
template <class V>
int32_t TableOpacityXrgbVector(uint32_t* d, const uint32_t* s, int32_t n, int32_t o) {
    using R = typename V::Reg;
    const uint32_t op = static_cast<uint32_t>(o & 0xFF);
    const R zero = V::Zero();
    const R ws = V::Set16(static_cast<int16_t>(op)), wd = V::Set16(static_cast<int16_t>(255 - op));
    const R alpha = V::Set32(0xFF000000u);
    auto half = [&](R d16, R s16) { return V::Add(Div255<V>(V::Mullo(s16, ws)), Div255<V>(V::Mullo(d16, wd))); };
    int32_t i = 0;
    for (; i + V::kPixels <= n; i += V::kPixels) {
        const R dv = V::Load(d + i), sv = V::Load(s + i);
        const R mixed = V::PackUs(half(V::UnpackLo(dv, zero), V::UnpackLo(sv, zero)),
                                  half(V::UnpackHi(dv, zero), V::UnpackHi(sv, zero)));
        V::Store(d + i, V::Or(V::And(dv, alpha), V::AndNot(alpha, mixed)));
    }
    return i;
}

// clamp(d + 2 * floor((s - d) * s.a / 512)) on all four bytes, whole
// groups only; a group of clear samples leaves its pixels as they were.
template <class V>
int32_t MixByAlphaVector(uint32_t* d, const uint32_t* s, int32_t n) {
    using R = typename V::Reg;
    const R zero = V::Zero(), none = V::Set32(0);
    auto half = [&](R d16, R s16) {
        const R t = V::Mulhi(V::Sub(s16, d16), V::Slli(V::BroadcastAlpha(s16), 7));
        return V::Add(d16, V::Add(t, t));
    };
    int32_t i = 0;
    for (; i + V::kPixels <= n; i += V::kPixels) {
        const R sv = V::Load(s + i);
        if (V::MoveMask(V::CmpEq32(V::Srli32(sv, 24), none)) == V::kAllLanes) continue;
        const R dv = V::Load(d + i);
        V::Store(d + i, V::PackUs(half(V::UnpackLo(dv, zero), V::UnpackLo(sv, zero)),
                                  half(V::UnpackHi(dv, zero), V::UnpackHi(sv, zero))));
    }
    return i;
}

// The multiply tables' rule with the weight w = floor(s.a * o / 255) of
// each pixel, whole groups only; d's alpha byte stays, and a group of clear
// samples leaves its pixels as they were.
template <class V>
int32_t BlendByAlphaXrgbVector(uint32_t* d, const uint32_t* s, int32_t n, int32_t o) {
    using R = typename V::Reg;
    const R zero = V::Zero(), c255 = V::Set16(255), none = V::Set32(0);
    const R o16 = V::Set16(static_cast<int16_t>(o & 0xFF));
    const R alpha = V::Set32(0xFF000000u);
    auto half = [&](R d16, R s16) {
        const R w = Div255<V>(V::Mullo(V::BroadcastAlpha(s16), o16));
        return V::Add(Div255<V>(V::Mullo(s16, w)), Div255<V>(V::Mullo(d16, V::Sub(c255, w))));
    };
    int32_t i = 0;
    for (; i + V::kPixels <= n; i += V::kPixels) {
        const R sv = V::Load(s + i);
        if (V::MoveMask(V::CmpEq32(V::Srli32(sv, 24), none)) == V::kAllLanes) continue;
        const R dv = V::Load(d + i);
        const R mixed = V::PackUs(half(V::UnpackLo(dv, zero), V::UnpackLo(sv, zero)),
                                  half(V::UnpackHi(dv, zero), V::UnpackHi(sv, zero)));
        V::Store(d + i, V::Or(V::And(dv, alpha), V::AndNot(alpha, mixed)));
    }
    return i;
}

}  // namespace
