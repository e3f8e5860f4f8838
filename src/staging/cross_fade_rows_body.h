// The vector bodies of the cross-fade rows, written once over a vector
// width and included by one source per instruction set (built for that set
// only, so everything here has internal linkage).
#pragma once
#include <cstdint>

#include "staging/cross_fade_rows.h"

namespace {

// The one-pixel rule, kept local for the tails.
uint32_t CrossFadeTail(uint32_t o, uint32_t n, int32_t w) {
    uint32_t out = 0;
    for (int k = 0; k < 32; k += 8) {
        const int32_t ob = static_cast<int32_t>((o >> k) & 0xFF), nb = static_cast<int32_t>((n >> k) & 0xFF);
        const int32_t v = nb + 2 * (((ob - nb) * w) >> 16);
        out |= static_cast<uint32_t>(v < 0 ? 0 : v > 255 ? 255 : v) << k;
    }
    return out;
}

// new + 2 x mulhi(old - new, w) on 16-bit lanes: exactly the rule, as
// |old - new| <= 255 and w <= 32640 keep the product inside 32 bits.
template <class V>
typename V::Reg CrossFadeLanes(typename V::Reg o16, typename V::Reg n16, typename V::Reg w) {
    const typename V::Reg p = V::Mulhi(V::Sub(o16, n16), w);
    return V::Add(n16, V::Add(p, p));
}

template <class V>
void CrossFadeVector(const uint32_t* old_row, const uint32_t* new_row, uint32_t* out, int32_t count, int32_t weight) {
    using R = typename V::Reg;
    const R zero = V::Zero(), w = V::Set16(static_cast<int16_t>(weight));
    int32_t i = 0;
    for (; i + V::kPixels <= count; i += V::kPixels) {
        const R ov = V::Load(old_row + i), nv = V::Load(new_row + i);
        const R lo = CrossFadeLanes<V>(V::UnpackLo(ov, zero), V::UnpackLo(nv, zero), w);
        const R hi = CrossFadeLanes<V>(V::UnpackHi(ov, zero), V::UnpackHi(nv, zero), w);
        V::Store(out + i, V::PackUs(lo, hi));
    }
    for (; i < count; ++i) out[i] = CrossFadeTail(old_row[i], new_row[i], weight);
}

template <class V>
void RuleFadeVector(const uint32_t* old_row, const uint32_t* new_row, const uint8_t* rule, const uint16_t* weights,
                    uint32_t* out, int32_t count) {
    using R = typename V::Reg;
    constexpr int kHalf = V::kPixels / 2;
    const R zero = V::Zero();
    int32_t i = 0;
    for (; i + V::kPixels <= count; i += V::kPixels) {
        // Each pixel's weight in its four lanes, in the order the unpacks
        // leave pixels: each 128-bit half holds pixels 4h, 4h + 1 (low
        // unpack) and 4h + 2, 4h + 3 (high unpack).
        alignas(32) uint64_t wlo[kHalf], whi[kHalf];
        for (int h = 0; h < V::kPixels / 4; ++h)
            for (int j = 0; j < 2; ++j) {
                wlo[2 * h + j] = weights[rule[i + 4 * h + j]] * 0x0001000100010001ull;
                whi[2 * h + j] = weights[rule[i + 4 * h + 2 + j]] * 0x0001000100010001ull;
            }
        const R ov = V::Load(old_row + i), nv = V::Load(new_row + i);
        const R lo = CrossFadeLanes<V>(V::UnpackLo(ov, zero), V::UnpackLo(nv, zero),
                                       V::Load(reinterpret_cast<const uint32_t*>(wlo)));
        const R hi = CrossFadeLanes<V>(V::UnpackHi(ov, zero), V::UnpackHi(nv, zero),
                                       V::Load(reinterpret_cast<const uint32_t*>(whi)));
        V::Store(out + i, V::PackUs(lo, hi));
    }
    for (; i < count; ++i) out[i] = CrossFadeTail(old_row[i], new_row[i], weights[rule[i]]);
}

template <class V>
constexpr CrossFadeRowBodies kCrossFadeBodies = {CrossFadeVector<V>, RuleFadeVector<V>};

}  // namespace
