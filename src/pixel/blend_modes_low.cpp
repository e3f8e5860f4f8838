/*
 * Blends modes 0 to 15, except 13, with one compile-time rule per mode and variant. Portable turns
 * a destination pixel, a source pixel and an opacity into the result, Row applies it in place
 * along a span, and LowModePlainRow picks the row, folding together variants that draw alike. The
 * modes differ in where the weight comes from and in which alpha byte they write, so a change to
 * one branch should check both.
 */
#include "pixel/blend_modes_low.h"

#include <algorithm>

#include "pixel/kernel_slots.h"
#include "pixel/kernel_tables.h"
#include "pixel/packed_pixel.h"

using namespace px;

namespace {

using V = BlendVariant;

// The per-pixel rule of each portable entry: (d, s, o) -> pixel.
template <int Mode, V Variant>
uint32_t Portable(uint32_t d, uint32_t s, uint32_t o) {
    // Both flags are constants, so each instance is compiled with its own mode's branch alone.
    constexpr bool kOpacity = Variant == V::Opacity || Variant == V::OpacityKeepAlpha;
    constexpr bool kKeep = Variant == V::KeepAlpha || Variant == V::OpacityKeepAlpha;
    const uint32_t da = Alpha(d), sa = Alpha(s);
    // The alpha byte of the variants that clear it (0) or keep it (da).
    const uint32_t a0 = kKeep ? da : 0;
    auto colours = [&](auto f, uint32_t a) { return Colours([&](int i) { return f(Byte(d, i), Byte(s, i)); }, a); };
    if constexpr (Mode == 0) {
        // LowModePlainRow hands this out for the opacity variants only, so o is a real weight
        // here.
        return colours([&](uint32_t cd, uint32_t cs) { return Lerp(cd, cs, o); }, a0);
    } else if constexpr (Mode == 1) {
        if constexpr (!kOpacity) return s | 0xFF000000u;
        // The opacity takes the place of source alpha, which is ignored. The same index pair picks
        // the colour weight and the alpha written, so the two tables must be read alike.
        const uint32_t w = SourceWeightTable[o][da];
        return colours([&](uint32_t cd, uint32_t cs) { return Lerp(cd, cs, w); }, OutAlphaTable[o][da]);
    } else if constexpr (Mode == 2) {
        const uint32_t w = kOpacity ? Mul(sa, o) : sa;
        return colours([&](uint32_t cd, uint32_t cs) { return Lerp(cd, cs, w); }, a0);
    } else if constexpr (Mode == 3) {
        // Works as mode 1 does, but with the source alpha, scaled by any opacity, as first index.
        const uint32_t a = kOpacity ? Mul(sa, o) : sa;
        const uint32_t w = SourceWeightTable[a][da];
        return colours([&](uint32_t cd, uint32_t cs) { return Lerp(cd, cs, w); }, OutAlphaTable[a][da]);
    } else if constexpr (Mode == 4) {
        if constexpr (Variant == V::Plain) return Bytes([&](int i) { return Sat(Byte(d, i) + Byte(s, i)); });
        // The alpha is da, not a0: here the Opacity variant keeps the destination alpha as well.
        return colours([&](uint32_t cd, uint32_t cs) { return Sat(cd + (kOpacity ? Mul(cs, o) : cs)); }, da);
    } else if constexpr (Mode == 5) {
        // 200 and 100 give 45, 100 and 100 give 0. y = 255 leaves x unchanged, which is why the
        // opacity fades the source toward 255 and not toward 0.
        auto burn = [](uint32_t x, uint32_t y) { return x + y > 255 ? x + y - 255 : 0u; };
        if constexpr (Variant == V::Plain) return Bytes([&](int i) { return burn(Byte(d, i), Byte(s, i)); });
        return colours([&](uint32_t cd, uint32_t cs) { return burn(cd, kOpacity ? Inv(Mul(Inv(cs), o)) : cs); }, da);
    } else if constexpr (Mode == 6) {
        return colours([&](uint32_t cd, uint32_t cs) { return Mul(cd, kOpacity ? Inv(Mul(Inv(cs), o)) : cs); }, a0);
    } else if constexpr (Mode == 7) {
        return colours(
            [&](uint32_t cd, uint32_t cs) {
                // A brighter source picks a lower entry and 255 picks entry 0, so the table
                // settles the case a division could not.
                return Sat((cd * ReciprocalTable[255 - (kOpacity ? Mul(cs, o) : cs)]) >> 8);
            },
            a0);
    } else if constexpr (Mode == 8 || Mode == 9) {
        auto pick = [](uint32_t x, uint32_t y) { return Mode == 8 ? std::min(x, y) : std::max(x, y); };
        if constexpr (Variant == V::Plain) return Bytes([&](int i) { return pick(Byte(d, i), Byte(s, i)); });
        if constexpr (Variant == V::KeepAlpha) return colours(pick, da);
        return colours([&](uint32_t cd, uint32_t cs) { return Lerp(cd, pick(cd, cs), o); }, a0);
    } else if constexpr (Mode == 10) {
        // Without a keep variant the alpha written is 255, not the 0 of a0.
        return colours([&](uint32_t cd, uint32_t cs) { return 255 - Mul(Inv(cd), Inv(kOpacity ? Mul(cs, o) : cs)); },
                       kKeep ? da : 255);
    } else if constexpr (Mode == 11) {
        const uint32_t p = kOpacity ? Scale(s, o) : s;
        return kKeep ? PremulOverKeepAlpha(d, p) : PremulOver(d, p);
    } else if constexpr (Mode == 12) {
        return PremulOverUnion(kOpacity ? Scale(s, o) : s, d);
    } else if constexpr (Mode == 14) {
        // At full opacity the colours are multiplied by the source alpha first and then go through
        // the same call as mode 12, which passes its source colours without that step.
        if constexpr (kOpacity) return StraightOverUnion(s, o, d);
        return PremulOverUnion(Colours([&](int i) { return Mul(Byte(s, i), sa); }, sa), d);
    } else {
        // Mode 15 has a rule only with opacity, so using kLowModeRows<15> would not compile;
        // LowModePlainRow names its single row directly.
        static_assert(Mode == 15 && kOpacity);
        return PremulOverUnion((s & 0x00FFFFFFu) | (o << 24), d);
    }
}

template <uint32_t (*F)(uint32_t, uint32_t, uint32_t)>
void Row(uint32_t* dst, const uint32_t* src, int32_t n, uint32_t op) {
    for (int32_t i = 0; i < n; ++i) dst[i] = F(dst[i], src[i], op);
}

// The order follows the numeric values of BlendVariant, since v indexes it.
template <int Mode>
constexpr BlendRowFn kLowModeRows[4] = {Row<Portable<Mode, V::Plain>>, Row<Portable<Mode, V::Opacity>>,
                                 Row<Portable<Mode, V::KeepAlpha>>, Row<Portable<Mode, V::OpacityKeepAlpha>>};

}  // namespace

