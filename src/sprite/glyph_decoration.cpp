// Decorating a raw glyph: the margins its style adds, the outline mask and
// the layers composited in their fixed order.
#include <algorithm>
#include <cstdint>
#include <vector>

#include "core/creation.h"
#include "display/bg.h"
#include "sprite/alpha_fill.h"
#include "sprite/font_maker.h"

namespace {

// The source alpha as plain bytes, w x h; a picture without alpha covers
// everything.
std::vector<uint8_t> AlphaOf(IGBg* src, int32_t w, int32_t h) {
    // Starts fully covered, so a picture without alpha needs no further work. Both sides must be
    // positive; Decorate and Apply skip the mask for an empty source.
    std::vector<uint8_t> alpha(static_cast<size_t>(w) * static_cast<size_t>(h), 255);
    if (!src->HasAlpha()) return alpha;
    const uint32_t* bits = src->GetBits();
    // The pitch is in bytes and a pixel takes four. Rows are stepped by the pitch, not by w,
    // because a row may be longer than the picture is wide.
    const size_t stride = static_cast<size_t>(src->GetPitch() / 4);
    for (int32_t y = 0; y < h; ++y) {
        const uint32_t* row = bits + static_cast<size_t>(y) * stride;
        uint8_t* out = alpha.data() + static_cast<size_t>(y) * static_cast<size_t>(w);
        for (int32_t x = 0; x < w; ++x) out[x] = static_cast<uint8_t>(row[x] >> 24);
    }
    return alpha;
}

}  // namespace

int32_t BoundDecorationWidth(int32_t width) { return std::clamp(width, 0, kMaxGlyphDecoration); }
int32_t BoundDecorationOffset(int32_t offset) {
    return std::clamp(offset, -kMaxGlyphDecoration, kMaxGlyphDecoration);
}

// Bounding twice changes nothing, so Decorate can bound a style and pass it to GlyphMargins, which
// bounds it again for callers that did not.
KestFontStyle BoundDecoration(KestFontStyle s) {
    s.edge_width = BoundDecorationWidth(s.edge_width);
    s.blur_x = BoundDecorationWidth(s.blur_x);
    s.blur_y = BoundDecorationWidth(s.blur_y);
    for (int32_t* v : {&s.shadow_dx, &s.shadow_dy, &s.shadow2_dx, &s.shadow2_dy}) *v = BoundDecorationOffset(*v);
    return s;
}

KestGlyphMargins GlyphMargins(const KestFontStyle& style) {
    const KestFontStyle s = BoundDecoration(style);
    KestGlyphMargins m;
    // Negative widths would undersize the mask; they count as none.
    const int64_t e = (s.flags & kFontStyleEdge) ? std::max(s.edge_width, 0) : 0;
    m.edge = int32_t(e);
    // 64-bit: offsets at the ends of the int range must not wrap.
    int64_t left = 0, top = 0, right = 0, bottom = 0;
    if (s.flags & kFontStyleShadow) {
        // The first shadow is cast by the outlined glyph, so the edge counts on each side. With e
        // = 2 and shadow_dx = 3, left is max(2 - 3, 0) = 0 and right is 2 + 3 = 5.
        left = std::max<int64_t>(e - s.shadow_dx, 0);
        top = std::max<int64_t>(e - s.shadow_dy, 0);
        right = std::max<int64_t>(e + s.shadow_dx, 0);
        bottom = std::max<int64_t>(e + s.shadow_dy, 0);
    }
    if (s.flags & kFontStyleShadow2) {
        // The second shadow has the bare glyph's size, so only its offset matters and the edge is
        // not added. A negative offset widens left or top, a positive one right or bottom.
        left = std::max<int64_t>(left, -int64_t(s.shadow2_dx));
        top = std::max<int64_t>(top, -int64_t(s.shadow2_dy));
        right = std::max<int64_t>(right, s.shadow2_dx);
        bottom = std::max<int64_t>(bottom, s.shadow2_dy);
    }
    // Far beyond any picture side, so sizes built from them stay in range.
    constexpr int64_t kCap = int64_t(1) << 28;
    // The outline itself needs e on every side, whatever the shadows ask for: the left margin of 0
    // from e = 2 and shadow_dx = 3 becomes 2 here.
    m.left = int32_t(std::min(std::max(left, e), kCap));
    m.top = int32_t(std::min(std::max(top, e), kCap));
    m.right = int32_t(std::min(std::max(right, e), kCap));
    m.bottom = int32_t(std::min(std::max(bottom, e), kCap));
    if (s.flags & kFontStyleBlur) {
        m.blur_x = std::max(s.blur_x, 0);
        m.blur_y = std::max(s.blur_y, 0);
    }
    return m;
}

