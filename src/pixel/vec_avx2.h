// 16-bit-lane operations on AVX2 registers, for the vector bodies. Include
// only from a source built with -mavx2 that the run-time choice guards.
#pragma once
#include <immintrin.h>

#include <cstdint>

namespace {
struct VecAvx2 {
    using Reg = __m256i;
    static constexpr int kPixels = 8;
    static Reg Zero() { return _mm256_setzero_si256(); }
    static Reg Set16(int16_t v) { return _mm256_set1_epi16(v); }
    static Reg ColourLaneMask() {
        return _mm256_setr_epi16(-1, -1, -1, 0, -1, -1, -1, 0, -1, -1, -1, 0, -1, -1, -1, 0);
    }
    static Reg BroadcastAlpha(Reg v) { return _mm256_shufflehi_epi16(_mm256_shufflelo_epi16(v, 0xFF), 0xFF); }
    static Reg Load(const uint32_t* p) { return _mm256_loadu_si256(reinterpret_cast<const __m256i*>(p)); }
    static void Store(uint32_t* p, Reg v) { _mm256_storeu_si256(reinterpret_cast<__m256i*>(p), v); }
    // Unpack and pack work within each 128-bit half, so a round trip keeps
    // the pixel order.
    static Reg UnpackLo(Reg a, Reg b) { return _mm256_unpacklo_epi8(a, b); }
    static Reg UnpackHi(Reg a, Reg b) { return _mm256_unpackhi_epi8(a, b); }
    static Reg PackUs(Reg a, Reg b) { return _mm256_packus_epi16(a, b); }
    static Reg Add(Reg a, Reg b) { return _mm256_add_epi16(a, b); }
    static Reg Sub(Reg a, Reg b) { return _mm256_sub_epi16(a, b); }
    static Reg Mullo(Reg a, Reg b) { return _mm256_mullo_epi16(a, b); }
    static Reg Mulhi(Reg a, Reg b) { return _mm256_mulhi_epi16(a, b); }
    static Reg Srli(Reg a, int n) { return _mm256_srli_epi16(a, n); }
    static Reg Slli(Reg a, int n) { return _mm256_slli_epi16(a, n); }
    static Reg Srai(Reg a, int n) { return _mm256_srai_epi16(a, n); }
    static Reg CmpGt(Reg a, Reg b) { return _mm256_cmpgt_epi16(a, b); }
    static Reg And(Reg a, Reg b) { return _mm256_and_si256(a, b); }
    static Reg AndNot(Reg a, Reg b) { return _mm256_andnot_si256(a, b); }
    static Reg Set32(uint32_t v) { return _mm256_set1_epi32(static_cast<int32_t>(v)); }
    static Reg Srli32(Reg a, int n) { return _mm256_srli_epi32(a, n); }
    static Reg CmpEq32(Reg a, Reg b) { return _mm256_cmpeq_epi32(a, b); }
    static int MoveMask(Reg a) { return _mm256_movemask_epi8(a); }
    static constexpr int kAllLanes = -1;
    static Reg Or(Reg a, Reg b) { return _mm256_or_si256(a, b); }
    static Reg Min16(Reg a, Reg b) { return _mm256_min_epi16(a, b); }
    static Reg Max16(Reg a, Reg b) { return _mm256_max_epi16(a, b); }
    // The pixels row[at[0]], ... row[at[7]]. With near >= 0 every at[k] lies
    // in near .. near + 7: one load of those eight and a permute.
    static Reg Gather(const uint32_t* row, const int32_t* at, int32_t near = -1) {
        const Reg index = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(at));
        if (near < 0) return _mm256_i32gather_epi32(reinterpret_cast<const int*>(row), index, 4);
        return _mm256_permutevar8x32_epi32(Load(row + near), _mm256_sub_epi32(index, _mm256_set1_epi32(near)));
    }
    // Per-pixel 16-bit lane groups of pixels i.. in the order UnpackLo (high:
    // UnpackHi) leaves those pixels: 0, 1, 4, 5 (2, 3, 6, 7).
    static Reg PixelLanes(const uint64_t* p, bool high) {
        const uint64_t* q = p + (high ? 2 : 0);
        return _mm256_inserti128_si256(
            _mm256_castsi128_si256(_mm_loadu_si128(reinterpret_cast<const __m128i*>(q))),
            _mm_loadu_si128(reinterpret_cast<const __m128i*>(q + 4)), 1);
    }
};
}  // namespace
