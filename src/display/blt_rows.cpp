/*
 * Draws one row of pixels by the fastest body the processor allows. The plain row functions pass
 * the active level to their RowAt twins, which choose a vector body or the scalar loop. Three of
 * the vector bodies finish the row themselves; the other three stop at the last whole group and
 * return its end, from where the scalar loop goes on. Both must follow the same arithmetic, or the
 * last pixels of a row would differ from the rest.
 */
#include "display/blt_rows.h"

#include <cstring>

#include "display/pixel_ops.h"

namespace {

void MixOpacityScalar(uint32_t* d, const uint32_t* s, int32_t n, int32_t o) {
    for (int32_t i = 0; i < n; ++i) d[i] = pixel::MixPixel(d[i], s[i], o);
}
void AlphaOverXrgbScalar(uint32_t* d, const uint32_t* s, int32_t n) {
    for (int32_t i = 0; i < n; ++i) d[i] = AlphaOverXrgbPixel(d[i], s[i]);
}
// With a = 128 and o = 128 the weight is 64, so a source byte of 200 over 100 gives 50 + 74 = 124.
void AlphaOpacityXrgbScalar(uint32_t* d, const uint32_t* s, int32_t n, int32_t o) {
    for (int32_t i = 0; i < n; ++i) d[i] = AlphaOpacityXrgbPixel(d[i], s[i], o);
}

// Divides by 255, not 256: 200 over 100 at o = 128 gives 100 + 49 = 149.
void TableOpacityXrgbScalar(uint32_t* d, const uint32_t* s, int32_t n, int32_t o) {
    for (int32_t i = 0; i < n; ++i) d[i] = TableOpacityXrgbPixel(d[i], s[i], o);
}
// The weight is each source pixel's own alpha, so there is no opacity to pass.
void MixByAlphaScalar(uint32_t* d, const uint32_t* s, int32_t n) {
    for (int32_t i = 0; i < n; ++i) d[i] = pixel::MixPixel(d[i], s[i], static_cast<int32_t>(s[i] >> 24));
}
void BlendByAlphaXrgbScalar(uint32_t* d, const uint32_t* s, int32_t n, int32_t o) {
    for (int32_t i = 0; i < n; ++i) BlendPixel(d + i, s + i, o);
}

}  // namespace

void CopyPixelRow(uint32_t* d, const uint32_t* s, int32_t n) {
    // The test also stops a negative n, which would turn into a huge size_t. memmove allows the
    // two rows to overlap.
    if (n > 0) std::memmove(d, s, static_cast<size_t>(n) * 4);
}

// The level must be one the processor can run; nothing here checks it.
void MixOpacityRowAt(SimdLevel level, uint32_t* d, const uint32_t* s, int32_t n, int32_t o) {
    switch (level) {
    case SimdLevel::Avx2: return MixOpacityRowAvx2(d, s, n, o);
    case SimdLevel::Sse2: return MixOpacityRowSse2(d, s, n, o);
    default: return MixOpacityScalar(d, s, n, o);
    }
}
void AlphaOverXrgbRowAt(SimdLevel level, uint32_t* d, const uint32_t* s, int32_t n) {
    switch (level) {
    case SimdLevel::Avx2: return AlphaOverXrgbRowAvx2(d, s, n);
    case SimdLevel::Sse2: return AlphaOverXrgbRowSse2(d, s, n);
    default: return AlphaOverXrgbScalar(d, s, n);
    }
}
void AlphaOpacityXrgbRowAt(SimdLevel level, uint32_t* d, const uint32_t* s, int32_t n, int32_t o) {
    switch (level) {
    case SimdLevel::Avx2: return AlphaOpacityXrgbRowAvx2(d, s, n, o);
    case SimdLevel::Sse2: return AlphaOpacityXrgbRowSse2(d, s, n, o);
    default: return AlphaOpacityXrgbScalar(d, s, n, o);
    }
}

void TableOpacityXrgbRowAt(SimdLevel level, uint32_t* d, const uint32_t* s, int32_t n, int32_t o) {
    int32_t done = 0;
    switch (level) {
    case SimdLevel::Avx2: done = TableOpacityXrgbRowAvx2(d, s, n, o); break;
    case SimdLevel::Sse2: done = TableOpacityXrgbRowSse2(d, s, n, o); break;
    default: break;
    }
    // With groups of eight pixels, n = 10 gives done = 8 and this loop does the last two. Without
    // a vector body done is 0 and it does the whole row.
    TableOpacityXrgbScalar(d + done, s + done, n - done, o);
}

void MixByAlphaRowAt(SimdLevel level, uint32_t* d, const uint32_t* s, int32_t n) {
    int32_t done = 0;
    switch (level) {
    case SimdLevel::Avx2: done = MixByAlphaRowAvx2(d, s, n); break;
    case SimdLevel::Sse2: done = MixByAlphaRowSse2(d, s, n); break;
    default: break;
    }
    // Groups the vector body skips as clear still count in done, so they are not visited again
    // here.
    MixByAlphaScalar(d + done, s + done, n - done);
}

void BlendByAlphaXrgbRowAt(SimdLevel level, uint32_t* d, const uint32_t* s, int32_t n, int32_t o) {
    int32_t done = 0;
    switch (level) {
    case SimdLevel::Avx2: done = BlendByAlphaXrgbRowAvx2(d, s, n, o); break;
    case SimdLevel::Sse2: done = BlendByAlphaXrgbRowSse2(d, s, n, o); break;
    default: break;
    }
    // The scalar loop gets the same o, as the weight is worked out anew for each pixel from its
    // alpha and o.
    BlendByAlphaXrgbScalar(d + done, s + done, n - done, o);
}

void MixOpacityRow(uint32_t* d, const uint32_t* s, int32_t n, int32_t o) {
    MixOpacityRowAt(ActiveSimdLevel(), d, s, n, o);
}
void AlphaOverXrgbRow(uint32_t* d, const uint32_t* s, int32_t n) { AlphaOverXrgbRowAt(ActiveSimdLevel(), d, s, n); }
void AlphaOpacityXrgbRow(uint32_t* d, const uint32_t* s, int32_t n, int32_t o) {
    AlphaOpacityXrgbRowAt(ActiveSimdLevel(), d, s, n, o);
}
void TableOpacityXrgbRow(uint32_t* d, const uint32_t* s, int32_t n, int32_t o) {
    TableOpacityXrgbRowAt(ActiveSimdLevel(), d, s, n, o);
}
void MixByAlphaRow(uint32_t* d, const uint32_t* s, int32_t n) { MixByAlphaRowAt(ActiveSimdLevel(), d, s, n); }
void BlendByAlphaXrgbRow(uint32_t* d, const uint32_t* s, int32_t n, int32_t o) {
    BlendByAlphaXrgbRowAt(ActiveSimdLevel(), d, s, n, o);
}
