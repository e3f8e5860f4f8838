/*
 * Turns a blit's position, source rect, size and clip into the starting values for drawing it. The
 * nearest-sample path cuts source and destination to the clip and, when the sizes differ, adds an
 * integer error walk for each axis. The smoothed path runs one axis routine twice, for columns and
 * for rows. Both fill a local set-up and copy it out only on success, so the caller's stays
 * untouched when there is nothing to draw.
 */
#include "display/blt_setup.h"

#include <algorithm>
#include <utility>

namespace {

struct Rect64 {
    int64_t left, top, right, bottom;
};
Rect64 Wide(const RECT& r) { return {r.left, r.top, r.right, r.bottom}; }

// The clip given or the whole destination, cut to the destination.
Rect64 ClipOf(const SurfaceBase& dst, const RECT* clipRect) {
    Rect64 c = clipRect ? Wide(*clipRect) : Rect64{0, 0, dst.Width(), dst.Height()};
    c.left = std::max<int64_t>(c.left, 0);
    c.top = std::max<int64_t>(c.top, 0);
    c.right = std::min<int64_t>(c.right, dst.Width());
    c.bottom = std::min<int64_t>(c.bottom, dst.Height());
    // A clip wholly outside comes back inverted, such as left 700 and right 640, and is caught by
    // the callers' emptiness tests.
    return c;
}

bool Inside(const Rect64& r, const SurfaceBase& src) {
    return r.left >= 0 && r.top >= 0 && r.right <= src.Width() && r.bottom <= src.Height();
}

int32_t I32(int64_t v) { return static_cast<int32_t>(v); }

// One axis of the nearest scaled set-up: skip the clipped-off start.
void ScaledStart(int64_t clip_lo, int64_t* dst_lo, int64_t* src_lo, int64_t sw, int64_t dw, int64_t* err) {
    if (clip_lo > *dst_lo) {
        const int64_t c = clip_lo - *dst_lo;
        // The error starts at -dw and gains sw for each skipped pixel; whole source columns are
        // taken out of it. With sw 3, dw 8 and 4 pixels skipped, e is 4, so the source moves on by
        // 1 and the error is -4.
        const int64_t e = sw * c - dw;
        *err = e;
        if (e > 0) {
            const int64_t q = e / dw;
            *err = e - dw * (q + 1);
            *src_lo += q + 1;
        }
        *dst_lo = clip_lo;
    }
}

}  // namespace

bool SetupBltClip(BltSetup* out, const SurfaceBase& dst, const SurfaceBase& src, int32_t x, int32_t y,
                  const RECT* srcRect, const SIZE* size, const RECT* clipRect) {
    Rect64 s = srcRect ? Wide(*srcRect) : Rect64{0, 0, src.Width(), src.Height()};
    // A source rect reaching outside the source (a damaged file's) draws nothing.
    if (!Inside(s, src)) return false;
    const int64_t sw = s.right - s.left, sh = s.bottom - s.top;
    const Rect64 clip = ClipOf(dst, clipRect);
    Rect64 d;
    BltSetup st;
    if (!size || (size->cx == sw && size->cy == sh)) {
        st.unscaled = true;
        d = {x, y, int64_t{x} + sw, int64_t{y} + sh};
        // Each cut is measured from the unclipped edge, so the four do not affect one another.
        // With x at -3 and the clip at 0, the source loses its first 3 columns.
        if (clip.left > x) s.left += clip.left - x, d.left = clip.left;
        if (clip.top > y) s.top += clip.top - y, d.top = clip.top;
        if (int64_t{x} + sw > clip.right) s.right -= x + sw - clip.right, d.right = clip.right;
        if (int64_t{y} + sh > clip.bottom) s.bottom -= y + sh - clip.bottom, d.bottom = clip.bottom;
        // This also catches an empty or inverted source rect, which Inside lets through.
        if (!(s.left < s.right && s.top < s.bottom)) return false;
    } else {
        st.unscaled = false;
        const int64_t dw = size->cx, dh = size->cy;
        if (dw <= 0 || dh <= 0) return false;  // a negative size draws nothing here
        d = {x, y, int64_t{x} + dw, int64_t{y} + dh};
        int64_t ex = -dw, ey = -dh;
        ScaledStart(clip.left, &d.left, &s.left, sw, dw, &ex);
        ScaledStart(clip.top, &d.top, &s.top, sh, dh, &ey);
        d.right = std::min(d.right, clip.right);
        d.bottom = std::min(d.bottom, clip.bottom);
        if (!(s.left < s.right && s.top < s.bottom && d.left < d.right && d.top < d.bottom)) return false;
        // Whole source columns per pixel and the remainder over denX: 10 columns onto 4 pixels
        // give 2 and 2.
        st.stepX = I32(sw / dw);
        st.remX = I32(sw % dw);
        st.stepY = I32(sh / dh);
        st.remY = I32(sh % dh);
        // ex is at most 0 here, so the stored term is always negative.
        st.errX = I32(ex - 1);
        st.errY = I32(ey - 1);
        st.denX = I32(dw);
        st.denY = I32(dh);
    }
    // Clipped to the destination and inside the source: every value fits.
    st.srcRect = {I32(s.left), I32(s.top), I32(s.right), I32(s.bottom)};
    st.dstRect = {I32(d.left), I32(d.top), I32(d.right), I32(d.bottom)};
    *out = st;
    return true;
}

