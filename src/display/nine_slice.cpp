/*
 * Turns a source rectangle, four border widths and a target size into a series of blits and runs
 * them into a new picture. PlanNineSlice does only the arithmetic and hands each blit to a
 * callback, corners first, then edges, then the centre. MakeNineSliceBg clips the source area,
 * fills the spec and supplies a callback that calls Blt on the new picture. NineSliceSpecFromInfo
 * derives the borders and stretch flags from the info node, and MakeNineSliceBgFromInfo runs it
 * ahead of MakeNineSliceBg.
 */
#include "display/nine_slice.h"

#include <strings.h>

#include <algorithm>
#include <cstdio>

#include "core/class_ids.h"
#include "core/creation.h"
#include "display/bg.h"
#include "display/picture_info.h"
#include "store/cdb_node.h"

namespace {

// ceil(a / b) tiles; none for an empty area or a strip without pixels.
int32_t TileCount(int32_t a, int32_t b) {
    if (a <= 0 || b <= 0) return 0;
    // The last tile may be a partial one: 100 over 30 gives 129 / 30 = 4, and the caller's clip
    // leaves 10 pixels of the fourth.
    return (a + b - 1) / b;
}

bool HasPixels(const RECT& r) { return r.left < r.right && r.top < r.bottom; }

}  // namespace

void PlanNineSlice(const NineSliceSpec& spec, const std::function<void(const NineSliceBlit&)>& draw) {
    const RECT& s = spec.source;
    const int32_t sw_all = std::max(0, s.right - s.left), sh_all = std::max(0, s.bottom - s.top);
    // Corners larger than the area would reach outside it.
    const int32_t left = std::clamp(spec.left, 0, sw_all);
    // Left wins over right: in a source 10 wide, left 8 and right 6 become 8 and 2. The inner
    // rectangle can end up empty this way, but an upright source never gives an inverted one.
    const int32_t right = std::clamp(spec.right, 0, sw_all - left);
    const int32_t top = std::clamp(spec.top, 0, sh_all);
    const int32_t bottom = std::clamp(spec.bottom, 0, sh_all - top);
    const int32_t W = spec.width, H = spec.height;
    const RECT inner{s.left + left, s.top + top, s.right - right, s.bottom - bottom};
    const int32_t sw = inner.right - inner.left, sh = inner.bottom - inner.top;
    // Negative when the result is smaller than its two borders; the edges and the centre then draw
    // nothing and the corners overlap. Width 10 with borders of 8 gives -6, and the right corner
    // starts at x = 2.
    const int32_t dw = W - left - right, dh = H - top - bottom;

    auto plain = [&](const RECT& src, int32_t x, int32_t y) {
        if (!HasPixels(src)) return;
        NineSliceBlit b;
        b.src = src;
        b.x = x;
        b.y = y;
        draw(b);
    };
    auto sized = [&](const RECT& src, int32_t x, int32_t y, int32_t w, int32_t h) {
        if (!HasPixels(src) || w <= 0 || h <= 0) return;
        NineSliceBlit b;
        b.src = src;
        b.x = x;
        b.y = y;
        b.sized = true;
        b.size = {w, h};
        draw(b);
    };
    // Does not test for pixels itself: callers do so first, because the same test keeps their tile
    // step from being 0.
    auto tiled = [&](const RECT& src, int32_t x, int32_t y, const RECT& clip) {
        NineSliceBlit b;
        b.src = src;
        b.x = x;
        b.y = y;
        b.clipped = true;
        b.clip = clip;
        draw(b);
    };

    // Corners, 1:1.
    plain({s.left, s.top, s.left + left, s.top + top}, 0, 0);
    plain({s.right - right, s.top, s.right, s.top + top}, W - right, 0);
    plain({s.left, s.bottom - bottom, s.left + left, s.bottom}, 0, H - bottom);
    plain({s.right - right, s.bottom - bottom, s.right, s.bottom}, W - right, H - bottom);

    const RECT top_strip{inner.left, s.top, inner.right, inner.top};
    const RECT bottom_strip{inner.left, inner.bottom, inner.right, s.bottom};
    const RECT left_strip{s.left, inner.top, inner.left, inner.bottom};
    const RECT right_strip{inner.right, inner.top, s.right, inner.bottom};
    if (spec.stretch_edges) {
        sized(top_strip, left, 0, dw, top);
        sized(bottom_strip, left, H - bottom, dw, bottom);
        sized(left_strip, 0, top, left, dh);
        sized(right_strip, W - right, top, right, dh);
    } else {
        // A strip without pixels has nothing to tile (and no step to divide by).
        const int32_t across = HasPixels(top_strip) || HasPixels(bottom_strip) ? TileCount(dw, sw) : 0;
        // Both strips span the inner columns, so one count and one step of sw serve them. The clip
        // ends at W - right, which keeps the last tile off the right corner.
        for (int32_t i = 0; i < across; ++i) {
            if (HasPixels(top_strip)) tiled(top_strip, left + i * sw, 0, {left, 0, W - right, top});
            if (HasPixels(bottom_strip))
                tiled(bottom_strip, left + i * sw, H - bottom, {left, H - bottom, W - right, H});
        }
        const int32_t down = HasPixels(left_strip) || HasPixels(right_strip) ? TileCount(dh, sh) : 0;
        for (int32_t i = 0; i < down; ++i) {
            if (HasPixels(left_strip)) tiled(left_strip, 0, top + i * sh, {0, top, left, H - bottom});
            if (HasPixels(right_strip))
                tiled(right_strip, W - right, top + i * sh, {W - right, top, W, H - bottom});
        }
    }

    if (spec.stretch_centre) {
        sized(inner, left, top, dw, dh);
    } else if (HasPixels(inner)) {
        // All tiles share one clip, the gap between the borders. A gap of 70 x 50 with an inner
        // area of 30 x 20 takes 3 columns and 3 rows, the last of each cut.
        const int32_t rows = TileCount(dh, sh), cols = TileCount(dw, sw);
        for (int32_t r = 0; r < rows; ++r)
            for (int32_t c = 0; c < cols; ++c)
                tiled(inner, left + c * sw, top + r * sh, {left, top, W - right, H - bottom});
    }
}

