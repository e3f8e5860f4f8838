// Runs of pixels through the per-pixel rules, four pixels per step where
// the processor has SSE2 (every x86-64 does); the same bytes either way.
#pragma once
#include <cstdint>

#include "display/pixel_ops.h"

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace pixel {

// Each byte k of a pixel becomes add[k] + floor(byte * mul[k] / 255);
// mul[k] <= 255.
inline void MulAddRun(uint32_t* d, int64_t n, const uint8_t add[4], const uint16_t mul[4]) {
    int64_t i = 0;
    uint8_t* b = reinterpret_cast<uint8_t*>(d);
#if defined(__SSE2__)
    const __m128i zero = _mm_setzero_si128();
    const __m128i one = _mm_set1_epi16(1);
    const __m128i m = _mm_setr_epi16(mul[0], mul[1], mul[2], mul[3], mul[0], mul[1], mul[2], mul[3]);
    const __m128i a = _mm_setr_epi16(add[0], add[1], add[2], add[3], add[0], add[1], add[2], add[3]);
    auto half = [&](__m128i v) {
        const __m128i x = _mm_mullo_epi16(v, m);  // at most 65025
        // floor(x / 255) = (x + 1 + (x >> 8)) >> 8 for x below 65535.
        const __m128i q = _mm_srli_epi16(_mm_add_epi16(_mm_add_epi16(x, one), _mm_srli_epi16(x, 8)), 8);
        return _mm_add_epi16(q, a);
    };
    for (; i + 4 <= n; i += 4) {
        const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(b + 4 * i));
        const __m128i r = _mm_packus_epi16(half(_mm_unpacklo_epi8(v, zero)), half(_mm_unpackhi_epi8(v, zero)));
        _mm_storeu_si128(reinterpret_cast<__m128i*>(b + 4 * i), r);
    }
#endif
    for (; i < n; ++i)
        for (int k = 0; k < 4; ++k) {
            const uint32_t x = b[4 * i + k] * uint32_t{mul[k]};
            b[4 * i + k] = static_cast<uint8_t>(add[k] + ((x + 1 + (x >> 8)) >> 8));
        }
}

// Each byte saturates at 255 after adding the colour's byte.
inline void AddSaturateRun(uint32_t* d, int64_t n, uint32_t colour) {
    int64_t i = 0;
#if defined(__SSE2__)
    const __m128i c = _mm_set1_epi32(static_cast<int32_t>(colour));
    for (; i + 4 <= n; i += 4) {
        __m128i* p = reinterpret_cast<__m128i*>(d + i);
        _mm_storeu_si128(p, _mm_adds_epu8(_mm_loadu_si128(p), c));
    }
#endif
    for (; i < n; ++i) {
        uint32_t out = 0;
        for (int k = 0; k < 4; ++k) {
            const uint32_t v = ((d[i] >> (8 * k)) & 0xFF) + ((colour >> (8 * k)) & 0xFF);
            out |= (v > 255 ? 255u : v) << (8 * k);
        }
        d[i] = out;
    }
}

// Writes one value into n pixels: aligned 64-byte steps after a short head.
inline void SolidRun(uint32_t* d, int64_t n, uint32_t value) {
    int64_t i = 0;
#if defined(__SSE2__)
    for (; i < n && (reinterpret_cast<uintptr_t>(d + i) & 15) != 0; ++i) d[i] = value;
    const __m128i v = _mm_set1_epi32(static_cast<int32_t>(value));
    for (; i + 16 <= n; i += 16) {
        __m128i* p = reinterpret_cast<__m128i*>(d + i);
        _mm_store_si128(p, v);
        _mm_store_si128(p + 1, v);
        _mm_store_si128(p + 2, v);
        _mm_store_si128(p + 3, v);
    }
#endif
    for (; i < n; ++i) d[i] = value;
}

}  // namespace pixel