namespace {

// One axis of the smoothed set-up. lo/hi: the destination's unclipped
// edges; slo/shi: the source rect's; extent: the source picture's.
bool SmoothAxisOf(int64_t dlo, int64_t dhi, int64_t slo, int64_t shi, int64_t clip_lo, int64_t clip_hi,
                  int64_t extent, SmoothAxis* ax, int32_t* first) {
    int64_t dw = dhi - dlo, sw = shi - slo;
    // Two negative extents cancel out; the picture is mirrored only when the signs differ. Both
    // ranges are then put in ascending order.
    const bool mirrored = (dw < 0) != (sw < 0);
    if (dw < 0) std::swap(dlo, dhi), dw = -dw;
    if (sw < 0) std::swap(slo, shi), sw = -sw;
    if (slo >= shi || slo < 0 || shi > extent) return false;
    // A 16.16 step: 3 columns onto 2 pixels give 98304, stored below as step 1 and rem 32768.
    const int64_t step16 = sw * 65536 / dw;
    int64_t start = dlo, skip = 0;
    if (dlo < clip_lo) start = clip_lo, skip = clip_lo - dlo;
    const int64_t count = std::min(dhi, clip_hi) - start;
    if (count <= 0) return false;
    // Forward the walk runs on source columns; mirrored on columns counted
    // back from the rect's far edge.
    const int64_t pos = skip * step16 + (mirrored ? 0 : slo * 65536);
    ax->start = pos >> 16;
    ax->err = (pos & 0xFFFF) - 65536;
    ax->rem = step16 & 0xFFFF;
    ax->step = step16 >> 16;
    // Mirrored columns count back from high, so the rect's width bounds them: for columns 10 to
    // 13, walk column 0 is 13 and 3 is 10. Forward columns are the picture's own.
    ax->span = mirrored ? sw : extent;
    ax->count = static_cast<int32_t>(count);
    ax->mirrored = mirrored;
    ax->high = shi;
    *first = static_cast<int32_t>(start);
    return true;
}

}  // namespace

SmoothResult SetupBltClipFiltered(SmoothSetup* out, const SurfaceBase& dst, const SurfaceBase& src, int32_t x,
                                  int32_t y, const RECT* srcRect, const SIZE* size, const RECT* clipRect) {
    const Rect64 s = srcRect ? Wide(*srcRect) : Rect64{0, 0, src.Width(), src.Height()};
    // Without a size the picture is scaled to the destination's full size, whereas SetupBltClip
    // then draws unscaled.
    const int64_t w = size ? size->cx : dst.Width(), h = size ? size->cy : dst.Height();
    const int64_t sw = s.right - s.left, sh = s.bottom - s.top;
    // The zero test must come first, as SmoothAxisOf divides by the destination extent.
    if (w == 0 || h == 0 || sw == 0 || sh == 0) return SmoothResult::Nothing;
    if (w == sw && h == sh) return SmoothResult::Unscaled;
    const Rect64 clip = ClipOf(dst, clipRect);
    SmoothSetup st;
    if (!SmoothAxisOf(x, int64_t{x} + w, s.left, s.right, clip.left, clip.right, src.Width(), &st.x, &st.dstLeft))
        return SmoothResult::Nothing;
    if (!SmoothAxisOf(y, int64_t{y} + h, s.top, s.bottom, clip.top, clip.bottom, src.Height(), &st.y, &st.dstTop))
        return SmoothResult::Nothing;
    *out = st;
    return SmoothResult::Scaled;
}
