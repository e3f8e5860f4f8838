// Quadrilateral blits: nearest-sample texture walk of a convex outline.
#include <algorithm>

#include "display/bg.h"
#include "display/blt_rows.h"
#include "display/pixel_ops.h"
#include "display/pixel_runs.h"
#include "display/quad_raster.h"

namespace {

using quad::Pt;

// The destination rect, cut to the clip when one is given.
bool ResolveClip(const SurfaceBase& dst, const RECT* clip, RECT* out) {
    const RECT& r = *dst.GetRect();
    *out = r;
    if (clip) {
        out->left = std::max(r.left, clip->left);
        out->top = std::max(r.top, clip->top);
        out->right = std::min(r.right, clip->right);
        out->bottom = std::min(r.bottom, clip->bottom);
    }
    return out->left < out->right && out->top < out->bottom;
}

template <class Op>
HRESULT QuadBlt(const SurfaceBase& dst, const SurfaceBase& src, const Pt* s, const Pt* d, const RECT* clip,
                bool exclusiveSpanEnd, Op op) {
    RECT area;
    if (dst.Empty() || !ResolveClip(dst, clip, &area)) return S_OK;
    const uint64_t sw = src.Empty() ? 0 : static_cast<uint64_t>(src.Width());
    const uint64_t sh = src.Empty() ? 0 : static_cast<uint64_t>(src.Height());
    uint32_t* const* srows = src.Rows();
    quad::Walk(d, s, area, exclusiveSpanEnd,
               [&](int32_t y, int64_t x0, int64_t n, int64_t u, int64_t v, int64_t du, int64_t dv, int64_t skipped) {
                   uint32_t* row = dst.Row(y);
                   u -= du * skipped;
                   v -= dv * skipped;
                   if constexpr (requires { Op::Run; }) {
                       // Gather the samples, then combine the run in one go;
                       // a sample outside the source is the op's neutral pixel.
                       constexpr int64_t kChunk = 256;
                       uint32_t gathered[kChunk];
                       for (int64_t x = x0 + skipped; x < x0 + n;) {
                           const int64_t m = std::min(kChunk, x0 + n - x);
                           const uint64_t sv0 = static_cast<uint64_t>(v >> quad::kFrac);
                           if (dv == 0 && sv0 < sh) {
                               const uint32_t* srow = srows[sv0];
                               for (int64_t i = 0; i < m; ++i) {
                                   const uint64_t su = static_cast<uint64_t>(u >> quad::kFrac);
                                   gathered[i] = su < sw ? srow[su] : Op::kNeutral;
                                   u -= du;
                               }
                           } else {
                               for (int64_t i = 0; i < m; ++i) {
                                   const uint64_t su = static_cast<uint64_t>(u >> quad::kFrac);
                                   const uint64_t sv = static_cast<uint64_t>(v >> quad::kFrac);
                                   gathered[i] = (su < sw && sv < sh) ? srows[sv][su] : Op::kNeutral;
                                   u -= du;
                                   v -= dv;
                               }
                           }
                           Op::Run(row + x, gathered, m);
                           x += m;
                       }
                       return;
                   }
                   if constexpr (requires { &Op::RunInside; }) {
                       // No sample is neutral here: a gathered run is combined
                       // in one go only when it lies wholly inside the source.
                       constexpr int64_t kChunk = 256;
                       uint32_t gathered[kChunk];
                       bool inside[kChunk];
                       for (int64_t x = x0 + skipped; x < x0 + n;) {
                           const int64_t m = std::min(kChunk, x0 + n - x);
                           bool all = true;
                           for (int64_t i = 0; i < m; ++i) {
                               const uint64_t su = static_cast<uint64_t>(u >> quad::kFrac);
                               const uint64_t sv = static_cast<uint64_t>(v >> quad::kFrac);
                               inside[i] = su < sw && sv < sh;
                               if (inside[i]) gathered[i] = srows[sv][su];
                               all = all && inside[i];
                               u -= du;
                               v -= dv;
                           }
                           if (all) {
                               op.RunInside(row + x, gathered, m);
                           } else {
                               for (int64_t i = 0; i < m; ++i)
                                   if (inside[i]) op(&row[x + i], &gathered[i]);
                           }
                           x += m;
                       }
                       return;
                   }
                   if (dv == 0) {
                       // One source row for the whole span.
                       const uint64_t sv = static_cast<uint64_t>(v >> quad::kFrac);
                       if (sv >= sh) return;
                       const uint32_t* srow = srows[sv];
                       for (int64_t x = x0 + skipped; x < x0 + n; ++x) {
                           const uint64_t su = static_cast<uint64_t>(u >> quad::kFrac);
                           if (su < sw) op(&row[x], &srow[su]);
                           u -= du;
                       }
                       return;
                   }
                   for (int64_t x = x0 + skipped; x < x0 + n; ++x) {
                       const uint64_t su = static_cast<uint64_t>(u >> quad::kFrac);
                       const uint64_t sv = static_cast<uint64_t>(v >> quad::kFrac);
                       if (su < sw && sv < sh) op(&row[x], &srows[sv][su]);
                       u -= du;
                       v -= dv;
                   }
               });
    return S_OK;
}

// Each of the four bytes moved toward the source by its alpha; alpha 0
// leaves the destination as it was.
struct MixByAlpha {
    static constexpr uint32_t kNeutral = 0;
    static void Run(uint32_t* d, const uint32_t* s, int64_t n) { pixel::MixByAlphaRun(d, s, n); }
    void operator()(uint32_t* d, const uint32_t* s) const { *d = pixel::MixPixel(*d, *s, pixel::A(*s)); }
};

// Colour bytes through the multiply tables at an opacity; d's alpha stays.
struct TableOpacity {
    int32_t o;
    void RunInside(uint32_t* d, const uint32_t* s, int64_t n) const {
        TableOpacityXrgbRow(d, s, static_cast<int32_t>(n), o);
    }
    void operator()(uint32_t* d, const uint32_t* s) const { *d = TableOpacityXrgbPixel(*d, *s, o); }
};

using ArgbSurface = Surface<PixelARGB>;
using XrgbSurface = Surface<PixelXRGB>;

HRESULT QuadBltArgbOnArgb(const ArgbSurface& d, const ArgbSurface& s, const Pt* sq, const Pt* dq, int32_t,
                          const RECT* clip, bool excl) {
    return QuadBlt(d, s, sq, dq, clip, excl, [](uint32_t* p, const uint32_t* q) { OverPixel(p, q); });
}
HRESULT QuadBltArgbOnArgbOpacity(const ArgbSurface& d, const ArgbSurface& s, const Pt* sq, const Pt* dq,
                                 int32_t o, const RECT* clip, bool excl) {
    return QuadBlt(d, s, sq, dq, clip, excl, [o](uint32_t* p, const uint32_t* q) { OverPixelOpacity(p, q, o); });
}
HRESULT QuadBltXrgbOnArgb(const ArgbSurface& d, const XrgbSurface& s, const Pt* sq, const Pt* dq, int32_t,
                          const RECT* clip, bool excl) {
    return QuadBlt(d, s, sq, dq, clip, excl, [](uint32_t* p, const uint32_t* q) { OverPixelOpaque(p, q); });
}
HRESULT QuadBltXrgbOnArgbOpacity(const ArgbSurface& d, const XrgbSurface& s, const Pt* sq, const Pt* dq,
                                 int32_t o, const RECT* clip, bool excl) {
    return QuadBlt(d, s, sq, dq, clip, excl, [o](uint32_t* p, const uint32_t* q) { OverPixelCoverage(p, q, o); });
}
HRESULT QuadBltArgbOnXrgb(const XrgbSurface& d, const ArgbSurface& s, const Pt* sq, const Pt* dq, int32_t,
                          const RECT* clip, bool excl) {
    return QuadBlt(d, s, sq, dq, clip, excl, MixByAlpha{});
}
HRESULT QuadBltArgbOnXrgbOpacity(const XrgbSurface& d, const ArgbSurface& s, const Pt* sq, const Pt* dq,
                                 int32_t o, const RECT* clip, bool excl) {
    return QuadBlt(d, s, sq, dq, clip, excl, [o](uint32_t* p, const uint32_t* q) { BlendPixel(p, q, o); });
}
HRESULT QuadBltXrgbOnXrgb(const XrgbSurface& d, const XrgbSurface& s, const Pt* sq, const Pt* dq, int32_t,
                          const RECT* clip, bool excl) {
    return QuadBlt(d, s, sq, dq, clip, excl, [](uint32_t* p, const uint32_t* q) { *p = *q; });
}
HRESULT QuadBltXrgbOnXrgbOpacity(const XrgbSurface& d, const XrgbSurface& s, const Pt* sq, const Pt* dq,
                                 int32_t o, const RECT* clip, bool excl) {
    return QuadBlt(d, s, sq, dq, clip, excl, TableOpacity{o});
}
HRESULT QuadBltAddArgb(const XrgbSurface& d, const ArgbSurface& s, const Pt* sq, const Pt* dq, int32_t o,
                       const RECT* clip, bool excl) {
    return QuadBlt(d, s, sq, dq, clip, excl, [o](uint32_t* p, const uint32_t* q) { AddPixelAlpha(p, q, o); });
}
HRESULT QuadBltAddXrgb(const XrgbSurface& d, const XrgbSurface& s, const Pt* sq, const Pt* dq, int32_t o,
                       const RECT* clip, bool excl) {
    return QuadBlt(d, s, sq, dq, clip, excl, [o](uint32_t* p, const uint32_t* q) { AddPixel(p, q, o); });
}

// The front end on wide corners, so that BltRectToQuad's computed fourth
// corner never overflows.
HRESULT BltQuadWide(IGBg* dest, IGBg* source, const Pt* srcQuad, const Pt* dstQuad, int32_t opacity,
                    const RECT* clip, bool exclusiveSpanEnd, int32_t mode) {
    const int32_t o = opacity & 0xFF;
    if (o == 0) return S_OK;
    if (!source) return E_FAIL;
    const bool src_alpha = source->HasAlpha();
    if (dest->HasAlpha()) {
        const ArgbSurface d = ArgbView(dest);
        if (src_alpha) {
            const ArgbSurface s = ArgbView(source);
            return o == 255 ? QuadBltArgbOnArgb(d, s, srcQuad, dstQuad, o, clip, exclusiveSpanEnd)
                            : QuadBltArgbOnArgbOpacity(d, s, srcQuad, dstQuad, o, clip, exclusiveSpanEnd);
        }
        const XrgbSurface s = XrgbView(source);
        return o == 255 ? QuadBltXrgbOnArgb(d, s, srcQuad, dstQuad, o, clip, exclusiveSpanEnd)
                        : QuadBltXrgbOnArgbOpacity(d, s, srcQuad, dstQuad, o, clip, exclusiveSpanEnd);
    }
    const XrgbSurface d = XrgbView(dest);
    switch (mode) {
        case 0:
        case 2:
            if (src_alpha) {
                const ArgbSurface s = ArgbView(source);
                return o == 255 ? QuadBltArgbOnXrgb(d, s, srcQuad, dstQuad, o, clip, exclusiveSpanEnd)
                                : QuadBltArgbOnXrgbOpacity(d, s, srcQuad, dstQuad, o, clip, exclusiveSpanEnd);
            } else {
                const XrgbSurface s = XrgbView(source);
                return o == 255 ? QuadBltXrgbOnXrgb(d, s, srcQuad, dstQuad, o, clip, exclusiveSpanEnd)
                                : QuadBltXrgbOnXrgbOpacity(d, s, srcQuad, dstQuad, o, clip, exclusiveSpanEnd);
            }
        case 1:
            if (src_alpha) return QuadBltAddArgb(d, ArgbView(source), srcQuad, dstQuad, o, clip, exclusiveSpanEnd);
            return QuadBltAddXrgb(d, XrgbView(source), srcQuad, dstQuad, o, clip, exclusiveSpanEnd);
        default:
            return E_FAIL;
    }
}

}  // namespace

