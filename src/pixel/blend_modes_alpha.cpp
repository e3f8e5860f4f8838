/*
 * Computes blend modes 16 to 31 pixel by pixel in two forms, plain and MMX, which differ in
 * rounding and in how they treat the alpha byte. Most modes find a target per channel and move the
 * destination toward it by a weight made from source alpha and opacity; modes 25 and 30 weight the
 * source instead. Row templates wrap the pixel functions for each mode and variant, and the two
 * lookup functions at the end hand those rows out, except for mode 21, which has rows of its own.
 */
#include "pixel/blend_modes_alpha.h"

#include <cstdlib>

#include "pixel/kernel_tables.h"
#include "pixel/mode21_rows.h"

namespace {

inline int Lane(uint32_t p, int i) { return static_cast<int>((p >> (8 * i)) & 0xFF); }
inline int Clamp(int v) { return v < 0 ? 0 : v > 255 ? 255 : v; }

// The plain routines' target of a colour channel.
inline int PlainTarget(int mode, int d, int s) {
    // Modes 25 and 30 never arrive here, as both pixel functions handle them first. Modes 21 and
    // 22 read one table with the indexes swapped.
    switch (mode) {
    case 16: return s;
    case 17: return d + s > 255 ? 255 : d + s;
    case 18: return d + s - 255 < 0 ? 0 : d + s - 255;
    case 19: return (d * s) >> 8;
    case 20: return d + s - ((d * s) >> 8);
    case 21: return OverlayTable[s][d];
    case 22: return OverlayTable[d][s];
    case 23: return SoftLightTable[s][d];
    case 24: return DodgeTable[s][d];
    case 26: return BurnTable[s][d];
    case 27: return d > s ? d : s;
    case 28: return d < s ? d : s;
    case 29: return std::abs(d - s);
    default: return d + s - ((d * s) >> 7);  // 31
    }
}

// The direct overlay of the MMX forms: divisions by 128, up to 257.
inline int Overlay128(int d, int s, int pivot) {
    // d = s = 255 gives p = 508 and 1020 - 508 - 255 = 257, so the caller has to clamp.
    const int p = (d * s) >> 7;
    return pivot < 128 ? p : 2 * (d + s) - p - 255;
}

inline int MmxTarget(int mode, int d, int s, bool alpha_lane) {
    switch (mode) {
    case 21: return Overlay128(d, s, d);
    case 22: return Overlay128(d, s, s);
    // The table is for colours only; in modes 23, 24 and 26 the alpha lane moves toward the source
    // alpha.
    case 23: return alpha_lane ? s : SoftLightTable[s][d];
    case 24: return alpha_lane ? s : DodgeTable[s][d];
    case 26: return alpha_lane ? s : BurnTable[s][d];
    default: return PlainTarget(mode, d, s);
    }
}

}  // namespace

uint32_t AlphaModePlainPixel(int mode, BlendVariant variant, uint32_t d, uint32_t s, uint32_t op) {
    const bool opacity = variant == BlendVariant::Opacity || variant == BlendVariant::OpacityKeepAlpha;
    const bool keep = variant == BlendVariant::KeepAlpha || variant == BlendVariant::OpacityKeepAlpha;
    const int sa = Lane(s, 3);
    const int w = opacity ? static_cast<int>((op * static_cast<uint32_t>(sa)) >> 8) : sa;
    uint32_t out = 0;
    for (int i = 0; i < 3; ++i) {
        const int dc = Lane(d, i), sc = Lane(s, i);
        int r;
        if (mode == 25) {
            r = DodgeTable[(sc * w) >> 8][dc];
        } else if (mode == 30) {
            r = std::abs(dc - ((sc * w) >> 8));
        } else {
            // The shift rounds down, so with w = 255 a move from 200 to 100 arrives, while one
            // from 100 to 200 stops at 199. As w stays below 256, targets of 0 to 256 give a byte
            // without clamping.
            r = dc + (((PlainTarget(mode, dc, sc) - dc) * w) >> 8);
        }
        out |= static_cast<uint32_t>(r) << (8 * i);
    }
    // Otherwise the alpha byte stays 0; mode 30 keeps the destination's in every variant.
    if (keep || mode == 30) out |= d & 0xFF000000u;
    return out;
}

