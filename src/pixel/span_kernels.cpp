/*
 * Rewrites rows of 32-bit pixels in place, mostly by handing EachPixel a small function that turns
 * the old pixel into the new one, with alpha in the top byte. Masks are read one byte per pixel,
 * in step with the row. The ramp builders instead fill 256-entry tables from a position p and a
 * width w. Nothing is kept between calls.
 */
#include "pixel/span_kernels.h"

#include "pixel/kernel_tables.h"
#include "pixel/packed_pixel.h"

using namespace px;

namespace {

inline uint32_t WithAlpha(uint32_t d, uint32_t a) { return (d & 0x00FFFFFFu) | (a << 24); }

}  // namespace

void FillSpan(uint32_t* dst, int32_t count, uint32_t value) {
    for (int32_t i = 0; i < count; ++i) dst[i] = value;
}
void FillSpanSse(uint32_t* dst, int32_t count, uint32_t value) { FillSpan(dst, count, value); }
void FillSpanStream(uint32_t* dst, int32_t count, uint32_t value) { FillSpan(dst, count, value); }

void SetColourSpan(uint32_t* dst, int32_t count, uint32_t colour) {
    EachPixel(dst, count, [&](uint32_t d, int32_t) { return (d & 0xFF000000u) | (colour & 0x00FFFFFFu); });
}
void SetAlphaSpan(uint32_t* dst, int32_t count, uint32_t alpha) {
    EachPixel(dst, count, [&](uint32_t d, int32_t) { return WithAlpha(d, alpha & 0xFF); });
}
void FlattenOnColourSpan(uint32_t* dst, uint32_t background, int32_t count) {
    EachPixel(dst, count, [&](uint32_t d, int32_t) {
        // The pixel's own alpha weights it against the background, and the result is given alpha
        // 255.
        return Colours([&](int i) { return Lerp(Byte(background, i), Byte(d, i), Alpha(d)); }, 255);
    });
}
void UnpremultiplySpan(uint32_t* dst, int32_t count) {
    EachPixel(dst, count, [](uint32_t d, int32_t) {
        return Colours([&](int i) { return uint32_t{UnpremultiplyTable[Alpha(d)][Byte(d, i)]}; }, Alpha(d));
    });
}
void PremultiplySpan(uint32_t* dst, int32_t count) {
    EachPixel(dst, count, [](uint32_t d, int32_t) { return Colours([&](int i) { return Mul(Byte(d, i), Alpha(d)); }, Alpha(d)); });
}
void ColourKeySpan(uint32_t* dst, int32_t count, uint32_t key) {
    // The pixel's alpha is masked off but the key's top byte is not: a key of 0xFF102030 matches
    // no pixel and the whole row gets alpha 255.
    EachPixel(dst, count, [&](uint32_t d, int32_t) { return WithAlpha(d, (d & 0x00FFFFFFu) == key ? 0 : 255); });
}
void ColourKeySpanCmov(uint32_t* dst, int32_t count, uint32_t key) { ColourKeySpan(dst, count, key & 0x00FFFFFFu); }

void CopyMaskToAlphaSpan(uint32_t* dst, const uint8_t* mask, int32_t count) {
    EachPixel(dst, count, [&](uint32_t d, int32_t i) { return WithAlpha(d, mask[i]); });
}
void MaskAlphaSpan8(uint32_t* dst, const uint8_t* mask, int32_t count) {
    EachPixel(dst, count, [&](uint32_t d, int32_t i) { return WithAlpha(d, Mul(Alpha(d), 255 - mask[i])); });
}
void MaskAlphaSpan8Opacity(uint32_t* dst, const uint8_t* mask, int32_t count, int32_t opacity) {
    // Raising 128..255 by one makes full opacity 256. A mask byte of 255 then leaves 65535 - 65280
    // = 255 as the factor, and 255 * 255 >> 16 is 0; with 255 unraised, an alpha of 255 would end
    // at 1.
    const uint32_t o = static_cast<uint32_t>(opacity) + (opacity >= 128 ? 1 : 0);
    EachPixel(dst, count, [&](uint32_t d, int32_t i) { return WithAlpha(d, (Alpha(d) * (65535 - o * mask[i])) >> 16); });
}
void MaskAlphaSpan65(uint32_t* dst, const uint8_t* mask, int32_t count) {
    // Mask values must stay within 0..64, or the factor goes negative and wraps. 64 clears the
    // alpha, 0 keeps it, and 32 takes 255 to 127.
    EachPixel(dst, count, [&](uint32_t d, int32_t i) { return WithAlpha(d, (Alpha(d) * (64 - mask[i])) >> 6); });
}
void MaskAlphaSpan65Opacity(uint32_t* dst, const uint8_t* mask, int32_t count, int32_t opacity) {
    const uint32_t o = static_cast<uint32_t>(opacity) + (opacity >= 128 ? 1 : 0);
    // 16384 is 64 * 256, the largest mask level times the raised full opacity, so those two
    // together clear the alpha. Opacity 128 (raised to 129) with mask 64 takes 255 to 126.
    EachPixel(dst, count, [&](uint32_t d, int32_t i) { return WithAlpha(d, (Alpha(d) * (16384 - o * mask[i])) >> 14); });
}
void SolidAlphaReduceSpan(uint32_t* dst, int32_t count, int32_t level) {
    EachPixel(dst, count, [&](uint32_t d, int32_t) { return WithAlpha(d, Mul(Alpha(d), 255 - static_cast<uint32_t>(level))); });
}

void BuildTransitionRamp(int32_t* table, int32_t p, int32_t w) {
    for (int32_t i = 0; i < 256; ++i) {
        int32_t t;
        if (i < p - w) {
            t = 255;
        } else if (i >= p) {
            t = 0;
        } else {
            // Reached only for p - w <= i < p, so w is positive here and a width of 0 never
            // divides. With p = 100 and w = 50, entry 50 is 255, entry 75 is 128 and entry 99 is
            // 6.
            t = 255 + (p - w - i) * 255 / w;
            t = t < 0 ? 0 : t > 255 ? 255 : t;
        }
        table[i] = t;
    }
}
void BuildTransitionRamp16(uint16_t* table, int32_t p, int32_t w) {
    for (int32_t i = 0; i < 256; ++i) {
        int32_t t;
        if (i < p - w) {
            t = 0;
        } else if (i >= p + w) {
            t = 255;
        } else {
            // The slope reaches 255 at i = p, and the clamp holds it there up to p + w. With p =
            // 100 and w = 50, entry 75 has t = 127 and is stored as 16256; the largest entry, 255
            // * 128 = 32640, fits 16 bits.
            t = 255 * (i - (p - w)) / w;
            t = t > 255 ? 255 : t;
        }
        table[i] = static_cast<uint16_t>(t * 128);
    }
}
void ForwardTransitionRamp(int32_t* table, int32_t p, int32_t w) { BuildTransitionRamp(table, p, w); }
