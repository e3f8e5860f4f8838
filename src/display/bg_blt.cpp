// Rectangle blits between pictures and the alpha fill: a front end picks a
// path from the mode, the opacity and both alpha flags; a set-up clips and
// steps; one walk per path applies the path's pixel rule.
#include <algorithm>
#include <cstring>
#include <vector>

#include "core/diag.h"
#include "core/sjis.h"
#include "display/bg.h"
#include "display/blt_rows.h"
#include "display/blt_setup.h"
#include "display/pixel_ops.h"
#include "display/smooth_rows.h"
#include "pixel/blend_blt.h"

namespace {

using pixel::A;

// --- Pixel rules ---------------------------------------------------------
// Each path is a struct: Px(d, s) for one pixel; Row(d, s, n) for an
// unscaled run (by default Px over the run).
template <class Self>
struct RowByPixel {
    // Binds to the derived Px at compile time, so the call per pixel needs no virtual dispatch.
    // Self must be the struct that derives from this one, or the cast is invalid.
    void Row(uint32_t* d, const uint32_t* s, int32_t n) const {
        for (int32_t i = 0; i < n; ++i) static_cast<const Self*>(this)->Px(d + i, s[i]);
    }
};

struct ArgbOnArgb : RowByPixel<ArgbOnArgb> {
    void Px(uint32_t* d, uint32_t s) const { OverPixel(d, &s); }
};
struct ArgbOnArgbOpacity : RowByPixel<ArgbOnArgbOpacity> {
    int32_t o;
    void Px(uint32_t* d, uint32_t s) const { OverPixelOpacity(d, &s, o); }
};
struct XrgbOnArgb : RowByPixel<XrgbOnArgb> {
    void Px(uint32_t* d, uint32_t s) const { OverPixelOpaque(d, &s); }
};
struct XrgbOnArgbOpacity : RowByPixel<XrgbOnArgbOpacity> {
    int32_t o;
    void Px(uint32_t* d, uint32_t s) const { OverPixelCoverage(d, &s, o); }
};
// Px and Row are both given here because a plain copy has a faster run form. The two must give the
// same result, since WalkNearest picks between them by geometry and not by rule.
struct XrgbOnXrgb {
    void Px(uint32_t* d, uint32_t s) const { *d = s; }
    void Row(uint32_t* d, const uint32_t* s, int32_t n) const { CopyPixelRow(d, s, n); }
};
struct XrgbOnXrgbOpacity {
    int32_t o;
    void Px(uint32_t* d, uint32_t s) const { *d = pixel::MixPixel(*d, s, o); }
    void Row(uint32_t* d, const uint32_t* s, int32_t n) const { MixOpacityRow(d, s, n, o); }
};
struct ArgbOnXrgb {
    void Px(uint32_t* d, uint32_t s) const { *d = AlphaOverXrgbPixel(*d, s); }
    void Row(uint32_t* d, const uint32_t* s, int32_t n) const { AlphaOverXrgbRow(d, s, n); }
};
struct ArgbOnXrgbOpacity {
    int32_t o;
    void Px(uint32_t* d, uint32_t s) const { *d = AlphaOpacityXrgbPixel(*d, s, o); }
    void Row(uint32_t* d, const uint32_t* s, int32_t n) const { AlphaOpacityXrgbRow(d, s, n, o); }
};

// A pair of per-alpha weight tables, rebuilt only for a new weight pair.
struct WeightTables {
    uint32_t dst_weight, src_weight;
    uint32_t src[256], dst[256];

