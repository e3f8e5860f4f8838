// Solid-colour fills of rectangles and quadrilaterals.
#include <algorithm>

#include "core/geometry.h"
#include "display/bg.h"
#include "display/pixel_ops.h"
#include "display/pixel_runs.h"
#include "display/quad_raster.h"

namespace {

using ArgbSurface = Surface<PixelARGB>;
using XrgbSurface = Surface<PixelXRGB>;

// Source-over of the colour with a fixed coverage onto pixels with alpha.
// The weights depend only on the destination's alpha, so they are worked
// out once per call for all 256 values.
struct CoverageFill {
    // All that a destination alpha value decides about the result: the colour's finished share,
    // the new alpha, and the table row that scales the old colour. Span then needs one lookup per
    // pixel and no division.
    struct Entry {
        uint8_t colour[3];  // MulTable[ws][c] for blue, green, red
        uint8_t alpha;
        const uint8_t* keep;  // MulTable[wd]
    };
    Entry by_alpha[256];

    // Works out source-over for each destination alpha. sa is the colour's coverage and da what
    // remains of the old alpha beneath it; ws and wd are their shares of the total, scaled to 255.
    // With sa 128 and da 64 the total is 192, ws is 128 * 255 / 192 = 170 and wd is 64 * 255 / 192
    // = 85.
    CoverageFill(uint32_t rgb, int32_t coverage) {
        const uint32_t sa = static_cast<uint32_t>(coverage & 0xFF);
        for (uint32_t a = 0; a < 256; ++a) {
            const uint32_t da = MulTable[a][255 - sa];
            const uint32_t total = sa + da;
            Entry& e = by_alpha[a];
            e.alpha = static_cast<uint8_t>(total);
            // The total is the divisor below, so 0 has to leave the loop body before it.
            if (total == 0) {
                // Nothing on either side: the colour bytes stay.
                e.colour[0] = e.colour[1] = e.colour[2] = 0;
                e.keep = MulTable[255];
                continue;
            }
            const uint32_t ws = sa * 255 / total, wd = da * 255 / total;
            for (int i = 0; i < 3; ++i) e.colour[i] = MulTable[ws][(rgb >> (8 * i)) & 0xFF];
            // Points into the shared MulTable instead of copying it, so the tables must be built
            // before a fill is constructed.
            e.keep = MulTable[wd];
        }
    }
    void Span(uint32_t* p, int64_t n) const {
        for (int64_t i = 0; i < n; ++i) {
            const uint32_t d = p[i];
            const Entry& e = by_alpha[d >> 24];
            p[i] = pixel::Pack(e.colour[0] + e.keep[pixel::B(d)], e.colour[1] + e.keep[pixel::G(d)],
                               e.colour[2] + e.keep[pixel::R(d)], e.alpha);
        }
    }
};

// Colour bytes MulTable[o][c] + InvMulTable[o][d]; the alpha byte stays.
struct MixFill {
    uint8_t add[4];
    uint16_t mul[4];

