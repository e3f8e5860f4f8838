// Unscaled rows of the blits onto alpha-less pictures, the hot loops of
// every frame: plain bodies here, the vector bodies beside them chosen at
// run time, all giving the same bytes.
#pragma once
#include <cstdint>

#include "pixel/simd_level.h"

// a = 0: d as it was; a = 255: s's colour; else each colour byte
// floor(s.c * a / 256) + floor(d.c * (256 - a) / 256). Alpha byte 0.
inline uint32_t AlphaOverXrgbPixel(uint32_t d, uint32_t s) {
    const uint32_t a = s >> 24;
    if (a == 0) return d;
    if (a == 255) return s & 0x00FFFFFFu;
    uint32_t out = 0;
    for (int k = 0; k < 24; k += 8)
        out |= ((((s >> k) & 0xFF) * a >> 8) + (((d >> k) & 0xFF) * (256 - a) >> 8)) << k;
    return out;
}

// A source with alpha over an alpha-less picture at opacity o: the weight
// w = o at a = 255, else floor(a * o / 256); each colour byte
// floor(s.c * w / 256) + floor(d.c * (255 - w) / 256), alpha byte 0; a = 0
// leaves d as it was.
inline uint32_t AlphaOpacityXrgbPixel(uint32_t d, uint32_t s, int32_t o) {
    const uint32_t a = s >> 24;
    if (a == 0) return d;
    const uint32_t w = a == 255 ? static_cast<uint32_t>(o & 0xFF) : a * static_cast<uint32_t>(o & 0xFF) >> 8;
    uint32_t out = 0;
    for (int k = 0; k < 24; k += 8)
        out |= ((((s >> k) & 0xFF) * w >> 8) + (((d >> k) & 0xFF) * (255 - w) >> 8)) << k;
    return out;
}

// An alpha-less source over an alpha-less picture at opacity o through the
// multiply tables: each colour byte floor(s.c * o / 255) + floor(d.c *
// (255 - o) / 255); d's alpha byte stays.
inline uint32_t TableOpacityXrgbPixel(uint32_t d, uint32_t s, int32_t o) {
    const uint32_t w = static_cast<uint32_t>(o & 0xFF);
    uint32_t out = d & 0xFF000000u;
    for (int k = 0; k < 24; k += 8)
        out |= ((((s >> k) & 0xFF) * w / 255) + (((d >> k) & 0xFF) * (255 - w) / 255)) << k;
    return out;
}

void CopyPixelRow(uint32_t* d, const uint32_t* s, int32_t n);
// clamp(mix(d, s, o)) on all four bytes.
void MixOpacityRow(uint32_t* d, const uint32_t* s, int32_t n, int32_t o);
void AlphaOverXrgbRow(uint32_t* d, const uint32_t* s, int32_t n);
void AlphaOpacityXrgbRow(uint32_t* d, const uint32_t* s, int32_t n, int32_t o);
void TableOpacityXrgbRow(uint32_t* d, const uint32_t* s, int32_t n, int32_t o);
// clamp(mix(d, s, s.a)) on all four bytes: the quadrilateral blit's source
// with alpha over an alpha-less picture.
void MixByAlphaRow(uint32_t* d, const uint32_t* s, int32_t n);
// BlendPixel along a row: the same, at opacity o.
void BlendByAlphaXrgbRow(uint32_t* d, const uint32_t* s, int32_t n, int32_t o);

// The vector bodies, one source per instruction set.
void MixOpacityRowSse2(uint32_t* d, const uint32_t* s, int32_t n, int32_t o);
void MixOpacityRowAvx2(uint32_t* d, const uint32_t* s, int32_t n, int32_t o);
void AlphaOverXrgbRowSse2(uint32_t* d, const uint32_t* s, int32_t n);
void AlphaOverXrgbRowAvx2(uint32_t* d, const uint32_t* s, int32_t n);
void AlphaOpacityXrgbRowSse2(uint32_t* d, const uint32_t* s, int32_t n, int32_t o);
void AlphaOpacityXrgbRowAvx2(uint32_t* d, const uint32_t* s, int32_t n, int32_t o);
// These do whole groups only and return how many pixels they did.
int32_t TableOpacityXrgbRowSse2(uint32_t* d, const uint32_t* s, int32_t n, int32_t o);
int32_t TableOpacityXrgbRowAvx2(uint32_t* d, const uint32_t* s, int32_t n, int32_t o);
int32_t MixByAlphaRowSse2(uint32_t* d, const uint32_t* s, int32_t n);
int32_t MixByAlphaRowAvx2(uint32_t* d, const uint32_t* s, int32_t n);
int32_t BlendByAlphaXrgbRowSse2(uint32_t* d, const uint32_t* s, int32_t n, int32_t o);
int32_t BlendByAlphaXrgbRowAvx2(uint32_t* d, const uint32_t* s, int32_t n, int32_t o);

// The bodies of one level, for the tests.
void MixOpacityRowAt(SimdLevel level, uint32_t* d, const uint32_t* s, int32_t n, int32_t o);
void AlphaOverXrgbRowAt(SimdLevel level, uint32_t* d, const uint32_t* s, int32_t n);
void AlphaOpacityXrgbRowAt(SimdLevel level, uint32_t* d, const uint32_t* s, int32_t n, int32_t o);
void TableOpacityXrgbRowAt(SimdLevel level, uint32_t* d, const uint32_t* s, int32_t n, int32_t o);
void MixByAlphaRowAt(SimdLevel level, uint32_t* d, const uint32_t* s, int32_t n);
void BlendByAlphaXrgbRowAt(SimdLevel level, uint32_t* d, const uint32_t* s, int32_t n, int32_t o);