    // Fills both tables for one weight pair, byte by byte. With sw 0x808080, alpha 128 gives 128 *
    // 128 / 256 = 64 in each source byte. Alpha 255 takes the weight as it is, since 255 * 128 /
    // 256 would lose one and give 127. The destination weight falls from 255 at alpha 0 to dw at
    // alpha 255, so a dw byte of 255 keeps it at 255 throughout.
    void Use(uint32_t dw, uint32_t sw) {
        // Blt passes a dw of 0xFFFFFF, so its first call can't match the starting pair of zeros
        // and does build the tables.
        if (dw == dst_weight && sw == src_weight) return;
        dst_weight = dw;
        src_weight = sw;
        for (uint32_t i = 0; i < 256; ++i) {
            uint32_t s = 0, d = 0;
            for (int k = 0; k < 3; ++k) {
                const uint32_t swk = (sw >> (8 * k)) & 0xFF, dwk = (dw >> (8 * k)) & 0xFF;
                s |= (i < 255 ? i * swk / 256 : swk) << (8 * k);
                d |= (i < 255 ? 255 - i * (255 - dwk) / 256 : dwk) << (8 * k);
            }
            src[i] = s;
            dst[i] = d;
        }
    }
};
// The additive pair starts at (0, 0).
WeightTables g_add_weights{0, 0, {}, {}};

// c = floor(s.c * w.c / 256) + floor(d.c * v.c / 256), saturated when asked;
// the alpha byte written is 0.
template <bool Saturate>
uint32_t WeightedSum(uint32_t d, uint32_t s, uint32_t w, uint32_t v) {
    uint32_t out = 0;
    for (int k = 0; k < 3; ++k) {
        const int sh = 8 * k;
        // Each product is cut down to a byte before the sum. Source 200 at weight 128 gives 100,
        // destination 180 at weight 255 gives 179, and their sum of 279 is then held at 255.
        // Without that limit the carry would spill into the next colour byte.
        uint32_t c = (((s >> sh) & 0xFF) * ((w >> sh) & 0xFF) >> 8) + (((d >> sh) & 0xFF) * ((v >> sh) & 0xFF) >> 8);
        if (Saturate && c > 255) c = 255;
        out |= c << sh;
    }
    return out;
}

// Weights looked up by the source alpha; alpha 0 leaves d as it was.
template <bool Saturate>
struct TableWeighted : RowByPixel<TableWeighted<Saturate>> {
    const WeightTables* t;
    void Px(uint32_t* d, uint32_t s) const {
        const uint32_t a = A(s);
        if (a != 0) *d = WeightedSum<Saturate>(*d, s, t->src[a], t->dst[a]);
    }
};
using AddArgb = TableWeighted<true>;
struct AddXrgb : RowByPixel<AddXrgb> {
    uint32_t sw, dw;
    void Px(uint32_t* d, uint32_t s) const { *d = WeightedSum<true>(*d, s, sw, dw); }
};
struct FillThroughAlpha : RowByPixel<FillThroughAlpha> {
    uint32_t rgb;
    uint32_t o;
    void Px(uint32_t* d, uint32_t s) const {
        // The mask's alpha and the opacity make one weight. Alpha 128 with opacity 255 gives 32640
        // >> 8 = 127; a fill byte of 200 over 100 then becomes 99 + 50 = 149. The two weights add
        // up to 256, so the sum can't pass 255 and needs no saturation.
        const uint32_t w = (A(s) * o) >> 8;
        uint32_t out = 0;
        for (int k = 0; k < 3; ++k) {
            const int sh = 8 * k;
            out |= ((((rgb >> sh) & 0xFF) * w >> 8) + (((*d >> sh) & 0xFF) * (256 - w) >> 8)) << sh;
        }
        *d = out;
    }
};

// --- Nearest-sample walks ------------------------------------------------

uint32_t* RowOf(const SurfaceBase& v, int32_t y) {
    // The pitch counts bytes, hence the step through uint8_t. The 64-bit product keeps large row
    // offsets from overflowing.
    return reinterpret_cast<uint32_t*>(reinterpret_cast<uint8_t*>(v.Bits()) + static_cast<int64_t>(y) * v.GetPitch());
}

// Steps through the source with integer error terms: stepX is the whole advance per output pixel,
// and remX over denX is the fraction, which carries one extra pixel when the error reaches 0.
// CarryFirst applies that carry before sampling instead of after. With step 0, rem 1, den 2 and a
// starting error of -2, carrying after samples columns 0, 0, 1, 1, while carrying first samples 0,
// 1, 1, 2. Rows follow the same scheme.
template <bool CarryFirst, class Rule>
void WalkNearest(const BltSetup& st, const SurfaceBase& dst, const SurfaceBase& src, const Rule& rule) {
    const RECT& dr = st.dstRect;
    const int32_t width = dr.right - dr.left;
    if (st.unscaled) {
        for (int32_t j = 0; j < dr.bottom - dr.top; ++j)
            rule.Row(RowOf(dst, dr.top + j) + dr.left, RowOf(src, st.srcRect.top + j) + st.srcRect.left, width);
        return;
    }
    // Every row samples the same columns: worked out once, then each row's
    // samples are gathered and combined as one run (kept between blits, as
    // a transition draws one every frame). A picture drawn into itself
    // keeps the pixel-by-pixel order. Per thread: work threads blit too.
    const bool gather = src.Bits() != dst.Bits();
    thread_local std::vector<int32_t> columns;
    thread_local std::vector<uint32_t> samples;
    if (gather) {
        // The buffers keep their capacity between calls, so resizing allocates only when a wider
        // blit than before comes along on this thread.
        columns.resize(static_cast<size_t>(width));
        samples.resize(static_cast<size_t>(width));
        int32_t sx = st.srcRect.left, ex = st.errX;
        for (int32_t i = 0; i < width; ++i) {
            // This block and the pixel-by-pixel loop further down must step in the same way, or a
            // picture drawn into itself would sample other columns than one drawn from elsewhere.
            if (CarryFirst) {
                ex += st.remX;
                if (ex >= 0) ++sx, ex -= st.denX;
                columns[i] = sx;
                sx += st.stepX;
            } else {
                columns[i] = sx;
                sx += st.stepX;
                ex += st.remX;
                if (ex >= 0) ++sx, ex -= st.denX;
            }
        }
    }
    int32_t sy = st.srcRect.top, ey = st.errY;
    for (int32_t y = dr.top; y < dr.bottom; ++y) {
        if (CarryFirst) {
            ey += st.remY;
            if (ey >= 0) ++sy, ey -= st.denY;
        }
        uint32_t* d = RowOf(dst, y) + dr.left;
        const uint32_t* s = RowOf(src, sy);
        if (gather) {
            for (int32_t i = 0; i < width; ++i) samples[i] = s[columns[i]];
            rule.Row(d, samples.data(), width);
        } else {
            // The column walk starts afresh on each row here, because samples are read straight
            // from the source while earlier writes may already have changed it.
            int32_t sx = st.srcRect.left, ex = st.errX;
            for (int32_t i = 0; i < width; ++i) {
                if (CarryFirst) {
                    ex += st.remX;
                    if (ex >= 0) ++sx, ex -= st.denX;
                    rule.Px(d + i, s[sx]);
                    sx += st.stepX;
                } else {
                    rule.Px(d + i, s[sx]);
                    sx += st.stepX;
                    ex += st.remX;
                    if (ex >= 0) ++sx, ex -= st.denX;
                }
            }
        }
        sy += st.stepY;
        if (!CarryFirst) {
            ey += st.remY;
            if (ey >= 0) ++sy, ey -= st.denY;
        }
    }
}

// Clips first and walks only if something is left. A blit that is clipped away completely still
// counts as success.
template <bool CarryFirst, class Rule>
HRESULT NearestPath(const SurfaceBase& dst, const SurfaceBase& src, int32_t x, int32_t y, const RECT* srcRect,
                    const SIZE* size, const RECT* clipRect, const Rule& rule) {
    BltSetup st;
    if (SetupBltClip(&st, dst, src, x, y, srcRect, size, clipRect)) WalkNearest<CarryFirst>(st, dst, src, rule);
    return S_OK;
}

// --- Smoothed walk -------------------------------------------------------

// Where each output column samples, worked out once per blit: the walk's
// columns do not change from row to row.
struct SmoothColumns {
    std::vector<int32_t> left, right, weight, near;
    std::vector<uint64_t> lanes;
};

// Scales with interpolation in two stages. The column loop stores, for each output column, the two
// source columns and the weight between them; the row loop then picks two source rows and a
// vertical weight, and SmoothRow combines them. Positions advance in whole pixels plus 65536ths,
// with the error kept below 0.
void WalkSmoothed(const SmoothSetup& st, const SurfaceBase& dst, const SurfaceBase& src, SmoothRule rule,
                  int32_t opacity) {
    const SmoothAxis& ax = st.x;
    const SmoothAxis& ay = st.y;
    // How many columns of a row may read their right-hand neighbour.
    int64_t limit = ax.count;
    // With rem and step both 0 the division below would have a zero divisor, so a walk without a
    // fraction keeps the full count.
    if (ax.rem != 0) {
        // Divides the distance left before the edge, in 65536ths of a pixel, by the advance per
        // column. With span 10, start 0, step 0, rem 32768 and err -65536 this is 9 * 65536 /
        // 32768 = 18, so from column 18 on the right-hand neighbour is no longer read. The clamp
        // also turns a negative result, as from a very narrow source, into 0.
        const int64_t l = ((ax.span - ax.start - 2) * int64_t{65536} - ax.err) / (ax.step * int64_t{65536} + ax.rem);
        limit = std::clamp<int64_t>(l, 0, ax.count);
    }
    // Kept between blits, per thread: a transition draws one every frame.
    thread_local SmoothColumns cols;
    const size_t n = static_cast<size_t>(ax.count);
    cols.left.resize(n);
    cols.right.resize(n);
    cols.weight.resize(n);
    cols.lanes.resize(n);
    int64_t col = ax.start, ex = ax.err;
    for (int32_t i = 0; i < ax.count; ++i) {
        ex += ax.rem;
        if (ex >= 0) ++col, ex -= 65536;
        // The error runs from -65536 up to -1, and its second byte is the position between two
        // columns in 256ths. An error of -32768 gives -128 & 0xFF = 128, which is halfway.
        const int32_t fx = static_cast<int32_t>((ex >> 8) & 0xFF);
        // Stepping under one pixel, the walk's last columns would land one
        // past the source's edge; they stay on the edge column instead.
        const int64_t at = std::min(col, ax.span - 1);
        cols.left[i] = ax.Real(at);
        // A column without a neighbour names itself twice, so both samples are the same pixel and
        // nothing beyond the edge is read.
        cols.right[i] = i < limit && at + 1 < ax.span ? ax.Real(at + 1) : cols.left[i];
        cols.weight[i] = fx;
        // The multiplication copies the 16-bit factor into all four 16-bit lanes: 0x0080 becomes
        // 0x0080008000800080. The cast to uint16_t keeps a factor from spreading into the lane
        // above.
        cols.lanes[i] = static_cast<uint16_t>(SmoothFactor(rule, fx)) * 0x0001000100010001ull;
        col += ax.step;
    }
    // Groups whose columns lie within kSmoothGroup source pixels (scaling up,
    // or down a little) are read as one run; the run must end in the row.
    cols.near.assign(n / kSmoothGroup, -1);
    // Only full groups get an entry; columns left over at the end of the row have none. An entry
    // is the lowest source column of the group, or -1 where its columns lie too far apart or the
    // run would pass the row's end.
    for (size_t g = 0; g < cols.near.size(); ++g) {
        const size_t first = g * kSmoothGroup;
        int32_t lo = cols.left[first], hi = lo;
        for (size_t k = first; k < first + kSmoothGroup; ++k) {
            lo = std::min({lo, cols.left[k], cols.right[k]});
            hi = std::max({hi, cols.left[k], cols.right[k]});
        }
        if (hi - lo < kSmoothGroup && lo + kSmoothGroup <= src.Width()) cols.near[g] = lo;
    }
    // These pointers go into the thread's column vectors, so they have to be taken after the last
    // resize or assign and hold only until the next one.
    SmoothRowArgs row{};
    row.left = cols.left.data();
    row.right = cols.right.data();
    row.weight = cols.weight.data();
    row.lanes = cols.lanes.data();
    row.near = cols.near.data();
    row.count = ax.count;
    row.opacity = opacity;
    int64_t upper = ay.start;
    int64_t ey = ay.err;
    for (int32_t j = 0; j < ay.count; ++j) {
        ey += ay.rem;
        if (ey >= 0) ++upper, ey -= 65536;
        // On (or, stepping under one row, past) the last source row both
        // samples come from the last row, not from the row before it.
        int64_t top = upper, bottom = upper + 1;
        // Both indices move together, so an upper row that has run past the end is pulled back
        // along with the lower one.
        if (upper >= ay.span - 1) top = bottom = ay.span - 1;
        row.fy = static_cast<int32_t>((ey >> 8) & 0xFF);
        row.upper = RowOf(src, ay.Real(top));
        row.lower = RowOf(src, ay.Real(bottom));
        row.dst = RowOf(dst, st.dstTop + j) + st.dstLeft;
        SmoothRow(rule, row);
        upper += ay.step;
    }
}

// Lets the set-up decide whether there is anything to smooth. An unscaled blit needs no
// interpolation and goes to the nearest walk with the plain rule, so callers must pass a plain
// rule and a SmoothRule that stand for the same blend.
template <class Plain>
HRESULT SmoothPath(const SurfaceBase& dst, const SurfaceBase& src, int32_t x, int32_t y, const RECT* srcRect,
                   const SIZE* size, const RECT* clipRect, SmoothRule rule, int32_t opacity, const Plain& plain) {
    SmoothSetup st;
    switch (SetupBltClipFiltered(&st, dst, src, x, y, srcRect, size, clipRect)) {
    case SmoothResult::Nothing: return S_OK;
    case SmoothResult::Unscaled: return NearestPath<false>(dst, src, x, y, srcRect, size, clipRect, plain);
    case SmoothResult::Scaled: WalkSmoothed(st, dst, src, rule, opacity); return S_OK;
    }
    return S_OK;
}

PixelView RecordOf(IGBg* bg) {
    return {bg->GetBits(), bg->GetPitch(), bg->GetRect()->right, bg->GetRect()->bottom};
}
PixelRect RectOf(const RECT& r) { return {r.left, r.top, r.right, r.bottom}; }

void ReportMissingSource() {
    static bool reported = false;
    if (reported) return;
    reported = true;
    WriteLog(SystemLog(), "%s", SJIS("KestBg::Blt ソース画像が指定されていません"));
}

}  // namespace

