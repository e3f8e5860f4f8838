// The AVX2 gather of quadrilateral spans; this source alone is built with
// -mavx2 and runs only when the processor has it.
#include <immintrin.h>

#include <cstdint>

// Declared in quad_gather.h, which is not included here (its inline rule).
// Positions wrap in 32-bit lanes: every one reached lies inside a source of
// at most 4096 pixels a side, below 2^31 in 19-bit fixed point, so the
// wrapped value is the true one.
int32_t GatherQuadSpanAvx2(uint32_t* out, const uint32_t* bits, int32_t stride, int64_t u, int64_t v, int64_t du,
                           int64_t dv, int32_t n) {
    const __m256i lane = _mm256_setr_epi32(0, 1, 2, 3, 4, 5, 6, 7);
    const __m256i du1 = _mm256_set1_epi32(static_cast<int32_t>(static_cast<uint32_t>(du)));
    const __m256i dv1 = _mm256_set1_epi32(static_cast<int32_t>(static_cast<uint32_t>(dv)));
    __m256i us = _mm256_sub_epi32(_mm256_set1_epi32(static_cast<int32_t>(static_cast<uint32_t>(u))),
                                  _mm256_mullo_epi32(lane, du1));
    __m256i vs = _mm256_sub_epi32(_mm256_set1_epi32(static_cast<int32_t>(static_cast<uint32_t>(v))),
                                  _mm256_mullo_epi32(lane, dv1));
    const __m256i du8 = _mm256_slli_epi32(du1, 3), dv8 = _mm256_slli_epi32(dv1, 3);
    const __m256i rows = _mm256_set1_epi32(stride);
    int32_t i = 0;
    for (; i + 8 <= n; i += 8) {
        const __m256i at =
            _mm256_add_epi32(_mm256_mullo_epi32(_mm256_srai_epi32(vs, 19), rows), _mm256_srai_epi32(us, 19));
        _mm256_storeu_si256(reinterpret_cast<__m256i*>(out + i),
                            _mm256_i32gather_epi32(reinterpret_cast<const int*>(bits), at, 4));
        us = _mm256_sub_epi32(us, du8);
        vs = _mm256_sub_epi32(vs, dv8);
    }
    return i;
}
