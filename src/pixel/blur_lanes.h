// One-pixel pieces of the box blur shared by the scalar spans, the vector
// bodies' tails and the passes' edge pixels. Included by sources built for
// different instruction sets, so everything here has internal linkage.
#pragma once
#include <cstdint>
#include <type_traits>

#include "pixel/blur_spans.h"
#include "pixel/kernel_tables.h"

namespace {

// Averages of a lane sum s over n pixels. The 16-bit passes multiply by
// floor(65536 / n), which is at times one below the rounded average; the
// 32-bit passes divide exactly; the reciprocal form of the 32-bit window
// span keeps the high half of (s + n / 2) * floor(2^32 / n), the exact
// result or one lower (n of 1 or 2 divides exactly).
inline uint32_t BlurAverage16(uint32_t s, int32_t n) {
    return ((s + (static_cast<uint32_t>(n) >> 1)) * (65536u / static_cast<uint32_t>(n))) >> 16;
}
inline uint32_t BlurAverage32(uint32_t s, int32_t n) {
    return (s + (static_cast<uint32_t>(n) >> 1)) / static_cast<uint32_t>(n);
}
inline uint32_t BlurAverage32Reciprocal(uint32_t s, int32_t n) {
    if (n <= 2) return BlurAverage32(s, n);
    const uint64_t r = (uint64_t{1} << 32) / static_cast<uint32_t>(n);
    return static_cast<uint32_t>((uint64_t{s + (static_cast<uint32_t>(n) >> 1)} * r) >> 32);
}

// What a pixel adds to the four lanes: its bytes (Xrgb), or its colour
// weighted by w = a + (a >> 7) and its alpha (Argb).
template <bool Argb>
inline void BlurPixelLanes(uint32_t px, uint32_t v[4]) {
    const uint32_t a = px >> 24;
    const uint32_t w = a + (a >> 7);
    for (int k = 0; k < 3; ++k) {
        const uint32_t c = (px >> (8 * k)) & 0xFF;
        v[k] = Argb ? (c * w) >> 8 : c;
    }
    v[3] = a;
}

template <class Lanes>
using BlurLane = std::remove_reference_t<decltype(Lanes{}.lane[0])>;

template <class Lanes>
inline void BlurLanesStep(Lanes& s, const uint32_t add[4], const uint32_t sub[4]) {
    for (int k = 0; k < 4; ++k) s.lane[k] = static_cast<BlurLane<Lanes>>(uint32_t{s.lane[k]} + add[k] - sub[k]);
}

template <class Lanes>
inline void BlurLanesAdd(Lanes& s, const Lanes& add, const Lanes& sub) {
    for (int k = 0; k < 4; ++k)
        s.lane[k] = static_cast<BlurLane<Lanes>>(uint32_t{s.lane[k]} + add.lane[k] - sub.lane[k]);
}

// The output pixel from the four averages (blue, green, red, alpha).
template <bool Argb>
inline uint32_t BlurPixelOut(const uint32_t avg[4]) {
    if (!Argb) return avg[0] | avg[1] << 8 | avg[2] << 16 | avg[3] << 24;
    const uint8_t* row = UnpremultiplyTable[avg[3]];
    return avg[3] << 24 | uint32_t{row[avg[2]]} << 16 | uint32_t{row[avg[1]]} << 8 | row[avg[0]];
}

using BlurAverageFn = uint32_t (*)(uint32_t, int32_t);

template <bool Argb, class Lanes>
inline uint32_t BlurOutput(const Lanes& s, int32_t n, BlurAverageFn average) {
    uint32_t avg[4];
    for (int k = 0; k < 4; ++k) avg[k] = average(s.lane[k], n);
    return BlurPixelOut<Argb>(avg);
}

// The plain column and window spans, also the vector bodies' tails.
template <class Lanes, bool Argb>
void BlurColumnScalar(Lanes* sums, const uint32_t* entering, const uint32_t* leaving, int32_t count) {
    for (int32_t i = 0; i < count; ++i) {
        uint32_t add[4], sub[4];
        BlurPixelLanes<Argb>(entering[i], add);
        BlurPixelLanes<Argb>(leaving[i], sub);
        BlurLanesStep(sums[i], add, sub);
    }
}

template <class Lanes, bool Argb, BlurAverageFn Average>
void BlurWindowScalar(uint32_t* out, Lanes* window, const Lanes* entering, const Lanes* leaving, int32_t n,
                      int32_t count) {
    if (count <= 0) return;
    Lanes s = *window;
    for (int32_t i = 0; i < count; ++i) {
        out[i] = BlurOutput<Argb>(s, n, Average);
        BlurLanesAdd(s, entering[i], leaving[i]);
    }
    *window = s;
}

}  // namespace
