// AVX2 body of the shading-off blur's column sums: four per register.
#include <immintrin.h>

#include "pixel/shade_rows.h"

namespace {

void Column(uint64_t* sums, const uint32_t* entering, const uint32_t* leaving, int32_t count) {
    int32_t i = 0;
    for (; i + 8 <= count; i += 8) {
        for (int half = 0; half < 2; ++half) {
            const int32_t at = i + half * 4;
            const __m256i e = _mm256_cvtepu8_epi16(_mm_loadu_si128(reinterpret_cast<const __m128i*>(entering + at)));
            const __m256i l = _mm256_cvtepu8_epi16(_mm_loadu_si128(reinterpret_cast<const __m128i*>(leaving + at)));
            auto* s = reinterpret_cast<__m256i*>(sums + at);
            _mm256_storeu_si256(s, _mm256_sub_epi16(_mm256_add_epi16(_mm256_loadu_si256(s), e), l));
        }
    }
    // The rest two by two, then one.
    if (i < count) kShadeColumnRowSse2(sums + i, entering + i, leaving + i, count - i);
}

}  // namespace

const ShadeColumnRowFn kShadeColumnRowAvx2 = Column;
