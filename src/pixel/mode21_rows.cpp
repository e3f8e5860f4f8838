/*
 * Hands out the row function of blend mode 21 for a SIMD level and a variant, either a scalar loop
 * or a thin wrapper over a vector body. Routine set, variant and level are template arguments, so
 * they are settled when the pointer is fetched. Mode21PlainRow and Mode21MmxRow ask
 * ActiveSimdLevel; the At forms take the caller's level as given, so the processor must support
 * it.
 */
#include "pixel/mode21_rows.h"

namespace {

constexpr bool HasOpacity(BlendVariant v) { return v == BlendVariant::Opacity || v == BlendVariant::OpacityKeepAlpha; }
constexpr bool Keeps(BlendVariant v) { return v == BlendVariant::KeepAlpha || v == BlendVariant::OpacityKeepAlpha; }

template <bool Mmx, BlendVariant V>
void ScalarRow(uint32_t* d, const uint32_t* s, int32_t n, uint32_t op) {
    for (int32_t i = 0; i < n; ++i)
        d[i] = Mmx ? AlphaModeMmxPixel(21, V, d[i], s[i], op) : AlphaModePlainPixel(21, V, d[i], s[i], op);
}

// The vector bodies leave the last few pixels of a row to the scalar body.
template <bool Mmx, BlendVariant V, int Level>
void VectorRow(uint32_t* d, const uint32_t* s, int32_t n, uint32_t op) {
    if (n <= 0) return;
    // The body pointers are defined in other sources, so they are read here at run time; the
    // constexpr table below could not hold their values.
    const Mode21Body body = Level == 2 ? (Mmx ? kMode21MmxAvx2 : kMode21PlainAvx2)
                                       : (Mmx ? kMode21MmxSse2 : kMode21PlainSse2);
    body(d, s, n, op, HasOpacity(V), Keeps(V));
}

// At indexes this by the enumerator's value, so the order must match BlendVariant.
template <bool Mmx, int Level>
constexpr BlendRowFn kMode21Rows[4] = {
    Level == 0 ? ScalarRow<Mmx, BlendVariant::Plain> : VectorRow<Mmx, BlendVariant::Plain, Level>,
    Level == 0 ? ScalarRow<Mmx, BlendVariant::Opacity> : VectorRow<Mmx, BlendVariant::Opacity, Level>,
    Level == 0 ? ScalarRow<Mmx, BlendVariant::KeepAlpha> : VectorRow<Mmx, BlendVariant::KeepAlpha, Level>,
    Level == 0 ? ScalarRow<Mmx, BlendVariant::OpacityKeepAlpha>
               : VectorRow<Mmx, BlendVariant::OpacityKeepAlpha, Level>};

template <bool Mmx>
BlendRowFn At(SimdLevel level, BlendVariant v) {
    const int i = static_cast<int>(v);
    switch (level) {
    case SimdLevel::Avx2: return kMode21Rows<Mmx, 2>[i];
    case SimdLevel::Sse2: return kMode21Rows<Mmx, 1>[i];
    // A level other than the two named falls back to the scalar row.
    default: return kMode21Rows<Mmx, 0>[i];
    }
}

}  // namespace

BlendRowFn Mode21PlainRowAt(SimdLevel level, BlendVariant v) { return At<false>(level, v); }
BlendRowFn Mode21MmxRowAt(SimdLevel level, BlendVariant v) { return At<true>(level, v); }
BlendRowFn Mode21PlainRow(BlendVariant v) { return At<false>(ActiveSimdLevel(), v); }
BlendRowFn Mode21MmxRow(BlendVariant v) { return At<true>(ActiveSimdLevel(), v); }