BlendRowFn LowModePlainRow(int mode, BlendVariant variant) {
    const int v = static_cast<int>(variant);
    const bool opacity = variant == V::Opacity || variant == V::OpacityKeepAlpha;
    switch (mode) {
    case 0:
        // BlendBlt turns this case into a whole-pixel copy before it asks for a row.
        if (variant == V::Plain) return nullptr;
        if (variant == V::KeepAlpha) return &CopyColourRow;
        return kLowModeRows<0>[v];
    // Modes whose keep-alpha request changes nothing.
    case 1: return opacity ? Row<Portable<1, V::Opacity>> : Row<Portable<1, V::Plain>>;
    // Only entries 0 and 1 are used: KeepAlpha (2) takes 0 and OpacityKeepAlpha (3) takes 1.
    case 3: return kLowModeRows<3>[opacity ? 1 : 0];
    case 12: return kLowModeRows<12>[opacity ? 1 : 0];
    case 14: return kLowModeRows<14>[opacity ? 1 : 0];
    // At full opacity the replaced alpha would be 255, an opaque source, so the plain row of mode
    // 1 serves.
    case 15: return opacity ? Row<Portable<15, V::Opacity>> : LowModePlainRow(1, V::Plain);
    case 2: return kLowModeRows<2>[v];
    case 4: return kLowModeRows<4>[v];
    case 5: return kLowModeRows<5>[v];
    case 6: return kLowModeRows<6>[v];
    case 7: return kLowModeRows<7>[v];
    case 8: return kLowModeRows<8>[v];
    case 9: return kLowModeRows<9>[v];
    case 10: return kLowModeRows<10>[v];
    case 11: return kLowModeRows<11>[v];
    default: return nullptr;
    }
}
