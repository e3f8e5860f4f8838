// 16-bit-lane operations on SSE2 registers, for the vector bodies. Include
// only from a source built for SSE2 alone.
#pragma once
#include <emmintrin.h>

#include <cstdint>

namespace {
// The operation set a row template such as MapLanes16 takes as its V. Names and meanings match
// VecAvx2, so one template body can serve both widths; an operation added for shared use belongs
// in both. The unnamed namespace gives each source its own copy, so code built with different
// instruction flags is not merged at link time.
struct VecSse2 {
    using Reg = __m128i;
    static constexpr int kPixels = 4;
    static Reg Zero() { return _mm_setzero_si128(); }
    static Reg Set16(int16_t v) { return _mm_set1_epi16(v); }
    // Lanes are listed lowest first: blue, green and red pass, alpha is cleared, for two widened
    // pixels.
    static Reg ColourLaneMask() { return _mm_setr_epi16(-1, -1, -1, 0, -1, -1, -1, 0); }
    // Selector 0xFF picks lane 3 four times, in the low half and then the high half, so each
    // widened pixel has its alpha in all four lanes.
    static Reg BroadcastAlpha(Reg v) { return _mm_shufflehi_epi16(_mm_shufflelo_epi16(v, 0xFF), 0xFF); }
    static Reg Load(const uint32_t* p) { return _mm_loadu_si128(reinterpret_cast<const __m128i*>(p)); }
    static void Store(uint32_t* p, Reg v) { _mm_storeu_si128(reinterpret_cast<__m128i*>(p), v); }
    static Reg UnpackLo(Reg a, Reg b) { return _mm_unpacklo_epi8(a, b); }
    static Reg UnpackHi(Reg a, Reg b) { return _mm_unpackhi_epi8(a, b); }
    // Lanes are taken as signed and clamped to a byte: 300 becomes 255 and -3 becomes 0, but so
    // does any lane from 0x8000 up.
    static Reg PackUs(Reg a, Reg b) { return _mm_packus_epi16(a, b); }
    static Reg Add(Reg a, Reg b) { return _mm_add_epi16(a, b); }
    static Reg Sub(Reg a, Reg b) { return _mm_sub_epi16(a, b); }
    static Reg Mullo(Reg a, Reg b) { return _mm_mullo_epi16(a, b); }
    // The high half of a signed product, so a lane of 0x8000 or more counts as negative.
    static Reg Mulhi(Reg a, Reg b) { return _mm_mulhi_epi16(a, b); }
    static Reg Srli(Reg a, int n) { return _mm_srli_epi16(a, n); }
    static Reg Slli(Reg a, int n) { return _mm_slli_epi16(a, n); }
    static Reg Srai(Reg a, int n) { return _mm_srai_epi16(a, n); }
    static Reg CmpGt(Reg a, Reg b) { return _mm_cmpgt_epi16(a, b); }
    static Reg And(Reg a, Reg b) { return _mm_and_si128(a, b); }
    // It is the first operand that is inverted: ~a & b.
    static Reg AndNot(Reg a, Reg b) { return _mm_andnot_si128(a, b); }
    static Reg Set32(uint32_t v) { return _mm_set1_epi32(static_cast<int32_t>(v)); }
    static Reg Srli32(Reg a, int n) { return _mm_srli_epi32(a, n); }
    static Reg CmpEq32(Reg a, Reg b) { return _mm_cmpeq_epi32(a, b); }
    static int MoveMask(Reg a) { return _mm_movemask_epi8(a); }
    // MoveMask gives one bit per byte, 16 here, so a register of all ones yields 0xFFFF. The 32
    // bits of the AVX2 form read as -1.
    static constexpr int kAllLanes = 0xFFFF;
    static Reg Or(Reg a, Reg b) { return _mm_or_si128(a, b); }
    static Reg Min16(Reg a, Reg b) { return _mm_min_epi16(a, b); }
    static Reg Max16(Reg a, Reg b) { return _mm_max_epi16(a, b); }
    // The pixels row[at[0]], ... row[at[3]]; a near group is read the same way.
    static Reg Gather(const uint32_t* row, const int32_t* at, int32_t = -1) {
        // SSE2 has no gather instruction, so each pixel is loaded by itself and only the indexed
        // ones are read.
        return _mm_setr_epi32(static_cast<int32_t>(row[at[0]]), static_cast<int32_t>(row[at[1]]),
                              static_cast<int32_t>(row[at[2]]), static_cast<int32_t>(row[at[3]]));
    }
    // Per-pixel 16-bit lane groups of pixels i.. in the order UnpackLo (high:
    // UnpackHi) leaves those pixels.
    static Reg PixelLanes(const uint64_t* p, bool high) {
        // One load covers two pixels' groups of four lanes: pixels 0 and 1, or 2 and 3 when high.
        return _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + (high ? 2 : 0)));
    }
};
}  // namespace
