// SSE2 bodies of the blur spans: two 16-bit entries or one 32-bit entry
// per register.
#include <emmintrin.h>

#include "pixel/blur_spans_body.h"

namespace {
// Stateless traits that use SSE2 alone: blends, 32-bit low multiplies and byte widening are put
// together from masks, 64-bit products and unpacks with zero.
struct BlurSse2 {
    using Reg = __m128i;
    static constexpr int kE16 = 2;
    // With one entry per register the prefix helpers fall away: nothing precedes the entry, and it
    // is its own last.
    static constexpr int kE32 = 1;
    static Reg Load(const void* p) { return _mm_loadu_si128(static_cast<const __m128i*>(p)); }
    static void Store(void* p, Reg v) { _mm_storeu_si128(static_cast<__m128i*>(p), v); }
    static Reg Set16(int16_t v) { return _mm_set1_epi16(v); }
    static Reg Set32(uint32_t v) { return _mm_set1_epi32(static_cast<int32_t>(v)); }
    static Reg Add16(Reg a, Reg b) { return _mm_add_epi16(a, b); }
    static Reg Sub16(Reg a, Reg b) { return _mm_sub_epi16(a, b); }
    static Reg Add32(Reg a, Reg b) { return _mm_add_epi32(a, b); }
    static Reg Sub32(Reg a, Reg b) { return _mm_sub_epi32(a, b); }
    static Reg Xor(Reg a, Reg b) { return _mm_xor_si128(a, b); }
    static Reg Srli32(Reg a, int n) { return _mm_srli_epi32(a, n); }
    static Reg CmpGt32(Reg a, Reg b) { return _mm_cmpgt_epi32(a, b); }
    static Reg MulhiU16(Reg a, Reg b) { return _mm_mulhi_epu16(a, b); }
    static Reg MulhiU32(Reg a, Reg b) {
        const Reg even = _mm_mul_epu32(a, b), odd = _mm_mul_epu32(_mm_srli_epi64(a, 32), _mm_srli_epi64(b, 32));
        // Each product is 64 bits wide. The even ones have their high half shifted down; the odd
        // ones have it in the right lane already and only lose their low half to the mask.
        return _mm_or_si128(_mm_srli_epi64(even, 32), _mm_and_si128(odd, _mm_set_epi32(-1, 0, -1, 0)));
    }
    static Reg MulloU32(Reg a, Reg b) {
        const Reg even = _mm_mul_epu32(a, b), odd = _mm_mul_epu32(_mm_srli_epi64(a, 32), _mm_srli_epi64(b, 32));
        return _mm_or_si128(_mm_and_si128(even, _mm_set_epi32(0, -1, 0, -1)), _mm_slli_epi64(odd, 32));
    }
    // Pixels widened to lanes.
    static Reg Widen16(const uint32_t* p) {
        return _mm_unpacklo_epi8(_mm_loadl_epi64(reinterpret_cast<const __m128i*>(p)), _mm_setzero_si128());
    }
    static Reg Widen32(const uint32_t* p) {
        const Reg z = _mm_setzero_si128();
        // Reads four bytes only, so the last pixel of a row can be loaded without touching what
        // follows it.
        return _mm_unpacklo_epi16(_mm_unpacklo_epi8(_mm_cvtsi32_si128(static_cast<int>(*p)), z), z);
    }
    // Colour lanes times a + (a >> 7), alpha lane times 256, then >> 8.
    static Reg Weight16(Reg v) {
        const Reg a = _mm_shufflehi_epi16(_mm_shufflelo_epi16(v, 0xFF), 0xFF);
        Reg w = _mm_add_epi16(a, _mm_srli_epi16(a, 7));
        // Clears the alpha lane's weight and puts 256 there. With alpha 128 a colour of 255
        // becomes 255 * 129 >> 8 = 128, while alpha itself stays 128.
        w = _mm_or_si128(_mm_and_si128(w, _mm_setr_epi16(-1, -1, -1, 0, -1, -1, -1, 0)),
                         _mm_setr_epi16(0, 0, 0, 256, 0, 0, 0, 256));
        return _mm_srli_epi16(_mm_mullo_epi16(v, w), 8);
    }
    // Lane values and products stay below 2^16, so a 16-bit multiply does.
    static Reg Weight32(Reg v) {
        const Reg a = _mm_shuffle_epi32(v, 0xFF);
        Reg w = _mm_add_epi32(a, _mm_srli_epi32(a, 7));
        w = _mm_or_si128(_mm_and_si128(w, _mm_setr_epi32(-1, -1, -1, 0)), _mm_setr_epi32(0, 0, 0, 256));
        return _mm_srli_epi32(_mm_mullo_epi16(v, w), 8);
    }
    static Reg Broadcast16(const BlurLanes16& s) {
        const Reg v = _mm_loadl_epi64(reinterpret_cast<const __m128i*>(&s));
        // Both entries start from the same window sum; each pixel's offset from it comes from
        // Prefix16.
        return _mm_unpacklo_epi64(v, v);
    }
    static Reg Broadcast32(const BlurLanes32& s) { return Load(&s); }
    // [d0, d1] -> [d0, d0 + d1].
    static Reg Prefix16(Reg d) { return _mm_add_epi16(d, _mm_slli_si128(d, 8)); }
    // The single pixel is averaged from the window sum as it stands; its delta is added only
    // afterwards, for the next pixel.
    static Reg Exclusive32(Reg) { return _mm_setzero_si128(); }
    static Reg Last16(Reg v) { return _mm_unpackhi_epi64(v, v); }
    static Reg Last32(Reg v) { return v; }
    static void StoreLast16(BlurLanes16* p, Reg v) { _mm_storel_epi64(reinterpret_cast<__m128i*>(p), v); }
    static void StoreLast32(BlurLanes32* p, Reg v) { Store(p, v); }
    static void StorePixels16(uint32_t* out, Reg avg) {
        _mm_storel_epi64(reinterpret_cast<__m128i*>(out), _mm_packus_epi16(avg, avg));
    }
    static void StorePixels32(uint32_t* out, Reg avg) {
        // The first pack saturates as signed 16-bit and the second as unsigned 8-bit; averages of
        // bytes stay at or below 255, so neither changes a value.
        const Reg w = _mm_packs_epi32(avg, avg);
        *out = static_cast<uint32_t>(_mm_cvtsi128_si32(_mm_packus_epi16(w, w)));
    }
};
}  // namespace

const BlurSpanBodies kBlurSpansSse2 = kBlurBodies<BlurSse2>;