    // Prepares one addend and one multiplier per byte of the pixel. At opacity 128 a colour byte
    // of 200 over 100 gives an addend of 100 and a multiplier of 127, and 100 * 127 / 255 = 49
    // makes 149.
    MixFill(uint32_t rgb, int32_t opacity) {
        const uint32_t o = static_cast<uint32_t>(opacity & 0xFF);
        for (int k = 0; k < 3; ++k) {
            add[k] = MulTable[o][(rgb >> (8 * k)) & 0xFF];
            mul[k] = static_cast<uint16_t>(255 - o);  // InvMulTable[o][d] = floor(d * (255 - o) / 255)
        }
        add[3] = 0;
        mul[3] = 255;  // floor(d * 255 / 255) = d
    }
    void Span(uint32_t* p, int64_t n) const { pixel::MulAddRun(p, n, add, mul); }
};

// Colour bytes min(255, d + c); the colour's alpha byte is 0, so alpha stays.
struct AddFill {
    uint32_t colour;
    explicit AddFill(uint32_t rgb) : colour(rgb & 0x00FFFFFFu) {}
    void Span(uint32_t* p, int64_t n) const { pixel::AddSaturateRun(p, n, colour); }
};

struct SolidFill {
    uint32_t value;
    void Span(uint32_t* p, int64_t n) const { pixel::SolidRun(p, n, value); }
};

// The colour's bytes scaled by the opacity, for the additive paths.
uint32_t ScaledColour(uint32_t rgb, int32_t opacity) {
    const uint8_t* m = MulTable[opacity & 0xFF];
    return pixel::Pack(m[pixel::B(rgb)], m[pixel::G(rgb)], m[pixel::R(rgb)], 0);
}


// Starts from the whole picture and only ever narrows that area, so neither rect nor clip can lead
// to a write outside it. A null clip or rect leaves the area as it is, and an empty intersection
// ends the call as a success.
template <class Filler>
HRESULT FillRectWith(const SurfaceBase& view, const RECT* rect, const RECT* clip, const Filler& f) {
    if (view.Empty()) return S_OK;
    RECT area = *view.GetRect();
    if (clip && !IntersectRect(area, area, *clip)) return S_OK;
    if (rect && !IntersectRect(area, area, *rect)) return S_OK;
    // A full-width fill becomes one call: 1920 by 1080 is a single run of 2073600 pixels. The
    // length is multiplied in 64 bits.
    if (area.left == 0 && area.right == view.Width()) {
        // Rows have no padding: full-width rows are one run.
        f.Span(view.Row(area.top), int64_t{area.bottom - area.top} * view.Width());
        return S_OK;
    }
    for (int32_t y = area.top; y < area.bottom; ++y) f.Span(view.Row(y) + area.left, area.right - area.left);
    return S_OK;
}

// Needs four corners in quad. The walk hands over one span per row, and the filler only sees the
// part inside the area.
template <class Filler>
HRESULT FillQuadWith(const SurfaceBase& view, const POINT* quad, const RECT* clip, const Filler& f) {
    if (view.Empty()) return S_OK;
    // The clip is cut to the picture so no write can land outside it.
    RECT area = *view.GetRect();
    if (clip && !IntersectRect(area, area, *clip)) return S_OK;
    quad::Pt d[4];
    for (int i = 0; i < 4; ++i) d[i] = {quad[i].x, quad[i].y};
    // The null stands where a source quad would go: a solid fill samples nothing, so the span
    // arguments left unnamed are not used.
    quad::Walk(d, nullptr, area, false,
               [&](int32_t y, int64_t x0, int64_t n, int64_t, int64_t, int64_t, int64_t, int64_t skipped) {
                   // The span's first skipped pixels are left out of both its start and its
                   // length. A span from -5 with 20 pixels and 5 skipped is drawn from 0 with 15.
                   f.Span(view.Row(y) + x0 + skipped, n - skipped);
               });
    return S_OK;
}

// At full opacity nothing of the old pixel survives, so this is a plain write with alpha 255 and
// the opacity argument is unused.
HRESULT FillRectArgb(const ArgbSurface& v, const RECT* rect, uint32_t rgb, int32_t, const RECT* clip) {
    return FillRectWith(v, rect, clip, SolidFill{rgb | 0xFF000000u});
}
HRESULT FillRectArgbOpacity(const ArgbSurface& v, const RECT* rect, uint32_t rgb, int32_t o, const RECT* clip) {
    return FillRectWith(v, rect, clip, CoverageFill(rgb, o));
}
// Writes 0 into the top byte, whereas the version with opacity leaves that byte as it was.
HRESULT FillRectXrgb(const XrgbSurface& v, const RECT* rect, uint32_t rgb, int32_t, const RECT* clip) {
    return FillRectWith(v, rect, clip, SolidFill{rgb & 0x00FFFFFFu});
}
HRESULT FillRectXrgbOpacity(const XrgbSurface& v, const RECT* rect, uint32_t rgb, int32_t o, const RECT* clip) {
    return FillRectWith(v, rect, clip, MixFill(rgb, o));
}
HRESULT FillRectAddXrgb(const XrgbSurface& v, const RECT* rect, uint32_t rgb, int32_t, const RECT* clip) {
    return FillRectWith(v, rect, clip, AddFill(rgb));
}
HRESULT FillRectAddXrgbOpacity(const XrgbSurface& v, const RECT* rect, uint32_t rgb, int32_t o, const RECT* clip) {
    return FillRectWith(v, rect, clip, AddFill(ScaledColour(rgb, o)));
}
// Full opacity needs no path of its own: with coverage 255 the old colour's weight drops to 0 and
// the alpha becomes 255.
HRESULT FillQuadArgb(const ArgbSurface& v, const POINT* quad, uint32_t rgb, int32_t o, const RECT* clip) {
    return FillQuadWith(v, quad, clip, CoverageFill(rgb, o));
}
HRESULT FillQuadXrgb(const XrgbSurface& v, const POINT* quad, uint32_t rgb, int32_t o, const RECT* clip) {
    return FillQuadWith(v, quad, clip, MixFill(rgb, o));
}
HRESULT FillQuadAddXrgb(const XrgbSurface& v, const POINT* quad, uint32_t rgb, int32_t, const RECT* clip) {
    return FillQuadWith(v, quad, clip, AddFill(rgb));
}
HRESULT FillQuadAddXrgbOpacity(const XrgbSurface& v, const POINT* quad, uint32_t rgb, int32_t o,
                               const RECT* clip) {
    return FillQuadWith(v, quad, clip, AddFill(ScaledColour(rgb, o)));
}

}  // namespace

