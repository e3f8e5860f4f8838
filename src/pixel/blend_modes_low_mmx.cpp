// The MMX forms of blend modes 0 to 15 whose results differ from the
// portable forms: all four bytes mixed alike, and the pair rules that copy
// opaque pairs and skip empty ones.
#include <cstdint>

#include "pixel/blend_modes_low.h"
#include "pixel/kernel_tables.h"
#include "pixel/packed_pixel.h"

using namespace px;

namespace {

using V = BlendVariant;

// An optional leading single pixel (when more than `rest` pixels remain and
// the destination is not on an 8-byte boundary), pairs while more than
// `rest` remain, then single pixels.
template <class Single, class Pair>
void PairWalk(uint32_t* d, const uint32_t* s, int32_t n, int32_t rest, bool leading, Single single, Pair pair) {
    // Callers pass a rest of at least 1, so two pixels remain whenever pair runs. With n 7, rest 4
    // and d off an 8-byte boundary, pixel 0 goes singly, 1 and 2 as a pair, and 3 to 6 singly.
    int32_t i = 0;
    if (leading && n > rest && (reinterpret_cast<uintptr_t>(d) & 7) != 0) single(d, s, i++);
    for (; n - i > rest; i += 2) pair(d, s, i);
    for (; i < n; ++i) single(d, s, i);
}

// The alpha byte is lerped by the same w as the colours, so the result's alpha moves towards the
// source's instead of being a union.
uint32_t LerpBytes(uint32_t d, uint32_t s, uint32_t w) {
    return Bytes([&](int i) { return Lerp(Byte(d, i), Byte(s, i), w); });
}
// Every byte: min(255, x_d - mul(x_d, a) + x_s).
uint32_t OverBytes(uint32_t d, uint32_t s, uint32_t a) {
    // The loss is taken with mul and subtracted, which can round differently from multiplying by
    // 255 - a, so the two forms are not interchangeable.
    return Bytes([&](int i) { return Sat(Byte(d, i) - Mul(Byte(d, i), a) + Byte(s, i)); });
}

void Mode0Opacity(uint32_t* d, const uint32_t* s, int32_t n, uint32_t o) {
    for (int32_t i = 0; i < n; ++i) d[i] = LerpBytes(d[i], s[i], o);
}

void Mode2Plain(uint32_t* d, const uint32_t* s, int32_t n, uint32_t) {
    auto mix = [](uint32_t dp, uint32_t sp) { return LerpBytes(dp, sp, Alpha(sp)); };
    PairWalk(
        d, s, n, 4, true,
        [&](uint32_t* dr, const uint32_t* sr, int32_t i) { dr[i] = Alpha(sr[i]) == 255 ? sr[i] : mix(dr[i], sr[i]); },
        [&](uint32_t* dr, const uint32_t* sr, int32_t i) {
            // The copy needs both pixels opaque. An opaque pixel beside a translucent one goes
            // through mix with weight 255, while the single form copies it on its own.
            if (Alpha(sr[i]) == 255 && Alpha(sr[i + 1]) == 255) {
                dr[i] = sr[i], dr[i + 1] = sr[i + 1];
            } else {
                dr[i] = mix(dr[i], sr[i]), dr[i + 1] = mix(dr[i + 1], sr[i + 1]);
            }
        });
}

void Mode2Opacity(uint32_t* d, const uint32_t* s, int32_t n, uint32_t o) {
    // Single and pair weights differ, so the split shows in the output. With n 3, an aligned d
    // gives one pair and one single, a misaligned d three singles.
    PairWalk(
        d, s, n, 2, true,
        // A single pixel weighs by the whole source word times o, over 2^32.
        [&](uint32_t* dr, const uint32_t* sr, int32_t i) {
            // The colour bytes can carry into the weight: 0x55FFFFFF with o 3 gives 1, but
            // 0x55000000 gives 0. The product needs 64 bits because the weight is its high half.
            dr[i] = LerpBytes(dr[i], sr[i], static_cast<uint32_t>((uint64_t{sr[i]} * o) >> 32));
        },
        [&](uint32_t* dr, const uint32_t* sr, int32_t i) {
            for (int k = i; k < i + 2; ++k) dr[k] = LerpBytes(dr[k], sr[k], Mul(Alpha(sr[k]), o));
        });
}

uint32_t Mode3Single(uint32_t d, uint32_t s) {
    // Both tables are indexed by source alpha first, then destination alpha. Swapping the indices
    // would exchange the roles of the two pixels.
    const uint32_t w = SourceWeightTable[Alpha(s)][Alpha(d)];
    return Colours([&](int i) { return Lerp(Byte(d, i), Byte(s, i), w); }, OutAlphaTable[Alpha(s)][Alpha(d)]);
}

void Mode3Plain(uint32_t* d, const uint32_t* s, int32_t n, uint32_t) {
    // Without a leading single, pairs start at pixel 0 whatever the address. A rest of 1 leaves a
    // single pixel only for odd n: 5 pixels make two pairs and one single.
    PairWalk(
        d, s, n, 1, false, [](uint32_t* dr, const uint32_t* sr, int32_t i) { dr[i] = Mode3Single(dr[i], sr[i]); },
        [](uint32_t* dr, const uint32_t* sr, int32_t i) {
            const uint32_t a0 = Alpha(sr[i]), a1 = Alpha(sr[i + 1]);
            if (a0 == 255 && a1 == 255) {
                dr[i] = sr[i], dr[i + 1] = sr[i + 1];
            } else if (a0 != 0 || a1 != 0) {
                // One nonzero alpha is enough to rewrite both pixels, so a pixel of alpha 0 is
                // recomputed beside a visible one, but left untouched when its partner has alpha 0
                // too.
                for (int k = i; k < i + 2; ++k) {
                    const uint32_t sa = Alpha(sr[k]), da = Alpha(dr[k]);
                    const uint32_t a = 255 - Mul(Inv(sa), Inv(da));
                    // Only the colours of Mode3Single are kept. A paired pixel takes its alpha
                    // from the formula above, a single one from OutAlphaTable.
                    dr[k] = (Mode3Single(dr[k], sr[k]) & 0x00FFFFFFu) | (a << 24);
                }
            }
        });
}

void Mode6Plain(uint32_t* d, const uint32_t* s, int32_t n, uint32_t) {
    for (int32_t i = 0; i < n; ++i) d[i] = Bytes([&](int k) { return Mul(Byte(d[i], k), Byte(s[i], k)); });
}
void Mode6Opacity(uint32_t* d, const uint32_t* s, int32_t n, uint32_t o) {
    // Opacity fades the source byte towards 255 before the multiply: at o 0 the factor is 255 for
    // every source value.
    for (int32_t i = 0; i < n; ++i) d[i] = Bytes([&](int k) { return Mul(Byte(d[i], k), Inv(Mul(Inv(Byte(s[i], k)), o))); });
}
void Mode10Plain(uint32_t* d, const uint32_t* s, int32_t n, uint32_t) {
    for (int32_t i = 0; i < n; ++i)
        d[i] = Bytes([&](int k) { return 255 - Mul(Inv(Byte(d[i], k)), Inv(Byte(s[i], k))); });
}
// Here opacity fades the source towards 0, so at o 0 the inverted source is 255 whatever the
// source held.
void Mode10Opacity(uint32_t* d, const uint32_t* s, int32_t n, uint32_t o) {
    for (int32_t i = 0; i < n; ++i)
        d[i] = Bytes([&](int k) { return 255 - Mul(Inv(Byte(d[i], k)), Inv(Mul(Byte(s[i], k), o))); });
}

// Modes 11 and 12 Plain: one formula on every byte, opaque pairs copied,
// pairs of two all-zero source pixels skipped.
void OverPairs(uint32_t* d, const uint32_t* s, int32_t n, uint32_t) {
    PairWalk(
        d, s, n, 2, true, [](uint32_t* dr, const uint32_t* sr, int32_t i) { dr[i] = OverBytes(dr[i], sr[i], Alpha(sr[i])); },
        [](uint32_t* dr, const uint32_t* sr, int32_t i) {
            // The skip further down tests whole words, not alphas: a source pixel with alpha 0 but
            // nonzero colour still adds that colour to the destination.
            if (Alpha(sr[i]) == 255 && Alpha(sr[i + 1]) == 255) {
                dr[i] = sr[i], dr[i + 1] = sr[i + 1];
            } else if (sr[i] != 0 || sr[i + 1] != 0) {
                for (int k = i; k < i + 2; ++k) dr[k] = OverBytes(dr[k], sr[k], Alpha(sr[k]));
            }
        });
}

void Mode11Opacity(uint32_t* d, const uint32_t* s, int32_t n, uint32_t o) {
    // Widens the top of the range: 127 stays 127, 128 becomes 129 and 255 becomes 256.
    const uint32_t o2 = o + o / 128;
    for (int32_t i = 0; i < n; ++i) {
        const uint32_t p = Scale(s[i], o2);
        // The alpha is read after scaling, so the destination is weakened by the faded source, not
        // the full one.
        d[i] = OverBytes(d[i], p, Alpha(p));
    }
}
void Mode11KeepAlpha(uint32_t* d, const uint32_t* s, int32_t n, uint32_t) {
    for (int32_t i = 0; i < n; ++i) d[i] = (OverBytes(d[i], s[i], Alpha(s[i])) & 0x00FFFFFFu) | (d[i] & 0xFF000000u);
}

}  // namespace