HRESULT KestBg::SetupBltClip(BltSetup* setup, IGBg* source, int32_t x, int32_t y, const RECT* srcRect,
                             const SIZE* size, const RECT* clipRect) {
    // Both pictures need pixels before views of them are made. The views are ARGB whatever the
    // alpha flags say, since only geometry is worked out here.
    if (!source || !bits_ || !source->GetBits()) return E_FAIL;
    const Surface<PixelARGB> d = ArgbView(this), s = ArgbView(source);
    // The leading :: is needed: inside the class the plain name would find this method instead of
    // the free function.
    return ::SetupBltClip(setup, d, s, x, y, srcRect, size, clipRect) ? S_OK : E_FAIL;
}

HRESULT KestBg::Blt(IGBg* source, int32_t x, int32_t y, int32_t opacity, const RECT* srcRect, const SIZE* size,
                    const RECT* clipRect, int32_t mode) {
    // A missing source draws nothing; it is noted once, not fatal.
    if (!source) {
        ReportMissingSource();
        return S_OK;
    }
    // An opacity of 256 therefore counts as 0 and draws nothing.
    const int32_t o = opacity & 0xFF;
    if (o == 0 || !bits_ || !source->GetBits()) return S_OK;
    // Handled ahead of the alpha checks, so this mode works the same way into it for pictures with
    // and without alpha.
    if (mode == 14) {
        const PixelView dv = RecordOf(this), sv = RecordOf(source);
        const PixelRect clip = clipRect ? RectOf(*clipRect) : PixelRect{0, 0, dv.width, dv.height};
        const PixelRect src = srcRect ? RectOf(*srcRect) : PixelRect{0, 0, sv.width, sv.height};
        // Without a size the target is as large as this picture, not as large as the source.
        const int32_t w = size ? size->cx : dv.width, h = size ? size->cy : dv.height;
        // Added in 64 bits, because x plus a large width could overflow 32 bits; a target whose
        // far edge doesn't fit is not drawn.
        const int64_t right = int64_t{x} + w, bottom = int64_t{y} + h;
        if (right > INT32_MAX || bottom > INT32_MAX) return S_OK;
        ScaleBlt(dv, clip, {x, y, static_cast<int32_t>(right), static_cast<int32_t>(bottom)}, &sv, src, 21, o,
                 has_alpha_, 0);
        return S_OK;
    }
    const bool src_alpha = source->HasAlpha();
    // For a destination with alpha the mode plays no further part: the two alpha flags and the
    // opacity alone choose the rule. These paths carry first, while those onto a picture without
    // alpha carry after sampling, so the same scaled blit can pick different source columns.
    if (has_alpha_) {
        const Surface<PixelARGB> d = ArgbView(this);
        if (src_alpha) {
            const Surface<PixelARGB> s = ArgbView(source);
            if (o == 255) return NearestPath<true>(d, s, x, y, srcRect, size, clipRect, ArgbOnArgb{});
            // The empty braces initialise the RowByPixel base, which comes before the rule's own
            // fields.
            return NearestPath<true>(d, s, x, y, srcRect, size, clipRect, ArgbOnArgbOpacity{{}, o});
        }
        const Surface<PixelXRGB> s = XrgbView(source);
        if (o == 255) return NearestPath<true>(d, s, x, y, srcRect, size, clipRect, XrgbOnArgb{});
        return NearestPath<true>(d, s, x, y, srcRect, size, clipRect, XrgbOnArgbOpacity{{}, o});
    }
    const Surface<PixelXRGB> d = XrgbView(this);
    switch (mode) {
    case 0:
        if (src_alpha) {
            const Surface<PixelARGB> s = ArgbView(source);
            if (o == 255) return NearestPath<false>(d, s, x, y, srcRect, size, clipRect, ArgbOnXrgb{});
            return NearestPath<false>(d, s, x, y, srcRect, size, clipRect, ArgbOnXrgbOpacity{o});
        } else {
            const Surface<PixelXRGB> s = XrgbView(source);
            if (o == 255) return NearestPath<false>(d, s, x, y, srcRect, size, clipRect, XrgbOnXrgb{});
            return NearestPath<false>(d, s, x, y, srcRect, size, clipRect, XrgbOnXrgbOpacity{o});
        }
    case 1: {
        // Spreads the opacity over the three colour bytes, so 128 becomes 0x808080. The
        // destination weight stays at 255 per byte whatever the opacity.
        const uint32_t sw = static_cast<uint32_t>(o) * 0x010101u, dw = 0xFFFFFFu;
        if (src_alpha) {
            g_add_weights.Use(dw, sw);
            return NearestPath<false>(d, ArgbView(source), x, y, srcRect, size, clipRect, AddArgb{{}, &g_add_weights});
        }
        return NearestPath<false>(d, XrgbView(source), x, y, srcRect, size, clipRect, AddXrgb{{}, sw, dw});
    }
    case 2: {
        // Without a size the source rect stretches over the whole picture.
        const SIZE whole{rect_.right, rect_.bottom};
        const SIZE* area = size ? size : &whole;
        if (src_alpha) {
            const Surface<PixelARGB> s = ArgbView(source);
            if (o == 255) return SmoothPath(d, s, x, y, srcRect, area, clipRect, SmoothRule::Argb, o, ArgbOnXrgb{});
            return SmoothPath(d, s, x, y, srcRect, area, clipRect, SmoothRule::ArgbOpacity, o,
                              ArgbOnXrgbOpacity{o});
        }
        const Surface<PixelXRGB> s = XrgbView(source);
        if (o == 255) return SmoothPath(d, s, x, y, srcRect, area, clipRect, SmoothRule::Xrgb, o, XrgbOnXrgb{});
        return SmoothPath(d, s, x, y, srcRect, area, clipRect, SmoothRule::XrgbOpacity, o, XrgbOnXrgbOpacity{o});
    }
    default: return S_OK;
    }
}

