/*
 * Blends one solid colour into a row of pixels in place, weighted by a mask byte per pixel or by
 * one opacity for the row. The plain mask members are instances of MaskRow, which limits the mask
 * byte, applies the opacity and hands the result to Cover, where DstAlpha picks the arithmetic at
 * compile time. The MMX forms reuse the same helpers but differ in rounding, alpha or skipped
 * pixels. The table and composite forms need BuildPixelTables to have run.
 */
#include "pixel/mask_colour_spans.h"

#include <algorithm>

#include "pixel/kernel_tables.h"
#include "pixel/packed_pixel.h"

using namespace px;

namespace {

// The result alpha: 0, the old one, a table lookup or a saturating union. Table and AddOver also
// change how the colour is weighted.
enum class DstAlpha { Cleared, Kept, Table, AddOver };

// x + floor((y - x) * w / 2^shift), the shift of a negative value flooring.
uint32_t MixShift(uint32_t x, uint32_t y, uint32_t w, int shift) {
    // The signed difference floors downward: 200 toward 100 with w = 1 at shift 8 gives 199, while
    // 100 toward 200 stays 100. Only w = 2^shift is sure to land on y; 0 toward 255 with w = 255
    // at shift 8 gives 254.
    return static_cast<uint32_t>(static_cast<int32_t>(x) +
                                 ((static_cast<int32_t>(y) - static_cast<int32_t>(x)) * static_cast<int32_t>(w) >> shift));
}

// Colour min(255, c * m / 2^shift + d * (255 - big_m) / 256), alpha the
// union of da and big_m.
uint32_t AddOverPixel(uint32_t d, uint32_t c, uint32_t m, uint32_t big_m, int shift) {
    const uint32_t da = Alpha(d);
    // Zero coverage still lowers a nonzero channel by one, 200 * 255 / 256 giving 199, so empty
    // pixels cannot be skipped without changing the output. The alpha needs its clamp: 255 with
    // 255 makes 510 - 254 = 256.
    return Colours([&](int i) { return Sat(((Byte(c, i) * m) >> shift) + Mul(Byte(d, i), 255 - big_m)); },
                   Sat(da + big_m - Mul(da, big_m)));
}

// The SIMD add-over: min(255, x - x * w / 2^shift + c * w / 2^shift) per
// colour channel, alpha min(255, da - da * w / 2^shift + alpha_add).
uint32_t AddOverSubtracting(uint32_t d, uint32_t c, uint32_t w, int shift, uint32_t alpha_add) {
    // w must not pass 2^shift, or this unsigned subtraction wraps. The callers stay at or below 64
    // for shift 6 and 256 for shift 8.
    auto keep = [&](uint32_t x) { return x - ((x * w) >> shift); };
    return Colours([&](int i) { return Sat(keep(Byte(d, i)) + ((Byte(c, i) * w) >> shift)); },
                   Sat(keep(Alpha(d)) + alpha_add));
}

// One pixel under coverage m (0..255, or 0..64 for the 65-level mask).
template <bool k65, DstAlpha kAlpha>
uint32_t Cover(uint32_t d, uint32_t c, uint32_t m) {
    constexpr int shift = k65 ? 6 : 8;
    const uint32_t da = Alpha(d);
    if constexpr (kAlpha == DstAlpha::Cleared || kAlpha == DstAlpha::Kept) {
        return Colours([&](int i) { return MixShift(Byte(d, i), Byte(c, i), m, shift); },
                       kAlpha == DstAlpha::Kept ? da : 0);
    } else if constexpr (kAlpha == DstAlpha::Table) {
        const uint32_t w = k65 ? SourceWeightTable65[m][da] : SourceWeightTable[m][da];
        const uint32_t a = k65 ? OutAlphaTable65[m][da] : OutAlphaTable[m][da];
        return Colours([&](int i) { return Lerp(Byte(d, i), Byte(c, i), w); }, a);
    } else {
        // 4 * 64 is 256, which would make 255 - big_m wrap; the correction turns it into 255 and
        // leaves smaller m alone, 63 giving 252.
        return AddOverPixel(d, c, m, k65 ? 4 * m - ((4 * m) >> 8) : m, shift);
    }
}

template <bool k65>
uint32_t Coverage(uint8_t m) {
    // The cap keeps m inside the 65 rows of the 65-level tables.
    return k65 ? std::min<uint32_t>(m, 64) : m;
}

template <bool k65, bool kOpacity, DstAlpha kAlpha>
void MaskRow(uint32_t* dst, const uint8_t* mask, int32_t count, uint32_t colour, int32_t opacity) {
    const uint32_t op = static_cast<uint32_t>(opacity) & 0xFF;
    for (int32_t i = 0; i < count; ++i) {
        uint32_t m = Coverage<k65>(mask[i]);
        // The product floors, so opacity 255 still turns mask 64 into 63 and mask 255 into 254.
        if constexpr (kOpacity) m = Mul(op, m);
        dst[i] = Cover<k65, kAlpha>(dst[i], colour, m);
    }
}

// A pair whose two mask bytes are 0 stays as it is; every other pixel goes
// through f(d, m).
template <class F>
void SkipEmptyPairs(uint32_t* dst, const uint8_t* mask, int32_t count, F f) {
    auto one = [&](int32_t i) { dst[i] = f(dst[i], Coverage<true>(mask[i])); };
    PairsFromStart(
        count,
        [&](int32_t i) {
            // A zero byte beside a nonzero one still goes through f, so where f changes a pixel at
            // m = 0 the outcome depends on its partner.
            if (mask[i] == 0 && mask[i + 1] == 0) return;
            one(i), one(i + 1);
        },
        one);
}

}  // namespace

