// SSE2 bodies of the shading-off blur's rows: two column sums per register.
#include <emmintrin.h>

#include "pixel/shade_rows.h"

namespace {

void Column(uint64_t* sums, const uint32_t* entering, const uint32_t* leaving, int32_t count) {
    const __m128i z = _mm_setzero_si128();
    int32_t i = 0;
    // A sum takes 64 bits and a pixel 32, so four pixels need two registers of sums: the low
    // unpack widens pixels 0 and 1 for s, the high one pixels 2 and 3 for s + 1.
    for (; i + 4 <= count; i += 4) {
        const __m128i e = _mm_loadu_si128(reinterpret_cast<const __m128i*>(entering + i));
        const __m128i l = _mm_loadu_si128(reinterpret_cast<const __m128i*>(leaving + i));
        auto* s = reinterpret_cast<__m128i*>(sums + i);
        const __m128i lo = _mm_loadu_si128(s), hi = _mm_loadu_si128(s + 1);
        _mm_storeu_si128(s, _mm_sub_epi16(_mm_add_epi16(lo, _mm_unpacklo_epi8(e, z)), _mm_unpacklo_epi8(l, z)));
        _mm_storeu_si128(s + 1, _mm_sub_epi16(_mm_add_epi16(hi, _mm_unpackhi_epi8(e, z)), _mm_unpackhi_epi8(l, z)));
    }
    for (; i < count; ++i) {
        const __m128i e = _mm_unpacklo_epi8(_mm_cvtsi32_si128(static_cast<int>(entering[i])), z);
        const __m128i l = _mm_unpacklo_epi8(_mm_cvtsi32_si128(static_cast<int>(leaving[i])), z);
        auto* s = reinterpret_cast<__m128i*>(sums + i);
        // The low-half store writes 8 bytes, so the sum after this one keeps its value and the
        // last pixel touches nothing past sums[count - 1].
        _mm_storel_epi64(s, _mm_sub_epi16(_mm_add_epi16(_mm_loadl_epi64(s), e), l));
    }
}

inline __m128i Sum(const uint64_t* p) { return _mm_loadl_epi64(reinterpret_cast<const __m128i*>(p)); }

inline __m128i Slide(__m128i sum, const uint64_t* entering, const uint64_t* leaving) {
    return _mm_sub_epi16(_mm_add_epi16(sum, Sum(entering)), Sum(leaving));
}

// Reads sums[0] to sums[count + 9], so the caller must supply ten more sums than pixels.
void Window(uint32_t* out, const uint64_t* sums, int32_t count) {
    if (count <= 0) return;
    const __m128i k = _mm_set1_epi16(541);
    const __m128i colour = _mm_set1_epi32(0x00FFFFFF);
    // sum is the window of pixel x: sums[x] to sums[x + 10].
    __m128i sum = _mm_setzero_si128();
    for (int32_t c = 0; c < 11; ++c) sum = _mm_add_epi16(sum, Sum(sums + c));
    int32_t x = 0;
    // Two windows side by side, averaged and packed together.
    while (x + 2 <= count) {
        // next is the window of x + 1: it gains sums[x + 11] and drops sums[x].
        const __m128i next = Slide(sum, sums + x + 11, sums + x);
        // 541 / 65536 is just under 1 / 121, and the high half of the product is the average
        // rounded down. A window of all 255 sums to 30855 a lane and gives 254. The multiply is
        // unsigned because 16-bit lanes are being scaled as plain counts.
        const __m128i avg = _mm_mulhi_epu16(_mm_unpacklo_epi64(sum, next), k);
        _mm_storel_epi64(reinterpret_cast<__m128i*>(out + x), _mm_and_si128(_mm_packus_epi16(avg, avg), colour));
        x += 2;
        // Skipped after the last pair, where sums[x + 10] would be one sum past the last window.
        if (x < count) sum = Slide(next, sums + x + 10, sums + x - 1);
    }
    if (x < count) {
        const __m128i avg = _mm_mulhi_epu16(sum, k);
        out[x] = static_cast<uint32_t>(_mm_cvtsi128_si32(_mm_packus_epi16(avg, avg))) & 0x00FFFFFF;
    }
}

}  // namespace

const ShadeColumnRowFn kShadeColumnRowSse2 = Column;
const ShadeWindowRowFn kShadeWindowRowSse2 = Window;
