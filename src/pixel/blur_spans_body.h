// The vector bodies of the blur spans, written once over an instruction
// set V. Each source that includes this is built for its own set only, so
// nothing here may have external linkage.
//
// V gives registers of whole BlurLanes entries: kE16 entries of 16-bit lanes
// or kE32 entries of 32-bit lanes per register, with the entry-wise prefix
// sums the window span needs to step several pixels at once.
#pragma once
#include <cstdint>

#include "pixel/blur_lanes.h"

namespace {

// Entering pixels added and leaving pixels subtracted, a register of
// entries at a time, in the lane width of Lanes.
template <class V, class Lanes, bool Argb>
void BlurColumnBody(Lanes* sums, const uint32_t* entering, const uint32_t* leaving, int32_t count) {
    using R = typename V::Reg;
    constexpr bool kNarrow = sizeof(Lanes) == sizeof(BlurLanes16);
    constexpr int kEntries = kNarrow ? V::kE16 : V::kE32;
    auto widen = [](const uint32_t* p) {
        const R v = kNarrow ? V::Widen16(p) : V::Widen32(p);
        if (!Argb) return v;
        return kNarrow ? V::Weight16(v) : V::Weight32(v);
    };
    int32_t i = 0;
    for (; i + kEntries <= count; i += kEntries) {
        const R e = widen(entering + i), l = widen(leaving + i), s = V::Load(sums + i);
        V::Store(sums + i, kNarrow ? V::Add16(V::Sub16(s, l), e) : V::Add32(V::Sub32(s, l), e));
    }
    BlurColumnScalar<Lanes, Argb>(sums + i, entering + i, leaving + i, count - i);
}

// Argb pixels from averages held as plain lanes.
template <class Lane, int Entries>
void BlurArgbPixels(uint32_t* out, const Lane* avg) {
    for (int j = 0; j < Entries; ++j) {
        const uint32_t a[4] = {avg[4 * j], avg[4 * j + 1], avg[4 * j + 2], avg[4 * j + 3]};
        out[j] = BlurPixelOut<true>(a);
    }
}

template <class V, bool Argb>
void BlurWindow16Body(uint32_t* out, BlurLanes16* window, const BlurLanes16* entering, const BlurLanes16* leaving,
                      int32_t n, int32_t count) {
    using R = typename V::Reg;
    if (count <= 0) return;
    const R half = V::Set16(static_cast<int16_t>(n >> 1));
    const R recip = V::Set16(static_cast<int16_t>(n > 1 ? 65536 / n : 0));
    R s = V::Broadcast16(*window);
    int32_t i = 0;
    for (; i + V::kE16 <= count; i += V::kE16) {
        const R d = V::Sub16(V::Load(entering + i), V::Load(leaving + i));
        const R incl = V::Prefix16(d);
        const R t = V::Add16(s, V::Sub16(incl, d));  // the window sums of pixels i ..
        const R avg = n == 1 ? t : V::MulhiU16(V::Add16(t, half), recip);
        if (Argb) {
            alignas(32) uint16_t lanes[4 * V::kE16];
            V::Store(lanes, avg);
            BlurArgbPixels<uint16_t, V::kE16>(out + i, lanes);
        } else {
            V::StorePixels16(out + i, avg);
        }
        s = V::Last16(V::Add16(s, incl));
    }
    V::StoreLast16(window, s);
    BlurWindowScalar<BlurLanes16, Argb, BlurAverage16>(out + i, window, entering + i, leaving + i, n, count - i);
}

template <class V, bool Argb, bool Reciprocal>
void BlurWindow32Body(uint32_t* out, BlurLanes32* window, const BlurLanes32* entering, const BlurLanes32* leaving,
                      int32_t n, int32_t count) {
    using R = typename V::Reg;
    if (count <= 0) return;
    const uint32_t un = static_cast<uint32_t>(n);
    const R half = V::Set32(un >> 1);
    const R recip = V::Set32(un > 2 ? static_cast<uint32_t>((uint64_t{1} << 32) / un) : 0);
    const R nn = V::Set32(un), one = V::Set32(1), sign = V::Set32(0x80000000u);
    auto average = [&](R t) -> R {
        const R u = V::Add32(t, half);
        if (un == 1) return t;
        if (un == 2) return V::Srli32(u, 1);
        const R q = V::MulhiU32(u, recip);
        if (Reciprocal) return q;
        // floor(u / n) is q or q + 1: q + 1 unless (q + 1) n > u.
        const R q1 = V::Add32(q, one);
        const R over = V::CmpGt32(V::Xor(V::MulloU32(q1, nn), sign), V::Xor(u, sign));
        return V::Add32(q1, over);
    };
    R s = V::Broadcast32(*window);
    int32_t i = 0;
    for (; i + V::kE32 <= count; i += V::kE32) {
        const R d = V::Sub32(V::Load(entering + i), V::Load(leaving + i));
        const R t = V::Add32(s, V::Exclusive32(d));
        const R avg = average(t);
        if (Argb) {
            alignas(32) uint32_t lanes[4 * V::kE32];
            V::Store(lanes, avg);
            BlurArgbPixels<uint32_t, V::kE32>(out + i, lanes);
        } else {
            V::StorePixels32(out + i, avg);
        }
        s = V::Last32(V::Add32(t, d));
    }
    V::StoreLast32(window, s);
    BlurWindowScalar<BlurLanes32, Argb, Reciprocal ? BlurAverage32Reciprocal : BlurAverage32>(
        out + i, window, entering + i, leaving + i, n, count - i);
}

template <class V>
constexpr BlurSpanBodies kBlurBodies = {
    {BlurColumnBody<V, BlurLanes16, false>, BlurColumnBody<V, BlurLanes16, true>},
    {BlurColumnBody<V, BlurLanes32, false>, BlurColumnBody<V, BlurLanes32, true>},
    {BlurWindow16Body<V, false>, BlurWindow16Body<V, true>},
    {{BlurWindow32Body<V, false, false>, BlurWindow32Body<V, false, true>},
     {BlurWindow32Body<V, true, false>, BlurWindow32Body<V, true, true>}},
};

}  // namespace