// clang-format off
void MaskColourSpan1(uint32_t* d, const uint8_t* m, int32_t n, uint32_t c) { MaskRow<false, false, DstAlpha::Cleared>(d, m, n, c, 0); }
void MaskColourSpan2(uint32_t* d, const uint8_t* m, int32_t n, uint32_t c, int32_t op) { MaskRow<false, true, DstAlpha::Cleared>(d, m, n, c, op); }
void MaskColourSpan3(uint32_t* d, const uint8_t* m, int32_t n, uint32_t c) { MaskRow<true, false, DstAlpha::Cleared>(d, m, n, c, 0); }
void MaskColourSpan4(uint32_t* d, const uint8_t* m, int32_t n, uint32_t c, int32_t op) { MaskRow<true, true, DstAlpha::Cleared>(d, m, n, c, op); }
void MaskColourSpan5(uint32_t* d, const uint8_t* m, int32_t n, uint32_t c) { MaskRow<false, false, DstAlpha::Kept>(d, m, n, c, 0); }
void MaskColourSpan6(uint32_t* d, const uint8_t* m, int32_t n, uint32_t c, int32_t op) { MaskRow<false, true, DstAlpha::Kept>(d, m, n, c, op); }
void MaskColourSpan7(uint32_t* d, const uint8_t* m, int32_t n, uint32_t c) { MaskRow<true, false, DstAlpha::Kept>(d, m, n, c, 0); }
void MaskColourSpan8(uint32_t* d, const uint8_t* m, int32_t n, uint32_t c, int32_t op) { MaskRow<true, true, DstAlpha::Kept>(d, m, n, c, op); }
void MaskColourSpan9(uint32_t* d, const uint8_t* m, int32_t n, uint32_t c) { MaskRow<false, false, DstAlpha::Table>(d, m, n, c, 0); }
void MaskColourSpan10(uint32_t* d, const uint8_t* m, int32_t n, uint32_t c) { MaskRow<true, false, DstAlpha::Table>(d, m, n, c, 0); }
void MaskColourSpan11(uint32_t* d, const uint8_t* m, int32_t n, uint32_t c) { MaskRow<false, false, DstAlpha::AddOver>(d, m, n, c, 0); }
void MaskColourSpan12(uint32_t* d, const uint8_t* m, int32_t n, uint32_t c) { MaskRow<true, false, DstAlpha::AddOver>(d, m, n, c, 0); }
// Members 13 to 16 are the opacity forms of 9 to 12, in the same order.
void MaskColourSpan13(uint32_t* d, const uint8_t* m, int32_t n, uint32_t c, int32_t op) { MaskRow<false, true, DstAlpha::Table>(d, m, n, c, op); }
void MaskColourSpan14(uint32_t* d, const uint8_t* m, int32_t n, uint32_t c, int32_t op) { MaskRow<true, true, DstAlpha::Table>(d, m, n, c, op); }
void MaskColourSpan15(uint32_t* d, const uint8_t* m, int32_t n, uint32_t c, int32_t op) { MaskRow<false, true, DstAlpha::AddOver>(d, m, n, c, op); }
void MaskColourSpan16(uint32_t* d, const uint8_t* m, int32_t n, uint32_t c, int32_t op) { MaskRow<true, true, DstAlpha::AddOver>(d, m, n, c, op); }
// clang-format on