HRESULT KestBg::FillRect(uint32_t rgb, int32_t opacity, const RECT* rect, const RECT* clip, int32_t mode) {
    const int32_t o = opacity & 0xFF;
    if (o == 0) return S_OK;
    // A picture with alpha is filled source-over whatever the mode, so an unknown mode fails only
    // on a picture without alpha.
    if (has_alpha_) {
        const ArgbSurface v = ArgbView(this);
        return o == 255 ? FillRectArgb(v, rect, rgb, o, clip) : FillRectArgbOpacity(v, rect, rgb, o, clip);
    }
    const XrgbSurface v = XrgbView(this);
    switch (mode) {
        case 0:
        // A single colour has nothing to interpolate, so the smoothed mode is the same fill as
        // mode 0.
        case 2:
            return o == 255 ? FillRectXrgb(v, rect, rgb, o, clip) : FillRectXrgbOpacity(v, rect, rgb, o, clip);
        case 1:
            return o == 255 ? FillRectAddXrgb(v, rect, rgb, o, clip) : FillRectAddXrgbOpacity(v, rect, rgb, o, clip);
        default:
            return E_FAIL;
    }
}

HRESULT KestBg::FillQuad(const POINT* quad, uint32_t rgb, int32_t opacity, const RECT* clip, int32_t mode) {
    const int32_t o = opacity & 0xFF;
    if (o == 0) return S_OK;
    // Checked after the opacity, so a call with opacity 0 succeeds even with an unknown mode or a
    // null quad.
    if (!has_alpha_ && mode != 0 && mode != 1 && mode != 2) return E_FAIL;
    if (!quad) return E_FAIL;
    if (has_alpha_) return FillQuadArgb(ArgbView(this), quad, rgb, o, clip);
    const XrgbSurface v = XrgbView(this);
    if (mode == 1)
        return o == 255 ? FillQuadAddXrgb(v, quad, rgb, o, clip) : FillQuadAddXrgbOpacity(v, quad, rgb, o, clip);
    return FillQuadXrgb(v, quad, rgb, o, clip);
}