HRESULT MakeNineSliceBg(IGBg* source, const RECT* sourceRect, int32_t width, int32_t height, int32_t left,
                        int32_t top, int32_t right, int32_t bottom, bool stretchEdges, bool stretchCentre,
                        IGBg** out) {
    // The failure returns here and below leave *out untouched.
    if (!source || !out) return E_FAIL;
    ref_ptr<IGBg> picture = NewBg(width, height, source->HasAlpha(), false);
    // Starting from 0 lets one test catch both a null picture and one with an empty size.
    int32_t w = 0, h = 0;
    if (picture.get()) picture->GetSize(&w, &h);
    if (w < 1 || h < 1) return E_FAIL;

    int32_t sw = 0, sh = 0;
    source->GetSize(&sw, &sh);
    const RECT whole{0, 0, sw, sh};
    const RECT& area = sourceRect ? *sourceRect : whole;
    NineSliceSpec spec;
    // The borders count from the clipped area, not from the requested one: {-5, 0, 50, 20} on a 40
    // x 20 source slices {0, 0, 40, 20}.
    spec.source = ClipRectToPicture(area.left, area.top, area.right, area.bottom, sw, sh);
    spec.width = width;
    spec.height = height;
    spec.left = left;
    spec.top = top;
    spec.right = right;
    spec.bottom = bottom;
    spec.stretch_edges = stretchEdges;
    spec.stretch_centre = stretchCentre;
    IGBg* target = picture.get();
    // The blit is a local of the planner, so the pointers into it hold only during this call. Size
    // and clip go in as null unless their flag is set.
    PlanNineSlice(spec, [&](const NineSliceBlit& b) {
        target->Blt(source, b.x, b.y, 255, &b.src, b.sized ? &b.size : nullptr, b.clipped ? &b.clip : nullptr, 0);
    });
    return picture.copy_to(out);
}

HRESULT NineSliceSpecFromInfo(IGBg* source, NineSliceSpec* spec) {
    if (!source || !spec) return E_FAIL;
    IGCDBNode* node = source->GetInfoNode();
    if (!node) return E_FAIL;
    // These defaults stand when the centre rectangle is missing or of another type. With zero
    // borders the corners and edges have no pixels, which leaves a single stretched blit of the
    // whole area.
    spec->left = spec->top = spec->right = spec->bottom = 0;
    spec->stretch_edges = spec->stretch_centre = true;
    IGCDBData* data = node->FindData("LayerInfo/%zoom/0/rect");
    if (!data || data->GetType() != KEST_CDB_TYPE_LONG_ARRAY) return S_OK;
    auto* rect = static_cast<IGCDBDataLongArray*>(data);

    char edges[1024] = "", centre[1024] = "";
    IGCDBDataString* option = node->GetString("LayerInfo/%zoom/0/option");
    const char* text = option && option->GetValue() ? option->GetValue() : "";
    // The widths leave room for the terminator in each buffer. "false;true" fills both, "false"
    // alone leaves centre empty, and an empty text leaves both empty.
    std::sscanf(text, "%1023[^;];%1023s", edges, centre);
    // Only the word false, in either case of letters, selects tiling; an empty or unknown word
    // stretches.
    spec->stretch_edges = strcasecmp(edges, "false") != 0;
    spec->stretch_centre = strcasecmp(centre, "false") != 0;

    int32_t fw = InfoLong(node, "PgxInfo/width"), fh = InfoLong(node, "PgxInfo/height");
    int32_t pw = 0, ph = 0;
    source->GetSize(&pw, &ph);
    // InfoLong also gives 0 for a missing value, so a picture without frame sizes counts as one
    // frame of its full size.
    if (fw == 0) fw = pw;
    if (fh == 0) fh = ph;
    // The centre comes from the file: it is cut to the frame first.
    const RECT c = ClipRectToPicture(rect->GetValue(0), rect->GetValue(1), rect->GetValue(2), rect->GetValue(3),
                                     std::max(fw, 0), std::max(fh, 0));
    // Each border is the distance from the frame's side to the centre. A 100 x 60 frame with the
    // centre {10, 8, 90, 50} gives left 10, top 8, right 10, bottom 10. The clip above used the
    // same non-negative frame size, so none of them can be negative.
    spec->left = c.left;
    spec->top = c.top;
    spec->right = std::max(fw, 0) - c.right;
    spec->bottom = std::max(fh, 0) - c.bottom;
    return S_OK;
}

HRESULT MakeNineSliceBgFromInfo(IGBg* source, const RECT* sourceRect, int32_t width, int32_t height, IGBg** out) {
    NineSliceSpec spec;
    // The borders are measured on a frame but applied to whatever area sourceRect picks;
    // PlanNineSlice cuts them if that area is smaller.
    if (FAILED(NineSliceSpecFromInfo(source, &spec))) return E_FAIL;
    return MakeNineSliceBg(source, sourceRect, width, height, spec.left, spec.top, spec.right, spec.bottom,
                           spec.stretch_edges, spec.stretch_centre, out);
}
