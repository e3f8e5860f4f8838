// The two span kernels of the box blur: the column span moves a vertical
// window of rows down by one row (per column sums), the window span slides
// a horizontal window along a row and writes the averaged pixels. Each has
// a 16-bit-lane and a 32-bit-lane member, counting pixels as stored (Xrgb)
// or with their colour weighted by alpha (Argb).
#pragma once
#include <cstdint>

#include "pixel/simd_level.h"

// Running sums in the order blue, green, red, alpha. Lane arithmetic wraps;
// every true sum fits its lane.
struct BlurLanes16 {
    uint16_t lane[4];
};
struct alignas(16) BlurLanes32 {
    uint32_t lane[4];
};

template <class Lanes>
using BlurColumnSpanFn = void (*)(Lanes* sums, const uint32_t* entering, const uint32_t* leaving, int32_t count);
template <class Lanes>
using BlurWindowSpanFn = void (*)(uint32_t* out, Lanes* window, const Lanes* entering, const Lanes* leaving,
                                  int32_t n, int32_t count);

// The four passes, in slot order.
enum class BlurPass : uint8_t { Pass16Xrgb, Pass32Xrgb, Pass16Argb, Pass32Argb };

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

// The routine of one member at one vector level. Reciprocal chooses the
// 32-bit window span's reciprocal form (the other members ignore it).
BlurColumnSpanFn<BlurLanes16> BlurColumnSpan16At(SimdLevel level, bool argb);
BlurColumnSpanFn<BlurLanes32> BlurColumnSpan32At(SimdLevel level, bool argb);
BlurWindowSpanFn<BlurLanes16> BlurWindowSpan16At(SimdLevel level, bool argb);
BlurWindowSpanFn<BlurLanes32> BlurWindowSpan32At(SimdLevel level, bool argb, bool reciprocal);

// The vector bodies, one set per instruction set.
struct BlurSpanBodies {
    BlurColumnSpanFn<BlurLanes16> column16[2];  // [argb]
    BlurColumnSpanFn<BlurLanes32> column32[2];
    BlurWindowSpanFn<BlurLanes16> window16[2];
    BlurWindowSpanFn<BlurLanes32> window32[2][2];  // [argb][reciprocal]
};
extern const BlurSpanBodies kBlurSpansSse2, kBlurSpansAvx2;

// The blur's kernel slots: a window span and a column span for each pass,
// written at start-up and read by the passes at each call.
enum class BlurSpanForm : uint8_t { Plain, Mmx, MmxExt, Sse };
struct BlurPassSlotSet {
    BlurWindowSpanFn<BlurLanes16> window16[2];  // [argb]
    BlurColumnSpanFn<BlurLanes16> column16[2];
    BlurWindowSpanFn<BlurLanes32> window32[2];
    BlurColumnSpanFn<BlurLanes32> column32[2];
    BlurSpanForm window_form[4];  // [BlurPass]
    BlurSpanForm column_form[4];
};
extern BlurPassSlotSet BlurPassSlots;

// Plain forms into every blur slot; then, by the feature word, the MMX
// forms, the MMX-extension forms over them and the SSE-level forms of the
// two 16-bit window spans. The MMX forms of the 32-bit window spans are the
// reciprocal ones.
void InstallBlurSpans();
void InstallSimdBlurSpans(uint32_t cpuFeatureFlags);
