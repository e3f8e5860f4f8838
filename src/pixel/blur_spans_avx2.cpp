// AVX2 bodies of the blur spans: four 16-bit entries or two 32-bit entries
// per register. This source alone is built with -mavx2 and runs only where
// the processor has it.
#include <immintrin.h>

#include "pixel/blur_spans_body.h"

namespace {
// Stateless traits for the shared span templates. The shuffle and pack instructions used here act
// within each 128-bit half, so whatever must cross the middle of the register goes through a
// permute.
struct BlurAvx2 {
    using Reg = __m256i;
    static constexpr int kE16 = 4;
    static constexpr int kE32 = 2;
    static Reg Load(const void* p) { return _mm256_loadu_si256(static_cast<const __m256i*>(p)); }
    static void Store(void* p, Reg v) { _mm256_storeu_si256(static_cast<__m256i*>(p), v); }
    // Only the bit pattern matters: the reciprocal for n = 2 is 32768, negative as int16_t, and
    // MulhiU16 reads it as unsigned again.
    static Reg Set16(int16_t v) { return _mm256_set1_epi16(v); }
    static Reg Set32(uint32_t v) { return _mm256_set1_epi32(static_cast<int32_t>(v)); }
    static Reg Add16(Reg a, Reg b) { return _mm256_add_epi16(a, b); }
    static Reg Sub16(Reg a, Reg b) { return _mm256_sub_epi16(a, b); }
    static Reg Add32(Reg a, Reg b) { return _mm256_add_epi32(a, b); }
    static Reg Sub32(Reg a, Reg b) { return _mm256_sub_epi32(a, b); }
    static Reg Xor(Reg a, Reg b) { return _mm256_xor_si256(a, b); }
    static Reg Srli32(Reg a, int n) { return _mm256_srli_epi32(a, n); }
    static Reg CmpGt32(Reg a, Reg b) { return _mm256_cmpgt_epi32(a, b); }
    static Reg MulhiU16(Reg a, Reg b) { return _mm256_mulhi_epu16(a, b); }
    static Reg MulhiU32(Reg a, Reg b) {
        // The multiply takes only the low half of each 64-bit lane, so the odd lanes are shifted
        // down for a second one. Even high halves are then moved down, while the odd ones already
        // sit in place for the blend.
        const Reg even = _mm256_mul_epu32(a, b),
                  odd = _mm256_mul_epu32(_mm256_srli_epi64(a, 32), _mm256_srli_epi64(b, 32));
        return _mm256_blend_epi32(_mm256_srli_epi64(even, 32), odd, 0xAA);
    }
    static Reg MulloU32(Reg a, Reg b) { return _mm256_mullo_epi32(a, b); }
    static Reg Widen16(const uint32_t* p) {
        return _mm256_cvtepu8_epi16(_mm_loadu_si128(reinterpret_cast<const __m128i*>(p)));
    }
    static Reg Widen32(const uint32_t* p) {
        return _mm256_cvtepu8_epi32(_mm_loadl_epi64(reinterpret_cast<const __m128i*>(p)));
    }
    static Reg Weight16(Reg v) {
        const Reg a = _mm256_shufflehi_epi16(_mm256_shufflelo_epi16(v, 0xFF), 0xFF);
        // a + (a >> 7) maps 255 to 256, so opaque pixels keep their colour: 255 * 256 = 65280
        // still fits 16 bits and shifts back to 255. The blend gives the alpha lane 256, which
        // leaves it unchanged.
        const Reg w = _mm256_blend_epi16(_mm256_add_epi16(a, _mm256_srli_epi16(a, 7)), _mm256_set1_epi16(256), 0x88);
        return _mm256_srli_epi16(_mm256_mullo_epi16(v, w), 8);
    }
    static Reg Weight32(Reg v) {
        const Reg a = _mm256_shuffle_epi32(v, 0xFF);
        const Reg w = _mm256_blend_epi32(_mm256_add_epi32(a, _mm256_srli_epi32(a, 7)), _mm256_set1_epi32(256), 0x88);
        return _mm256_srli_epi32(_mm256_mullo_epi16(v, w), 8);
    }
    static Reg Broadcast16(const BlurLanes16& s) {
        uint64_t bits;
        __builtin_memcpy(&bits, &s, 8);
        return _mm256_set1_epi64x(static_cast<long long>(bits));
    }
    static Reg Broadcast32(const BlurLanes32& s) {
        // An aligned load: the window sum must lie on a 16-byte boundary, as StoreLast32 needs
        // too.
        return _mm256_broadcastsi128_si256(_mm_load_si128(reinterpret_cast<const __m128i*>(&s)));
    }
    // Entry-wise inclusive prefix over [d0, d1, d2, d3].
    static Reg Prefix16(Reg d) {
        const Reg keep1 = _mm256_setr_epi64x(0, -1, -1, -1), keep2 = _mm256_setr_epi64x(0, 0, -1, -1);
        // For entries 1, 2, 3, 4 this step gives 1, 3, 5, 7, and the next adds the first two again
        // two places up: 1, 3, 6, 10. The masks clear the places where the permutes leave repeated
        // entries.
        const Reg p = _mm256_add_epi16(d, _mm256_and_si256(_mm256_permute4x64_epi64(d, 0x90), keep1));
        return _mm256_add_epi16(p, _mm256_and_si256(_mm256_permute4x64_epi64(p, 0x40), keep2));
    }
    // [d0, d1] -> [0, d0].
    static Reg Exclusive32(Reg d) { return _mm256_permute2x128_si256(d, d, 0x08); }
    static Reg Last16(Reg v) { return _mm256_permute4x64_epi64(v, 0xFF); }
    static Reg Last32(Reg v) { return _mm256_permute2x128_si256(v, v, 0x11); }
    static void StoreLast16(BlurLanes16* p, Reg v) {
        _mm_storel_epi64(reinterpret_cast<__m128i*>(p), _mm256_castsi256_si128(v));
    }
    static void StoreLast32(BlurLanes32* p, Reg v) {
        _mm_store_si128(reinterpret_cast<__m128i*>(p), _mm256_castsi256_si128(v));
    }
    static void StorePixels16(uint32_t* out, Reg avg) {
        // Packing works per half and leaves the four pixels in 64-bit parts 0 and 2; the permute
        // brings them together at the bottom.
        const Reg b = _mm256_permute4x64_epi64(_mm256_packus_epi16(avg, avg), 0x08);
        _mm_storeu_si128(reinterpret_cast<__m128i*>(out), _mm256_castsi256_si128(b));
    }
    static void StorePixels32(uint32_t* out, Reg avg) {
        const Reg w = _mm256_packs_epi32(avg, avg);
        const Reg b = _mm256_packus_epi16(w, w);
        out[0] = static_cast<uint32_t>(_mm_cvtsi128_si32(_mm256_castsi256_si128(b)));
        out[1] = static_cast<uint32_t>(_mm_cvtsi128_si32(_mm256_extracti128_si256(b, 1)));
    }
};
}  // namespace

const BlurSpanBodies kBlurSpansAvx2 = kBlurBodies<BlurAvx2>;