uint32_t AlphaModeMmxPixel(int mode, BlendVariant variant, uint32_t d, uint32_t s, uint32_t op) {
    const bool opacity = variant == BlendVariant::Opacity || variant == BlendVariant::OpacityKeepAlpha;
    const bool keep = variant == BlendVariant::KeepAlpha || variant == BlendVariant::OpacityKeepAlpha;
    const int sa = Lane(s, 3);
    // Alpha is halved before the opacity is applied: sa = 255 and op = 128 give 127 * 128 >> 8 =
    // 63.
    const int w7 = opacity ? static_cast<int>(((static_cast<uint32_t>(sa) >> 1) * op) >> 8) : sa >> 1;
    uint32_t out = 0;
    for (int i = 0; i < 4; ++i) {
        const bool alpha_lane = i == 3;
        const int dc = Lane(d, i), sc = Lane(s, i);
        if (alpha_lane && keep) {
            out |= static_cast<uint32_t>(dc) << 24;
            continue;
        }
        int r;
        if (mode == 25) {
            r = alpha_lane ? (sc * w7) >> 7 : DodgeTable[(sc * w7) >> 7][dc];
        } else if (mode == 30) {
            // Unless a keep variant skipped it above, the alpha lane takes this difference too,
            // unlike in the plain form.
            r = std::abs(dc - ((sc * w7) >> 7));
        } else {
            // The overlay targets need the clamp: dc = 255, target 257 and w7 = 127 give 255 +
            // (254 >> 7) = 256.
            r = Clamp(dc + (((MmxTarget(mode, dc, sc, alpha_lane) - dc) * w7) >> 7));
        }
        out |= static_cast<uint32_t>(r) << (8 * i);
    }
    return out;
}

namespace {

template <int Mode, BlendVariant V>
void PlainRow(uint32_t* d, const uint32_t* s, int32_t n, uint32_t op) {
    for (int32_t i = 0; i < n; ++i) d[i] = AlphaModePlainPixel(Mode, V, d[i], s[i], op);
}
template <int Mode, BlendVariant V>
void MmxRow(uint32_t* d, const uint32_t* s, int32_t n, uint32_t op) {
    for (int32_t i = 0; i < n; ++i) d[i] = AlphaModeMmxPixel(Mode, V, d[i], s[i], op);
}

// Entries stand in the numeric order of BlendVariant, which indexes them.
template <int Mode>
constexpr BlendRowFn kPlain[4] = {PlainRow<Mode, BlendVariant::Plain>, PlainRow<Mode, BlendVariant::Opacity>,
                                  PlainRow<Mode, BlendVariant::KeepAlpha>,
                                  PlainRow<Mode, BlendVariant::OpacityKeepAlpha>};
template <int Mode>
constexpr BlendRowFn kMmx[4] = {MmxRow<Mode, BlendVariant::Plain>, MmxRow<Mode, BlendVariant::Opacity>,
                                MmxRow<Mode, BlendVariant::KeepAlpha>, MmxRow<Mode, BlendVariant::OpacityKeepAlpha>};

// The lookups index by mode - 16, so the list must run from 16 to 31 without a gap: mode 24 is
// entry 8.
template <int... M>
struct Rows {
    static constexpr const BlendRowFn* plain[] = {kPlain<M>...};
    static constexpr const BlendRowFn* mmx[] = {kMmx<M>...};
};
using AllRows = Rows<16, 17, 18, 19, 20, 21, 22, 23, 24, 25, 26, 27, 28, 29, 30, 31>;

}  // namespace

BlendRowFn AlphaModePlainRow(int mode, BlendVariant variant) {
    if (mode < 16 || mode > 31) return nullptr;
    // The table holds generic rows for 21 as well, which keeps the later positions right, but they
    // are not handed out.
    if (mode == 21) return Mode21PlainRow(variant);
    return AllRows::plain[mode - 16][static_cast<int>(variant)];
}

BlendRowFn AlphaModeMmxRow(int mode, BlendVariant variant) {
    if (mode < 16 || mode > 31) return nullptr;
    if (mode == 21) return Mode21MmxRow(variant);
    return AllRows::mmx[mode - 16][static_cast<int>(variant)];
}