HRESULT KestFontMaker::GetExtents(const int32_t size[2], const KestFontStyle* style, int32_t* out) {
    if (!size || !out) return E_FAIL;
    const KestFontStyle plain;
    const KestGlyphMargins m = GlyphMargins(style ? *style : plain);
    // Left and top are the bare margins, while right and bottom have the size added.
    out[0] = m.left;
    out[1] = m.top;
    out[2] = m.right + size[0];
    out[3] = m.bottom + size[1];
    return S_OK;
}

std::vector<uint8_t> EdgeMask(IGBg* src, int32_t w, int32_t h, int32_t e, bool summed) {
    // The mask is e larger than the source on each side, so mask pixel (x, y) lies over source
    // pixel (x - e, y - e). Its square of side 2e + 1 therefore spans source columns x - 2e to x
    // and rows y - 2e to y, cut to the picture.
    const int32_t mw = w + 2 * e, mh = h + 2 * e;
    std::vector<uint8_t> mask(static_cast<size_t>(mw) * static_cast<size_t>(mh));
    const std::vector<uint8_t> alpha = AlphaOf(src, w, h);
    const auto at = [&](int32_t x, int32_t y) {
        return uint32_t(alpha[static_cast<size_t>(y) * static_cast<size_t>(w) + static_cast<size_t>(x)]);
    };
    if (summed) {
        // A clamped sum of values that never fall is the clamped total, so
        // the square is summed by rows and then by columns.
        std::vector<uint32_t> across(static_cast<size_t>(mw) * static_cast<size_t>(h));
        for (int32_t y = 0; y < h; ++y) {
            uint32_t run = 0;
            for (int32_t x = 0; x < mw; ++x) {
                // A running sum: column x enters and column x - 2e - 1 leaves. With w = 3 and e =
                // 1, column 0 leaves at x = 3 and run holds columns 1 and 2. A column leaves only
                // after it has entered, so the unsigned sum never drops below zero.
                if (x < w) run += at(x, y);
                if (x - 2 * e - 1 >= 0 && x - 2 * e - 1 < w) run -= at(x - 2 * e - 1, y);
                across[static_cast<size_t>(y) * mw + x] = run;
            }
        }
        for (int32_t x = 0; x < mw; ++x) {
            uint32_t run = 0;
            for (int32_t y = 0; y < mh; ++y) {
                if (y < h) run += across[static_cast<size_t>(y) * mw + x];
                if (y - 2 * e - 1 >= 0 && y - 2 * e - 1 < h) run -= across[static_cast<size_t>(y - 2 * e - 1) * mw + x];
                // Clamped only here, since the subtraction above needs the exact total.
                mask[static_cast<size_t>(y) * mw + x] = static_cast<uint8_t>(std::min<uint32_t>(run, 255));
            }
        }
        return mask;
    }
    // The fold depends on the order, so each square is folded whole.
    for (int32_t y = 0; y < mh; ++y) {
        const int32_t sy0 = std::max(y - 2 * e, 0), sy1 = std::min(y, h - 1);
        for (int32_t x = 0; x < mw; ++x) {
            const int32_t sx0 = std::max(x - 2 * e, 0), sx1 = std::min(x, w - 1);
            uint32_t acc = 0;
            for (int32_t sy = sy0; sy <= sy1; ++sy) {
                const uint8_t* row = alpha.data() + static_cast<size_t>(sy) * static_cast<size_t>(w);
                for (int32_t sx = sx0; sx <= sx1; ++sx) {
                    const uint32_t a = row[sx];
                    // Two pixels of 128 fold to 128 + (127 * 128 >> 8) = 191, where the summed
                    // form gives 255. Order shows in the rounding: 255 then 0 gives 254, but 0
                    // then 255 gives 255.
                    acc = a + (((255 - a) * acc) >> 8);
                }
            }
            mask[static_cast<size_t>(y) * mw + x] = static_cast<uint8_t>(std::min<uint32_t>(acc, 255));
        }
    }
    return mask;
}

