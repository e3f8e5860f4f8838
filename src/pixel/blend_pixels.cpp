/*
 * Computes blended pixels one at a time with integer arithmetic on packed 32-bit words. BlendPixel
 * turns the mode and variant into a source weight, a possibly scaled source and a result alpha,
 * then hands them to a lerp or an over helper. The helpers build the colour channels and take the
 * alpha as an argument or derive it from both pixels, which is how the variants differ. The
 * premultiplied functions expose the same over helper directly.
 */
#include "pixel/blend_pixels.h"

#include <algorithm>

#include "pixel/kernel_tables.h"

namespace {

uint32_t Chan(uint32_t p, int c) { return (p >> (8 * c)) & 0xFF; }
// Dividing by 256 means a weight of 255 is not an identity: 255 * 255 >> 8 is 254.
uint32_t Mul(uint32_t x, uint32_t w) { return x * w >> 8; }

// Colour channels lerped by w, alpha given.
uint32_t LerpColour(uint32_t d, uint32_t s, uint32_t w, uint32_t alpha) {
    uint32_t out = alpha << 24;
    for (int c = 0; c < 3; ++c) out |= LerpByte(Chan(d, c), Chan(s, c), w) << (8 * c);
    return out;
}

// Colour sat(mul(c_d, 255 - sa) + c_s), alpha given.
uint32_t OverColour(uint32_t d, uint32_t s, uint32_t alpha) {
    const uint32_t sa = s >> 24;
    uint32_t out = alpha << 24;
    // The cap is needed because a source colour may exceed its alpha; without it the sum would
    // spill into the next channel.
    for (int c = 0; c < 3; ++c) out |= std::min<uint32_t>(255, Mul(Chan(d, c), 255 - sa) + Chan(s, c)) << (8 * c);
    return out;
}

uint32_t ScaleAll(uint32_t s, uint32_t o) {
    uint32_t out = 0;
    for (int c = 0; c < 4; ++c) out |= Mul(Chan(s, c), o) << (8 * c);
    return out;
}

// Mode 12: over, alpha the union.
uint32_t Composite(uint32_t d, uint32_t s) {
    const uint32_t sa = s >> 24, da = d >> 24;
    // The floored product makes the cap necessary: two alphas of 255 give 510 - 254 = 256, which
    // would overflow the alpha byte.
    return OverColour(d, s, std::min<uint32_t>(255, da + sa - Mul(sa, da)));
}

// Mode 1 and 3's weighing: the source as if of alpha a.
uint32_t Weighed(uint32_t d, uint32_t s, uint32_t a) {
    const uint32_t da = d >> 24;
    return LerpColour(d, s, SourceWeightTable[a][da], OutAlphaTable[a][da]);
}

}  // namespace

uint32_t PremulOver(uint32_t d, uint32_t s) { return OverColour(d, s, s >> 24); }
uint32_t PremulOverKeepAlpha(uint32_t d, uint32_t s) { return OverColour(d, s, d >> 24); }
uint32_t PremulOverScaled(uint32_t s, uint32_t d, uint32_t o) { return PremulOver(d, ScaleAll(s, o)); }

uint32_t LerpPixel(uint32_t d, uint32_t s, uint32_t w) {
    uint32_t out = 0;
    for (int c = 0; c < 4; ++c) out |= LerpByte(Chan(d, c), Chan(s, c), w) << (8 * c);
    return out;
}

uint32_t BlendPixel(int mode, BlendVariant v, uint32_t d, uint32_t s, uint32_t o) {
    const bool opacity = v == BlendVariant::Opacity || v == BlendVariant::OpacityKeepAlpha;
    const bool keep = v == BlendVariant::KeepAlpha || v == BlendVariant::OpacityKeepAlpha;
    const uint32_t sa = s >> 24, da = d >> 24;
    switch (mode) {
        case 0:
            if (!opacity) return keep ? (s & 0x00FFFFFFu) | (d & 0xFF000000u) : s;
            // Without keep the result's alpha byte is 0, not a mix of the two alphas.
            return LerpColour(d, s, o, keep ? da : 0);
        case 1:
            return opacity ? Weighed(d, s, o) : s | 0xFF000000u;
        case 2:
            return LerpColour(d, s, opacity ? Mul(sa, o) : sa, keep ? da : 0);
        case 3:
            return Weighed(d, s, opacity ? Mul(sa, o) : sa);
        case 11: {
            // Scaling comes first so that the colours and the alpha that weakens the destination
            // fade together.
            const uint32_t p = opacity ? ScaleAll(s, o) : s;
            return OverColour(d, p, keep ? da : p >> 24);
        }
        case 12:
            return Composite(d, opacity ? ScaleAll(s, o) : s);
        case 14: {
            const uint32_t a = opacity ? Mul(sa, o) : sa;
            uint32_t p = a << 24;
            // The source colours are multiplied by the effective alpha here because Composite adds
            // them unweighted.
            for (int c = 0; c < 3; ++c) p |= Mul(Chan(s, c), a) << (8 * c);
            return Composite(d, p);
        }
        case 15:
            // o replaces the source's alpha byte, and the colours enter unscaled.
            return opacity ? Composite(d, (s & 0x00FFFFFFu) | o << 24) : s | 0xFF000000u;
        default:
            return d;
    }
}
