// Quadrilateral blits: nearest-sample texture walk of a convex outline.
#include "display/bg_quad.h"

#include <algorithm>

#include "display/bg.h"
#include "display/blt_rows.h"
#include "display/pixel_ops.h"
#include "display/quad_gather.h"
#include "display/quad_raster.h"

namespace {

using quad::Pt;

// The destination rect, cut to the clip when one is given.
bool ResolveClip(const SurfaceBase& dst, const RECT* clip, RECT* out) {
    // Right and bottom are exclusive. A 640 wide destination with a clip from -10 to 100 gives 0
    // to 100; a clip wholly outside leaves left >= right and returns false.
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

// The pixels of a span whose samples lie inside the source: one run, as
// each coordinate moves one way along the span. Positions wrap as the
// walk's stepping would, so a position reached is the true one.
bool InsideRun(int64_t u, int64_t v, int64_t du, int64_t dv, int64_t n, uint64_t sw, uint64_t sh, int64_t* first,
               int64_t* count) {
    // The position after k steps. The walk subtracts its step, so a negative dp moves forward in
    // the source. The arithmetic is unsigned because signed overflow would be undefined, while
    // unsigned wraps.
    auto at = [](int64_t p, int64_t dp, int64_t k) {
        return static_cast<int64_t>(static_cast<uint64_t>(p) - static_cast<uint64_t>(dp) * static_cast<uint64_t>(k));
    };
    auto inside = [&](int64_t k) {
        // The cast folds both bounds into one test: a negative coordinate such as -1 becomes a
        // huge unsigned value and fails the comparison with the width or height.
        return static_cast<uint64_t>(at(u, du, k) >> quad::kFrac) < sw &&
               static_cast<uint64_t>(at(v, dv, k) >> quad::kFrac) < sh;
    };
    // Closes in from both ends. With a source 4 wide, u starting at -2 and moving one pixel
    // forward over n = 8, the samples are -2 to 5; lo stops at 2 and hi at 5, so first is 2 and
    // count is 4, provided v stays inside.
    int64_t lo = 0;
    while (lo < n && !inside(lo)) ++lo;
    // No sample is inside; first and count are left unwritten, so the caller must not use them.
    if (lo == n) return false;
    // The backward scan needs no lower bound, because it stops at lo at the latest.
    int64_t hi = n - 1;
    while (!inside(hi)) --hi;
    *first = lo;
    *count = hi - lo + 1;
    return true;
}

// Each combination's rule: Px(d, s) for one pixel as the walk meets it, and
// Run(d, s, n) for a gathered run of samples. A rule with kDirect gathers
// into the destination itself, then Finish(d, n) completes the run.
template <class Self>
struct RunByPixel {
    // The default for rules without a row routine: samples go through a buffer and Run applies the
    // derived rule's Px to each. The cast to Self picks that Px at compile time, without a virtual
    // call.
    static constexpr bool kDirect = false;
    void Run(uint32_t* d, const uint32_t* s, int32_t n) const {
        for (int32_t i = 0; i < n; ++i) static_cast<const Self*>(this)->Px(d + i, s[i]);
    }
};
struct OverRule : RunByPixel<OverRule> {
    void Px(uint32_t* d, uint32_t s) const { OverPixel(d, &s); }
};
struct OverOpacityRule : RunByPixel<OverOpacityRule> {
    int32_t o;
    void Px(uint32_t* d, uint32_t s) const { OverPixelOpacity(d, &s, o); }
};
// Covers the destination with colour and full alpha. It can gather straight into the destination
// because the old pixel plays no part in the result.
struct OpaqueRule {
    static constexpr bool kDirect = true;
    void Px(uint32_t* d, uint32_t s) const { OverPixelOpaque(d, &s); }
    void Finish(uint32_t* d, int32_t n) const {
        // Gathering copies source pixels whole, including a top byte that isn't used as alpha in
        // an XRGB picture. Setting it makes the pixel opaque: 0x00123456 becomes 0xFF123456.
        for (int32_t i = 0; i < n; ++i) d[i] |= 0xFF000000u;
    }
};
struct CoverageRule : RunByPixel<CoverageRule> {
    int32_t o;
    void Px(uint32_t* d, uint32_t s) const { OverPixelCoverage(d, &s, o); }
};
// Each of the four bytes moved toward the source by its alpha; alpha 0
// leaves the destination as it was.
struct MixByAlphaRule {
    static constexpr bool kDirect = false;
    void Px(uint32_t* d, uint32_t s) const { *d = pixel::MixPixel(*d, s, static_cast<int32_t>(pixel::A(s))); }
    // Px and Run must give the same pixels, since the path and the source decide which of them is
    // used.
    void Run(uint32_t* d, const uint32_t* s, int32_t n) const { MixByAlphaRow(d, s, n); }
};
struct BlendRule {
    static constexpr bool kDirect = false;
    int32_t o;
    void Px(uint32_t* d, uint32_t s) const { BlendPixel(d, &s, o); }
    void Run(uint32_t* d, const uint32_t* s, int32_t n) const { BlendByAlphaXrgbRow(d, s, n, o); }
};
// The gathered samples are already the result, so Finish has nothing left to do.
struct CopyRule {
    static constexpr bool kDirect = true;
    void Px(uint32_t* d, uint32_t s) const { *d = s; }
    void Finish(uint32_t*, int32_t) const {}
};
// Colour bytes through the multiply tables at an opacity; d's alpha stays.
struct TableOpacityRule {
    static constexpr bool kDirect = false;
    int32_t o;
    void Px(uint32_t* d, uint32_t s) const { *d = TableOpacityXrgbPixel(*d, s, o); }
    void Run(uint32_t* d, const uint32_t* s, int32_t n) const { TableOpacityXrgbRow(d, s, n, o); }
};
struct AddAlphaRule : RunByPixel<AddAlphaRule> {
    int32_t o;
    void Px(uint32_t* d, uint32_t s) const { AddPixelAlpha(d, &s, o); }
};
struct AddRule : RunByPixel<AddRule> {
    int32_t o;
    void Px(uint32_t* d, uint32_t s) const { AddPixel(d, &s, o); }
};

// Pixel by pixel in the walk's order, or span by span: each span's run of
// samples inside the source gathered and handed to the rule in one go.
enum class QuadPath { Spans, ByPixel };

// Draws one quad with one rule. quad::Walk supplies the spans; the lambda turns each into pixels.
// Samples outside the source leave the destination pixel as it was, and the source is never
// clamped or repeated.
template <class Rule>
HRESULT QuadBlt(const SurfaceBase& dst, const SurfaceBase& src, const Pt* s, const Pt* d, const RECT* clip,
                bool exclusiveSpanEnd, const Rule& rule, QuadPath path) {
    RECT area;
    // An empty picture or a clip that leaves nothing is success with nothing drawn.
    if (dst.Empty() || src.Empty() || !ResolveClip(dst, clip, &area)) return S_OK;
    const uint64_t sw = static_cast<uint64_t>(src.Width());
    const uint64_t sh = static_cast<uint64_t>(src.Height());
    uint32_t* const* srows = src.Rows();
    // A picture drawn into itself reads what the span has already written.
    if (path == QuadPath::ByPixel || src.Bits() == dst.Bits()) {
        // A self-draw must go one pixel at a time, reading each sample just before its pixel is
        // written. Gathering a run ahead would read pixels before the earlier ones of the same
        // span had changed them.
        quad::Walk(d, s, area, exclusiveSpanEnd,
                   [&](int32_t y, int64_t x0, int64_t n, int64_t u, int64_t v, int64_t du, int64_t dv,
                       int64_t skipped) {
                       uint32_t* row = dst.Row(y);
                       // The start coordinates belong to x0, but drawing starts skipped pixels
                       // later. With skipped = 5, u and v move five steps so that they match the
                       // first drawn x.
                       u -= du * skipped;
                       v -= dv * skipped;
                       for (int64_t x = x0 + skipped; x < x0 + n; ++x) {
                           const uint64_t su = static_cast<uint64_t>(u >> quad::kFrac);
                           const uint64_t sv = static_cast<uint64_t>(v >> quad::kFrac);
                           // Both indices are tested before srows is read; a negative one has
                           // become a huge unsigned value and fails too.
                           if (su < sw && sv < sh) rule.Px(&row[x], srows[sv][su]);
                           u -= du;
                           v -= dv;
                       }
                   });
        return S_OK;
    }
    // Built once for all spans; it is needed only for gathering, so the pixel path above does
    // without it.
    const QuadSource source = MakeQuadSource(srows, src.Width(), src.Height());
    quad::Walk(d, s, area, exclusiveSpanEnd,
               [&](int32_t y, int64_t x0, int64_t n, int64_t u, int64_t v, int64_t du, int64_t dv, int64_t skipped) {
                   u -= du * skipped;
                   v -= dv * skipped;
                   int64_t first = 0, count = 0;
                   // u and v already stand at the first drawn pixel, so the run is searched in n -
                   // skipped pixels and first counts from there, not from x0.
                   if (!InsideRun(u, v, du, dv, n - skipped, sw, sh, &first, &count)) return;
                   auto step = [first](int64_t p, int64_t dp) {
                       return static_cast<int64_t>(static_cast<uint64_t>(p) -
                                                   static_cast<uint64_t>(dp) * static_cast<uint64_t>(first));
                   };
                   // Moves the sample position to the start of the inside run. From here on each
                   // of the m samples lies in the source, which the direct row pointer below
                   // depends on.
                   u = step(u, du);
                   v = step(v, dv);
                   // Three offsets add up: with x0 = 10, skipped = 5 and first = 2, writing starts
                   // at x = 17.
                   uint32_t* out = dst.Row(y) + x0 + skipped + first;
                   // Runs are at most a destination row long.
                   const int32_t m = static_cast<int32_t>(count);
                   // Three ways to draw the run: direct rules gather into the destination; an
                   // unscaled, unrotated run is read in place from the source row; the rest goes
                   // through a small buffer. The choice changes where samples are held, not which
                   // ones are used.
                   if constexpr (Rule::kDirect) {
                       GatherQuadSpan(out, source, u, v, du, dv, m);
                       rule.Finish(out, m);
                   } else if (dv == 0 && du == -quad::kOne) {
                       // One to one along a row: the samples are a run of the source row.
                       rule.Run(out, srows[v >> quad::kFrac] + (u >> quad::kFrac), m);
                   } else {
                       // Long runs are cut up so that the buffer can stay on the stack: 600 pixels
                       // go as 256, 256 and 88.
                       constexpr int32_t kChunk = 256;
                       uint32_t samples[kChunk];
                       for (int32_t i = 0; i < m; i += kChunk) {
                           const int32_t k = std::min(kChunk, m - i);
                           GatherQuadSpan(samples, source, u, v, du, dv, k);
                           rule.Run(out + i, samples, k);
                           // Moves on by a full chunk even after a short last one. That is
                           // harmless, as u and v aren't read again, and unsigned arithmetic keeps
                           // the extra step defined.
                           u = static_cast<int64_t>(static_cast<uint64_t>(u) - static_cast<uint64_t>(du) * kChunk);
                           v = static_cast<int64_t>(static_cast<uint64_t>(v) - static_cast<uint64_t>(dv) * kChunk);
                       }
                   }
               });
    return S_OK;
}

using ArgbSurface = Surface<PixelARGB>;
using XrgbSurface = Surface<PixelXRGB>;

// The wrappers for full opacity leave the opacity parameter unnamed. They keep it so that each
// combination takes the same arguments.
HRESULT QuadBltArgbOnArgb(const ArgbSurface& d, const ArgbSurface& s, const Pt* sq, const Pt* dq, int32_t,
                          const RECT* clip, bool excl, QuadPath path) {
    return QuadBlt(d, s, sq, dq, clip, excl, OverRule{}, path);
}
HRESULT QuadBltArgbOnArgbOpacity(const ArgbSurface& d, const ArgbSurface& s, const Pt* sq, const Pt* dq,
                                 int32_t o, const RECT* clip, bool excl, QuadPath path) {
    // The empty braces initialise the RunByPixel base, which comes first in the aggregate; without
    // them o would not line up with its member.
    return QuadBlt(d, s, sq, dq, clip, excl, OverOpacityRule{{}, o}, path);
}
HRESULT QuadBltXrgbOnArgb(const ArgbSurface& d, const XrgbSurface& s, const Pt* sq, const Pt* dq, int32_t,
                          const RECT* clip, bool excl, QuadPath path) {
    return QuadBlt(d, s, sq, dq, clip, excl, OpaqueRule{}, path);
}
HRESULT QuadBltXrgbOnArgbOpacity(const ArgbSurface& d, const XrgbSurface& s, const Pt* sq, const Pt* dq,
                                 int32_t o, const RECT* clip, bool excl, QuadPath path) {
    return QuadBlt(d, s, sq, dq, clip, excl, CoverageRule{{}, o}, path);
}
HRESULT QuadBltArgbOnXrgb(const XrgbSurface& d, const ArgbSurface& s, const Pt* sq, const Pt* dq, int32_t,
                          const RECT* clip, bool excl, QuadPath path) {
    return QuadBlt(d, s, sq, dq, clip, excl, MixByAlphaRule{}, path);
}
HRESULT QuadBltArgbOnXrgbOpacity(const XrgbSurface& d, const ArgbSurface& s, const Pt* sq, const Pt* dq,
                                 int32_t o, const RECT* clip, bool excl, QuadPath path) {
    // BlendRule has no base class, so its braces hold just the opacity.
    return QuadBlt(d, s, sq, dq, clip, excl, BlendRule{o}, path);
}
HRESULT QuadBltXrgbOnXrgb(const XrgbSurface& d, const XrgbSurface& s, const Pt* sq, const Pt* dq, int32_t,
                          const RECT* clip, bool excl, QuadPath path) {
    return QuadBlt(d, s, sq, dq, clip, excl, CopyRule{}, path);
}
HRESULT QuadBltXrgbOnXrgbOpacity(const XrgbSurface& d, const XrgbSurface& s, const Pt* sq, const Pt* dq,
                                 int32_t o, const RECT* clip, bool excl, QuadPath path) {
    return QuadBlt(d, s, sq, dq, clip, excl, TableOpacityRule{o}, path);
}
// The adding blits have no separate version for full opacity; 255 goes to the rule like other
// values.
HRESULT QuadBltAddArgb(const XrgbSurface& d, const ArgbSurface& s, const Pt* sq, const Pt* dq, int32_t o,
                       const RECT* clip, bool excl, QuadPath path) {
    return QuadBlt(d, s, sq, dq, clip, excl, AddAlphaRule{{}, o}, path);
}
HRESULT QuadBltAddXrgb(const XrgbSurface& d, const XrgbSurface& s, const Pt* sq, const Pt* dq, int32_t o,
                       const RECT* clip, bool excl, QuadPath path) {
    return QuadBlt(d, s, sq, dq, clip, excl, AddRule{{}, o}, path);
}

// The front end on wide corners, so that BltRectToQuad's computed fourth
// corner never overflows.
HRESULT BltQuadWide(IGBg* dest, IGBg* source, const Pt* srcQuad, const Pt* dstQuad, int32_t opacity,
                    const RECT* clip, bool exclusiveSpanEnd, int32_t mode, QuadPath path) {
    // Only the low eight bits count: 255 and -1 are both full opacity, while 256 becomes 0 and
    // draws nothing.
    const int32_t o = opacity & 0xFF;
    // Tested before the source, so an invisible draw succeeds even with a null source.
    if (o == 0) return S_OK;
    if (!source) return E_FAIL;
    const bool src_alpha = source->HasAlpha();
    // A destination with alpha returns from this branch without looking at mode; mode matters only
    // for destinations without alpha.
    if (dest->HasAlpha()) {
        const ArgbSurface d = ArgbView(dest);
        if (src_alpha) {
            const ArgbSurface s = ArgbView(source);
            // At 255 the plain rule is used, which takes no opacity; lower values need the rule
            // that scales by it.
            return o == 255 ? QuadBltArgbOnArgb(d, s, srcQuad, dstQuad, o, clip, exclusiveSpanEnd, path)
                            : QuadBltArgbOnArgbOpacity(d, s, srcQuad, dstQuad, o, clip, exclusiveSpanEnd, path);
        }
        const XrgbSurface s = XrgbView(source);
        return o == 255 ? QuadBltXrgbOnArgb(d, s, srcQuad, dstQuad, o, clip, exclusiveSpanEnd, path)
                        : QuadBltXrgbOnArgbOpacity(d, s, srcQuad, dstQuad, o, clip, exclusiveSpanEnd, path);
    }
    const XrgbSurface d = XrgbView(dest);
    switch (mode) {
        // Modes 0 and 2 draw alike here: ordinary blending, chosen by the source's alpha and the
        // opacity.
        case 0:
        case 2:
            if (src_alpha) {
                const ArgbSurface s = ArgbView(source);
                return o == 255 ? QuadBltArgbOnXrgb(d, s, srcQuad, dstQuad, o, clip, exclusiveSpanEnd, path)
                                : QuadBltArgbOnXrgbOpacity(d, s, srcQuad, dstQuad, o, clip, exclusiveSpanEnd, path);
            } else {
                const XrgbSurface s = XrgbView(source);
                return o == 255 ? QuadBltXrgbOnXrgb(d, s, srcQuad, dstQuad, o, clip, exclusiveSpanEnd, path)
                                : QuadBltXrgbOnXrgbOpacity(d, s, srcQuad, dstQuad, o, clip, exclusiveSpanEnd, path);
            }
        // Mode 1 adds the source to the destination; a source with alpha uses the rule that takes
        // its alpha into account.
        case 1:
            if (src_alpha) return QuadBltAddArgb(d, ArgbView(source), srcQuad, dstQuad, o, clip, exclusiveSpanEnd, path);
            return QuadBltAddXrgb(d, XrgbView(source), srcQuad, dstQuad, o, clip, exclusiveSpanEnd, path);
        // An unknown mode fails before a pixel is touched.
        default:
            return E_FAIL;
    }
}

HRESULT BltQuadPoints(IGBg* dest, IGBg* source, const POINT* srcQuad, const POINT* dstQuad, int32_t opacity,
                      const RECT* clip, bool exclusiveSpanEnd, int32_t mode, QuadPath path) {
    // Repeats the opacity test of BltQuadWide because the corners are checked next: at zero
    // opacity, null corner pointers still count as success.
    if ((opacity & 0xFF) == 0) return S_OK;
    if (!srcQuad || !dstQuad) return E_FAIL;
    // Widened to the type shared with BltRectToQuad, so both entries go through one front end.
    Pt s[4], d[4];
    for (int i = 0; i < 4; ++i) {
        s[i] = {srcQuad[i].x, srcQuad[i].y};
        d[i] = {dstQuad[i].x, dstQuad[i].y};
    }
    return BltQuadWide(dest, source, s, d, opacity, clip, exclusiveSpanEnd, mode, path);
}

}  // namespace

// Forces the pixel path for the whole quad, where BltQuad takes it only when the source and
// destination share their bits.
HRESULT BltQuadByPixel(IGBg* dest, IGBg* source, const POINT* srcQuad, const POINT* dstQuad, int32_t opacity,
                       const RECT* clip, bool exclusiveSpanEnd, int32_t mode) {
    return BltQuadPoints(dest, source, srcQuad, dstQuad, opacity, clip, exclusiveSpanEnd, mode, QuadPath::ByPixel);
}

HRESULT KestBg::BltQuad(IGBg* source, const POINT* srcQuad, const POINT* dstQuad, int32_t opacity,
                        const RECT* clip, bool exclusiveSpanEnd, int32_t mode) {
    return BltQuadPoints(this, source, srcQuad, dstQuad, opacity, clip, exclusiveSpanEnd, mode, QuadPath::Spans);
}

// Maps a source rectangle onto the parallelogram given by three points: the images of its top
// left, top right and bottom left corners. A null srcRect means the whole source.
HRESULT KestBg::BltRectToQuad(IGBg* source, const RECT* srcRect, const POINT* dstPoints, int32_t opacity,
                              const RECT* clip, int32_t mode) {
    if ((opacity & 0xFF) == 0) return S_OK;
    if (!source || !dstPoints) return E_FAIL;
    const RECT r = srcRect ? *srcRect : *source->GetRect();
    // Corner order is top left, top right, bottom left, bottom right, and the destination corners
    // below must follow the same order or the picture would be twisted.
    const Pt sq[4] = {{r.left, r.top}, {r.right, r.top}, {r.left, r.bottom}, {r.right, r.bottom}};
    const POINT p0 = dstPoints[0], p1 = dstPoints[1], p2 = dstPoints[2];
    // The fourth corner is p1 + p2 - p0. For (10,10), (110,20) and (0,60) it is (100,70). The sum
    // is made in 64 bits, since large coordinates could overflow a 32-bit POINT.
    const Pt dq[4] = {{p0.x, p0.y},
                      {p1.x, p1.y},
                      {p2.x, p2.y},
                      {int64_t{p1.x} + p2.x - p0.x, int64_t{p1.y} + p2.y - p0.y}};
    return BltQuadWide(this, source, sq, dq, opacity, clip, false, mode, QuadPath::Spans);
}