HRESULT KestFontMaker::Decorate(IGBg* source, const KestFontStyle* style, IGBg** out, int32_t* rect) {
    if (!source || !out) return E_FAIL;
    const KestFontStyle s = BoundDecoration(style ? *style : KestFontStyle{});
    const KestGlyphMargins m = GlyphMargins(s);
    // A source without bits counts as 0 x 0 and takes the empty path below.
    const int32_t w = source->GetBits() ? source->GetRect()->right : 0;
    const int32_t h = source->GetBits() ? source->GetRect()->bottom : 0;
    const int32_t e = m.edge, bx = m.blur_x, by = m.blur_y;

    // 64-bit sizes: a fuzzed edge or offset must fail, not wrap.
    const int64_t W = int64_t(w) + m.left + m.right + 2 * int64_t(bx);
    const int64_t H = int64_t(h) + m.top + m.bottom + 2 * int64_t(by);
    if (W > kMaxBgSide || H > kMaxBgSide || int64_t(w) + 2 * int64_t(e) > kMaxBgSide ||
        int64_t(h) + 2 * int64_t(e) > kMaxBgSide)
        return E_FAIL;
    // An empty glyph (zero width or height) gives a transparent picture of
    // the margins' size, at least one pixel each way.
    const bool empty = w <= 0 || h <= 0;
    ref_ptr<IGBg> bg = NewBg(std::max<int32_t>(int32_t(W), 1), std::max<int32_t>(int32_t(H), 1), true, false);
    if (!bg || !bg->GetBits()) return E_FAIL;
    // Where the glyph's own top-left pixel lands. With an edge of 2, shadow_dx of 3 and blur_x of
    // 1, ox is 2 + 1 = 3 and W is w + 2 + 5 + 2.
    const int32_t ox = m.left + bx, oy = m.top + by;

    if (!empty) {
        // With no edge the square is the pixel itself: the source alpha.
        const std::vector<uint8_t> mask = EdgeMask(source, w, h, e, false);
        const int32_t mw = w + 2 * e, mh = h + 2 * e;
        // A source without alpha is filled as a full w x h block, matching AlphaOf, which treats
        // it as covering everything.
        auto coverage_fill = [&](int32_t x, int32_t y, KestColorRGBA c1, KestColorRGBA c2) {
            if (source->HasAlpha())
                FillPictureAlpha(bg.get(), x, y, source, c1, c2);
            else
                FillAlphaSolid(bg.get(), x, y, w, h, c1, c2);
        };
        // Layers go from back to front: shadow, second shadow, edge, glyph pixels, fill. The mask
        // begins e above and left of the glyph, hence the - e in its position. A solid layer
        // passes its first colour twice.
        if (s.flags & kFontStyleShadow)
            FillAlphaGradient(bg.get(), ox + s.shadow_dx - e, oy + s.shadow_dy - e, mask.data(), mw, mh,
                              s.shadow_color1,
                              (s.flags & kFontStyleShadowGradient) ? s.shadow_color2 : s.shadow_color1);
        if (s.flags & kFontStyleShadow2)
            coverage_fill(ox + s.shadow2_dx, oy + s.shadow2_dy, s.shadow2_color1,
                          (s.flags & kFontStyleShadow2Gradient) ? s.shadow2_color2 : s.shadow2_color1);
        if (s.flags & kFontStyleEdge)
            FillAlphaGradient(bg.get(), ox - e, oy - e, mask.data(), mw, mh, s.edge_color1,
                              (s.flags & kFontStyleEdgeGradient) ? s.edge_color2 : s.edge_color1);
        if (s.flags & kFontStyleGlyphPixels) bg->Blt(source, ox, oy, 255, nullptr, nullptr, nullptr, 0);
        if (s.flags & kFontStyleFill)
            coverage_fill(ox, oy, s.fill_color1, (s.flags & kFontStyleFillGradient) ? s.fill_color2 : s.fill_color1);
        if (s.flags & kFontStyleBlur) {
            const RECT* whole = bg->GetRect();
            if (bx > 1 || by > 1) {
                // Blur comes last so that it softens all the layers together. A larger blur is
                // split into two passes whose amounts add up to the whole: bx = 5 runs as 2 and
                // then 3.
                bg->Blur(bx / 2, by / 2, bx / 2, by / 2, whole);
                bg->Blur(bx - bx / 2, by - by / 2, bx - bx / 2, by - by / 2, whole);
            } else {
                bg->Blur(bx, by, bx, by, whole);
            }
        }
    }
    if (rect) {
        rect[0] = ox;
        rect[1] = oy;
        // The glyph's right edge, equal to ox + w. It is taken from W, not from the picture's
        // width, which is raised to 1 when W is 0.
        rect[2] = int32_t(W) - m.right - bx;
        rect[3] = int32_t(H) - m.bottom - by;
    }
    // out is written only here, so a failure above leaves it untouched.
    bg.copy_to(out);
    return S_OK;
}