BlendRowFn LowModeMmxRow(int mode, BlendVariant variant) {
    // Combined with the later test against KeepAlpha, this leaves OpacityKeepAlpha as the one
    // variant of modes 4 and 5 sent to the Opacity row.
    const bool keep = variant == V::KeepAlpha || variant == V::OpacityKeepAlpha;
    // The key packs mode and variant into one number, which needs variant values of 0 to 3: mode
    // 11 with variant value 2 is 46.
    switch (mode * 4 + static_cast<int>(variant)) {
    case 0 * 4 + 1: return Mode0Opacity;
    case 2 * 4 + 0: return Mode2Plain;
    case 2 * 4 + 1: return Mode2Opacity;
    case 3 * 4 + 0:
    case 3 * 4 + 2: return Mode3Plain;
    case 6 * 4 + 0: return Mode6Plain;
    case 6 * 4 + 1: return Mode6Opacity;
    case 10 * 4 + 0: return Mode10Plain;
    case 10 * 4 + 1: return Mode10Opacity;
    case 11 * 4 + 0:
    case 12 * 4 + 0:
    case 12 * 4 + 2: return OverPairs;
    case 11 * 4 + 1: return Mode11Opacity;
    case 11 * 4 + 2: return Mode11KeepAlpha;
    default: break;
    }
    // Modes 4 and 5 keep the alpha in their opacity rows: one MMX routine.
    if ((mode == 4 || mode == 5) && keep && variant != V::KeepAlpha) return LowModePlainRow(mode, V::Opacity);
    // Pairs without a case above get the portable routine, including its null results.
    return LowModePlainRow(mode, variant);
}
