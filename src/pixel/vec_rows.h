// The walk every 16-bit-lane row body shares: whole vectors of pixels
// widened to 16-bit lanes, one half at a time, and packed back with
// saturation. Returns how many pixels it did; the caller does the rest.
#pragma once
#include <cstdint>

namespace {
template <class V, class Half>
int32_t MapLanes16(uint32_t* d, const uint32_t* s, int32_t n, const Half& half) {
    using R = typename V::Reg;
    const R zero = V::Zero();
    int32_t i = 0;
    for (; i + V::kPixels <= n; i += V::kPixels) {
        const R dv = V::Load(d + i), sv = V::Load(s + i);
        const R lo = half(V::UnpackLo(dv, zero), V::UnpackLo(sv, zero));
        const R hi = half(V::UnpackHi(dv, zero), V::UnpackHi(sv, zero));
        V::Store(d + i, V::PackUs(lo, hi));
    }
    return i;
}
}  // namespace
