/*
 * Draws a source rectangle onto a destination view by cutting both to their views and then running
 * a row routine line by line. ScaleBlt applies its clip and passes equal extents to BlendBlt;
 * BlendBlt passes a full-opacity mode 0 draw to CopyBlt unless the destination alpha is kept. Both
 * unscaled blits go through Clip, so the row loops need no bounds tests of their own.
 */
#include "pixel/blend_blt.h"

#include <cstring>

#include "pixel/kernel_slots.h"
#include "pixel/scale_blt.h"

namespace {

struct Clipped {
    int32_t width, rows;
    int32_t dstX, dstY, srcLeft, srcTop;
};

// The source rect is cut to the source, the placed rect to the destination,
// each cut moving the other side along. Worked in 64 bits so no placement
// can wrap.
bool Clip(const PixelView& dst, int64_t dx, int64_t dy, const PixelView& src, int64_t sl, int64_t st, int64_t sr,
          int64_t sb, Clipped* out) {
    // dx must move before sl is reset: with sl = -5 and dx = 10, the first real source column
    // lands at 15.
    if (sl < 0) dx -= sl, sl = 0;
    if (sr > src.width) sr = src.width;
    if (sl >= sr) return false;
    if (st < 0) dy -= st, st = 0;
    if (sb > src.height) sb = src.height;
    if (st >= sb) return false;
    const int64_t dr = dx + (sr - sl), db = dy + (sb - st);
    if (dx < 0) sl -= dx, dx = 0;
    // dr was taken before the left cut and still holds, because that cut moved dx and sl by the
    // same amount.
    if (dr > dst.width) sr -= dr - dst.width;
    // Empty here means the placed rect missed the destination: 10 columns at dx = 50 in a view 40
    // wide give sr = 10 - 20 = -10.
    if (sl >= sr) return false;
    if (dy < 0) st -= dy, dy = 0;
    if (db > dst.height) sb -= db - dst.height;
    if (st >= sb) return false;
    *out = {static_cast<int32_t>(sr - sl), static_cast<int32_t>(sb - st), static_cast<int32_t>(dx),
            static_cast<int32_t>(dy), static_cast<int32_t>(sl), static_cast<int32_t>(st)};
    return true;
}

}  // namespace

bool CopyBlt(const PixelView& dst, int32_t dstX, int32_t dstY, const PixelView& src, int32_t srcLeft, int32_t srcTop,
             int32_t srcRight, int32_t srcBottom, int32_t kind) {
    Clipped c;
    if (!Clip(dst, dstX, dstY, src, srcLeft, srcTop, srcRight, srcBottom, &c)) return false;
    const CopyRowFn row = CopySpanKernel(kind);
    // Kind 3 goes on without a row routine, as memmove does its work.
    if (!row && kind != 3) return true;
    // The same picture seen twice: copy bottom-up when moving down.
    const bool same = dst.bits == src.bits && dst.pitch == src.pitch;
    // Moving rows 0 to 9 down by one from the top would overwrite row 1 before it is read, so the
    // last row goes first.
    const bool upward = same && c.dstY > c.srcTop;
    for (int32_t k = 0; k < c.rows; ++k) {
        const int32_t j = upward ? c.rows - 1 - k : k;
        uint32_t* d = dst.Row(c.dstY + j) + c.dstX;
        const uint32_t* s = src.Row(c.srcTop + j) + c.srcLeft;
        if (kind == 3) {
            // The two spans overlap when a picture is shifted sideways within itself; memmove
            // allows that, memcpy does not.
            std::memmove(d, s, static_cast<size_t>(c.width) * 4);
        } else {
            row(d, s, c.width, 0);
        }
    }
    return true;
}

bool BlendBlt(const PixelView& dst, int32_t dstX, int32_t dstY, const PixelView& src, int32_t srcLeft, int32_t srcTop,
              int32_t srcRight, int32_t srcBottom, int32_t mode, int32_t opacity, bool keepAlpha) {
    BlendVariant variant;
    if (opacity == 255) {
        // At opacity 255 this case is a whole-pixel copy, for which LowModePlainRow has no row.
        if (mode == 0 && !keepAlpha) return CopyBlt(dst, dstX, dstY, src, srcLeft, srcTop, srcRight, srcBottom, 3);
        variant = keepAlpha ? BlendVariant::KeepAlpha : BlendVariant::Plain;
    } else {
        if (opacity == 0) return false;
        variant = keepAlpha ? BlendVariant::OpacityKeepAlpha : BlendVariant::Opacity;
    }
    Clipped c;
    if (!Clip(dst, dstX, dstY, src, srcLeft, srcTop, srcRight, srcBottom, &c)) return false;
    const BlendRowFn row = BlendSpanKernel(mode, variant);
    if (!row) return true;
    const uint32_t op = static_cast<uint32_t>(opacity);
    for (int32_t j = 0; j < c.rows; ++j) row(dst.Row(c.dstY + j) + c.dstX, src.Row(c.srcTop + j) + c.srcLeft, c.width, op);
    return true;
}

bool ScaleBlt(const PixelView& dest, PixelRect clip, PixelRect dst, const PixelView* source, PixelRect src,
              int32_t mode, int32_t opacity, bool keepAlpha, uint32_t flags) {
    if (!source) return false;
    const int64_t dw = int64_t{dst.right} - dst.left, dh = int64_t{dst.bottom} - dst.top;
    const int64_t sw = int64_t{src.right} - src.left, sh = int64_t{src.bottom} - src.top;
    if (dw == 0 || dh == 0 || sw == 0 || sh == 0) return false;
    if (dw == sw && dh == sh) {
        int64_t x = dst.left, y = dst.top;
        int64_t sl = src.left, st = src.top, sr = src.right, sb = src.bottom;
        // With dst 10 to 50, clip 20 to 40 and src 0 to 40, sl becomes 10, x 20 and sr 30, so 20
        // columns are drawn at 20. A clip that misses dst gives sl >= sr, which Clip refuses.
        if (clip.left > dst.left) sl += int64_t{clip.left} - dst.left, x = clip.left;
        if (clip.top > dst.top) st += int64_t{clip.top} - dst.top, y = clip.top;
        if (dst.right > clip.right) sr -= int64_t{dst.right} - clip.right;
        if (dst.bottom > clip.bottom) sb -= int64_t{dst.bottom} - clip.bottom;
        // Whatever no 32-bit rect can hold is outside every picture.
        auto fits = [](int64_t v) { return v >= INT32_MIN && v <= INT32_MAX; };
        // x and y need no test, being copied from 32-bit rect sides.
        if (!fits(sl) || !fits(st) || !fits(sr) || !fits(sb)) return false;
        return BlendBlt(dest, static_cast<int32_t>(x), static_cast<int32_t>(y), *source, static_cast<int32_t>(sl),
                        static_cast<int32_t>(st), static_cast<int32_t>(sr), static_cast<int32_t>(sb), mode, opacity,
                        keepAlpha);
    }
    return ScaleBltScaled(dest, clip, dst, *source, src, mode, opacity, keepAlpha, flags);
}