HRESULT KestBg::BltQuad(IGBg* source, const POINT* srcQuad, const POINT* dstQuad, int32_t opacity,
                        const RECT* clip, bool exclusiveSpanEnd, int32_t mode) {
    if ((opacity & 0xFF) == 0) return S_OK;
    if (!srcQuad || !dstQuad) return E_FAIL;
    Pt s[4], d[4];
    for (int i = 0; i < 4; ++i) {
        s[i] = {srcQuad[i].x, srcQuad[i].y};
        d[i] = {dstQuad[i].x, dstQuad[i].y};
    }
    return BltQuadWide(this, source, s, d, opacity, clip, exclusiveSpanEnd, mode);
}

HRESULT KestBg::BltRectToQuad(IGBg* source, const RECT* srcRect, const POINT* dstPoints, int32_t opacity,
                              const RECT* clip, int32_t mode) {
    if ((opacity & 0xFF) == 0) return S_OK;
    if (!source || !dstPoints) return E_FAIL;
    const RECT r = srcRect ? *srcRect : *source->GetRect();
    const Pt sq[4] = {{r.left, r.top}, {r.right, r.top}, {r.left, r.bottom}, {r.right, r.bottom}};
    const POINT p0 = dstPoints[0], p1 = dstPoints[1], p2 = dstPoints[2];
    const Pt dq[4] = {{p0.x, p0.y},
                      {p1.x, p1.y},
                      {p2.x, p2.y},
                      {int64_t{p1.x} + p2.x - p0.x, int64_t{p1.y} + p2.y - p0.y}};
    return BltQuadWide(this, source, sq, dq, opacity, clip, false, mode);
}
