/*
 * Each fill hands FillBlock a coverage function, and FillBlock does the rest: it clips the block
 * to the target, takes one gradient colour per row and composites it over the pixels with non-zero
 * coverage. Coverage comes from a byte mask, from another picture's alpha or as a constant 255.
 * The arithmetic is integer throughout, with 255 widened to 256 so that a shift by 8 can stand in
 * for a division.
 */
#include "sprite/alpha_fill.h"

#include <algorithm>

#include "display/bg.h"

namespace {

// x + 1 for x > 0: maps 255 to a full 256 multiplier and keeps 0 at 0.
inline uint32_t Plus(uint32_t x) { return x > 0 ? x + 1 : x; }

int32_t Channel(uint8_t c1, uint8_t c2, int32_t y, int32_t rows) {
    // From 0 to 255 over 4 rows the step is 8160, so row 3 gets 24480 >> 7 = 191. rows must not be
    // zero, which GradientColor ensures.
    const int32_t step = (static_cast<int32_t>(c2) - static_cast<int32_t>(c1)) * 128 / rows;
    return (static_cast<int32_t>(c1) * 128 + y * step) >> 7;
}

// The part of a width x height block at (x, y) that lies inside dst, as
// block coordinates [x0, x1) x [y0, y1).
struct Clip {
    int32_t x0 = 0, y0 = 0, x1 = 0, y1 = 0;
};
Clip ClipBlock(IGBg* dst, int32_t x, int32_t y, int32_t width, int32_t height) {
    Clip c;
    const RECT* r = dst->GetRect();
    if (!dst->GetBits() || width <= 0 || height <= 0) return c;
    c.x0 = std::max<int64_t>(0, -static_cast<int64_t>(x));
    c.y0 = std::max<int64_t>(0, -static_cast<int64_t>(y));
    // For x = -3, width 10 and a target 8 wide, x0 is 3 and x1 is min(10, 11) = 10, so block
    // columns 3 to 9 land on target columns 0 to 6.
    c.x1 = static_cast<int32_t>(std::min<int64_t>(width, static_cast<int64_t>(r->right) - x));
    c.y1 = static_cast<int32_t>(std::min<int64_t>(height, static_cast<int64_t>(r->bottom) - y));
    // A block wholly outside would give an end before its start; this makes it empty instead.
    if (c.x1 < c.x0) c.x1 = c.x0;
    if (c.y1 < c.y0) c.y1 = c.y0;
    return c;
}

inline uint32_t* DstRow(IGBg* dst, int32_t y) {
    return dst->GetBits() + static_cast<size_t>(y) * static_cast<size_t>(dst->GetPitch() / 4);
}

template <class Coverage>
void FillBlock(IGBg* dst, int32_t x, int32_t y, int32_t width, int32_t height, KestColorRGBA c1, KestColorRGBA c2,
               bool skip_clear_colour, Coverage coverage) {
    const Clip c = ClipBlock(dst, x, y, width, height);
    for (int32_t by = c.y0; by < c.y1; ++by) {
        const uint32_t colour = GradientColor(c1, c2, by, height);
        // Compositing at alpha 0 is not a no-op: a target pixel of alpha 200 with channel 100
        // would come back as 99 through rounding.
        if (skip_clear_colour && (colour >> 24) == 0) continue;
        uint32_t* row = DstRow(dst, y + by) + x;
        for (int32_t bx = c.x0; bx < c.x1; ++bx) {
            const uint32_t m = coverage(bx, by);
            if (m) row[bx] = CompositePixel(row[bx], colour, m);
        }
    }
}

}  // namespace

uint32_t GradientColor(KestColorRGBA c1, KestColorRGBA c2, int32_t y, int32_t rows) {
    if (rows <= 0) rows = 1;
    const uint32_t a = Channel(c1.alpha, c2.alpha, y, rows), r = Channel(c1.red, c2.red, y, rows),
                   g = Channel(c1.green, c2.green, y, rows), b = Channel(c1.blue, c2.blue, y, rows);
    return (a << 24) | (r << 16) | (g << 8) | b;
}

uint32_t CompositePixel(uint32_t dst, uint32_t argb, uint32_t coverage) {
    const uint32_t da = dst >> 24;
    const uint32_t sa = (Plus(argb >> 24) * coverage) >> 8;
    const uint32_t u = (Plus(sa) * da) >> 8;
    const uint32_t oa = sa + da - u;
    // Nothing is visible in either layer, and the division below needs a non-zero alpha.
    if (oa == 0) return dst;
    const uint32_t scale = 65536u / oa;
    uint32_t out = oa << 24;
    for (int shift = 0; shift <= 16; shift += 8) {
        const uint32_t d = (dst >> shift) & 0xFF, s = (argb >> shift) & 0xFF;
        const int32_t p = static_cast<int32_t>(((d * Plus(da)) >> 8) + ((s * Plus(sa)) >> 8)) -
                          static_cast<int32_t>((d * Plus(u)) >> 8);
        const int64_t v = (static_cast<int64_t>(p) * scale) >> 8;
        // Rounding can overshoot: target alpha 1 with channel 255 under a transparent colour gives
        // 256.
        out |= static_cast<uint32_t>(std::clamp<int64_t>(v, 0, 255)) << shift;
    }
    return out;
}

void FillAlphaGradient(IGBg* dst, int32_t x, int32_t y, const uint8_t* mask, int32_t width, int32_t height,
                       KestColorRGBA c1, KestColorRGBA c2) {
    if (!dst || !mask) return;
    FillBlock(dst, x, y, width, height, c1, c2, false, [&](int32_t bx, int32_t by) {
        return static_cast<uint32_t>(mask[static_cast<size_t>(by) * static_cast<size_t>(width) + bx]);
    });
}

void FillPictureAlpha(IGBg* dst, int32_t x, int32_t y, IGBg* coverage, KestColorRGBA c1, KestColorRGBA c2) {
    if (!dst || !coverage || !coverage->GetBits()) return;
    const int32_t w = coverage->GetRect()->right, h = coverage->GetRect()->bottom;
    const uint32_t* bits = coverage->GetBits();
    const size_t pitch = static_cast<size_t>(coverage->GetPitch() / 4);
    FillBlock(dst, x, y, w, h, c1, c2, true,
              [&](int32_t bx, int32_t by) { return bits[static_cast<size_t>(by) * pitch + bx] >> 24; });
}

void FillAlphaSolid(IGBg* dst, int32_t x, int32_t y, int32_t width, int32_t height, KestColorRGBA c1,
                    KestColorRGBA c2) {
    if (!dst) return;
    // Coverage 255 keeps the colour's own alpha: 128 gives (129 * 255) >> 8 = 128.
    FillBlock(dst, x, y, width, height, c1, c2, false, [](int32_t, int32_t) { return 255u; });
}