HRESULT KestBg::FillAlpha(IGBg* source, int32_t x, int32_t y, uint32_t rgb, int32_t opacity, const RECT* srcRect,
                          const SIZE* size, const RECT* clip) {
    if (!source) return E_FAIL;
    // An alpha source acts as a mask: its colours are ignored and its alpha sets how much of rgb
    // lands on each pixel. A source without alpha has no mask to offer, so the code further down
    // fills a plain rectangle instead.
    if (source->HasAlpha()) {
        const uint32_t o = static_cast<uint32_t>(opacity & 0xFF);
        if (o == 0) return S_OK;
        // A failed set-up means there is nothing to draw, which counts as success here.
        if (FAILED(SetupBltClip(&blt_setup_, source, x, y, srcRect, size, clip))) return S_OK;
        WalkNearest<false>(blt_setup_, ArgbView(this), ArgbView(source), FillThroughAlpha{{}, rgb, o});
        return S_OK;
    }
    if (source->GetTag() != -1) {
        ShowErrorMessage(ErrorBox(), "%s", "FillAlpha:Can't use  this method");
        return E_FAIL;
    }
    int32_t w = 0, h = 0;
    if (size) {
        w = size->cx;
        h = size->cy;
    } else {
        source->GetSize(&w, &h);
    }
    // The far edges are summed in 64 bits and held at INT32_MAX, so a huge size near the right or
    // bottom can't wrap round to a negative edge.
    const RECT area{x, y, static_cast<int32_t>(std::min<int64_t>(int64_t{x} + w, INT32_MAX)),
                    static_cast<int32_t>(std::min<int64_t>(int64_t{y} + h, INT32_MAX))};
    return FillRect(rgb, opacity, &area, clip, 0);
}