void MaskColourSpan3Mmx(uint32_t* dst, const uint8_t* mask, int32_t count, uint32_t colour) {
    SkipEmptyPairs(dst, mask, count, [&](uint32_t d, uint32_t m) {
        // m is at most 64, so the mixed alpha fits its byte: 0 toward 255 at m = 32 gives 127.
        return (Cover<true, DstAlpha::Cleared>(d, colour, m) & 0x00FFFFFFu) |
               (MixShift(Alpha(d), Alpha(colour), m, 6) << 24);
    });
}
// The pair skip shows in pixels of alpha 0: their table weight is 255 even at m = 0, so a
// zero-mask pixel beside a covered one takes nearly the whole colour, still at alpha 0, while one
// in an empty pair keeps its own.
void MaskColourSpan10Mmx(uint32_t* dst, const uint8_t* mask, int32_t count, uint32_t colour) {
    SkipEmptyPairs(dst, mask, count, [&](uint32_t d, uint32_t m) { return Cover<true, DstAlpha::Table>(d, colour, m); });
}
// No pair skip is needed: m = 0 subtracts and adds nothing. m = 64 replaces the colour outright,
// and its alpha term of 256 clamps to 255.
void MaskColourSpan12Mmx(uint32_t* dst, const uint8_t* mask, int32_t count, uint32_t colour) {
    for (int32_t i = 0; i < count; ++i) {
        const uint32_t m = Coverage<true>(mask[i]);
        dst[i] = AddOverSubtracting(dst[i], colour, m, 6, 4 * m);
    }
}

// One floor covers the whole sum, unlike the kept-alpha mask members: 200 toward 100 at op = 128
// gives 149 here and 150 there, and op = 0 still turns 200 into 199.
void SolidBlendSpanKeepAlpha(uint32_t* dst, int32_t count, uint32_t colour, int32_t opacity) {
    const uint32_t op = static_cast<uint32_t>(opacity) & 0xFF;
    EachPixel(dst, count, [&](uint32_t d, int32_t) {
        return Colours([&](int i) { return (Byte(d, i) * (255 - op) + Byte(colour, i) * op) >> 8; }, Alpha(d));
    });
}

template <bool kTableAlpha>
void Composite(uint32_t* dst, int32_t count, uint32_t colour, int32_t opacity) {
    const uint32_t op = static_cast<uint32_t>(opacity) & 0xFF;
    EachPixel(dst, count, [&](uint32_t d, int32_t) {
        const uint32_t da = Alpha(d), w = SourceWeightTable[op][da];
        // The computed alpha divides by 256 and the table by 255: op = 0 over da = 100 gives 101
        // computed but 100 looked up.
        const uint32_t a = kTableAlpha ? uint32_t{OutAlphaTable[op][da]} : 255 - Mul(255 - da, 255 - op);
        return Colours([&](int i) { return Lerp(Byte(d, i), Byte(colour, i), w); }, a);
    });
}
void SolidBlendSpanComposite(uint32_t* dst, int32_t count, uint32_t colour, int32_t opacity) {
    Composite<false>(dst, count, colour, opacity);
}
void SolidBlendSpanCompositeMmx(uint32_t* dst, int32_t count, uint32_t colour, int32_t opacity) {
    Composite<true>(dst, count, colour, opacity);
}

void SolidBlendSpanAddOver(uint32_t* dst, int32_t count, uint32_t colour, int32_t opacity) {
    const uint32_t op = static_cast<uint32_t>(opacity) & 0xFF;
    EachPixel(dst, count, [&](uint32_t d, int32_t) { return AddOverPixel(d, colour, op, op, 8); });
}
// The raised weight reaches 256 at full opacity; the alpha adds it whole,
// so a full add-over gives an opaque pixel.
void SolidBlendSpanAddOverMmx(uint32_t* dst, int32_t count, uint32_t colour, int32_t opacity) {
    // The shift adds 1 from 128 up: 127 stays 127, 128 becomes 129 and 255 becomes 256.
    const uint32_t op = static_cast<uint32_t>(opacity) & 0xFF, w = op + (op >> 7);
    EachPixel(dst, count, [&](uint32_t d, int32_t) { return AddOverSubtracting(d, colour, w, 8, w); });
}
