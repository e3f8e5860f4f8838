/*
 * Draws a rectangle of a picture into a dirty rectangle, as a plain or scaled blit, a
 * parallelogram or a free quad, depending on the state's matrix and corners. The setters change
 * only bg, srcRect and blendMode, and each one that picks a rectangle ends in SetSourceRect, which
 * also gives the sprite its size. UpdateDrawState copies the three into drawnBg, drawnRect and
 * drawnBlend, and Draw reads the copies, so a later setter shows after the next state computation.
 * A source rectangle that reaches beyond the picture is cut to it, and the destination is cut by
 * the same fractions.
 */
#include "sprite/sprite_bg.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "core/builtin_factories.h"
#include "core/geometry.h"
#include "display/bg.h"
#include "display/multi_rects.h"
#include "sprite/string_helpers.h"
#include "store/cdb_node.h"

KEST_BUILTIN_FACTORY(KestSpriteBg);

namespace {

// A missing entry reads as 0, which SetFrame takes as no strip when it is the frame count.
int32_t ReadLong(IGCDBNode* node, const char* path) {
    IGCDBDataLong* data = node->GetLong(path);
    return data ? data->GetValue() : 0;
}

// The part of a source rectangle that lies in the picture, with where it
// begins and ends as fractions of the rectangle (u0, v0, u1, v1). Rectangles
// from data (layer rectangles, strips wider than the picture, negative
// frames) may reach outside it; false when nothing of it lies inside.
bool CutToPicture(IGBg* picture, RECT& src, double fractions[4]) {
    // Set before any return, so that an uncut rectangle leaves exactly the values IsCut compares
    // with.
    fractions[0] = fractions[1] = 0;
    fractions[2] = fractions[3] = 1;
    const RECT whole = *picture->GetRect();
    // Empty and reversed rectangles end here, which keeps w and h below above zero for the
    // divisions.
    if (src.left >= src.right || src.top >= src.bottom) return false;
    if (src.left >= whole.left && src.top >= whole.top && src.right <= whole.right && src.bottom <= whole.bottom)
        return true;
    RECT cut;
    if (!IntersectRect(cut, src, whole)) return false;
    // Widened to double first, because the difference of two int32 values can overflow. For a
    // picture 100 wide, a source from 50 to 150 is cut to 50 to 100: w is 100, u0 is 0 and u1 is
    // 0.5.
    const double w = double(src.right) - src.left, h = double(src.bottom) - src.top;
    fractions[0] = (double(cut.left) - src.left) / w;
    fractions[1] = (double(cut.top) - src.top) / h;
    fractions[2] = (double(cut.right) - src.left) / w;
    fractions[3] = (double(cut.bottom) - src.top) / h;
    // Replaced only now: the fractions are measured against the uncut rectangle.
    src = cut;
    return true;
}

// The destination span [d0, d0 + length) cut by the same fractions.
void CutSpan(int32_t d0, int64_t length, double f0, double f1, int32_t* out0, int32_t* out1) {
    *out0 = SaturateToInt32(d0 + std::llround(double(length) * f0));
    *out1 = SaturateToInt32(d0 + std::llround(double(length) * f1));
}

// Exact comparison works here: an edge that was not cut gives 0 / w or w / w, which are exactly 0
// and 1.
bool IsCut(const double f[4]) { return f[0] != 0 || f[1] != 0 || f[2] != 1 || f[3] != 1; }

POINT Trunc(float x, float y) { return {KestTruncCoord(x), KestTruncCoord(y)}; }

}  // namespace

// The equalities are exact, so a tiny rounding difference already sends the caller to its quad
// path. Swapping left and right, as in (60,10), (10,10), (60,40), (10,40), passes all four
// equalities and fails at 10 >= 60. Zero width or height passes.
bool KestCornersAxisAligned(const float c[4][3]) {
    return c[2][0] == c[0][0] && c[1][1] == c[0][1] && c[3][0] == c[1][0] && c[3][1] == c[2][1] &&
           c[1][0] >= c[0][0] && c[2][1] >= c[0][1];
}

KestSpriteBg::KestSpriteBg() { SetFlags(0x3); }

// The same order as the reverse of the members' declaration: the information node goes before the
// picture it came from.
KestSpriteBg::~KestSpriteBg() {
    infoNode.reset();
    bg.reset();
    drawnBg.reset();
    imageSource.reset();
}

// ---------------------------------------------------------------------------
// Picture and rectangle

bool KestSpriteBg::TakeBg(IGBg* picture) {
    // drawnBg keeps the old picture until the next state computation. The cached node stays too;
    // SetLayer and SetFrame test bg before asking for it, and the next picture taken drops it.
    if (!picture) {
        bg.reset();
        imageSource.reset();
        return false;
    }
    if (picture != bg.get()) {
        bg = ref_ptr<IGBg>(picture);
        infoNode.reset();
    }
    return true;
}

// Fetched at the first need and cached; a picture that gave no node is asked again at each call.
IGCDBNode* KestSpriteBg::InfoNode() {
    if (!infoNode && bg) infoNode = ref_ptr<IGCDBNode>(bg->GetInfoNode());
    return infoNode.get();
}

// A null picture counts as success and skips the rectangle step, whereas SetLayer called directly
// without a picture fails.
HRESULT KestSpriteBg::SetBgLayer(IGBg* picture, const char* name, int32_t index) {
    if (!TakeBg(picture)) return S_OK;
    return SetLayer(name, index);
}

HRESULT KestSpriteBg::SetBgRect(IGBg* picture, const RECT* rect) {
    if (!TakeBg(picture)) return S_OK;
    return SetSourceRect(rect);
}

HRESULT KestSpriteBg::SetBg(IGBg* picture) {
    if (!TakeBg(picture)) return S_OK;
    return SetFrame(0);
}

// Reports what the setters left, which may be ahead of what Draw uses. Either pointer may be null.
HRESULT KestSpriteBg::GetBg(ref_ptr<IGBg>* picture, RECT* rect) {
    if (!bg) return E_FAIL;
    if (picture) *picture = bg;
    if (rect) *rect = srcRect;
    return S_OK;
}

HRESULT KestSpriteBg::SetLayer(const char* name, int32_t index) {
    if (!bg) return E_FAIL;
    // Stays zero when the node, the layer or its array is missing. It is passed on as a real
    // rectangle, not as null, so the sprite draws nothing instead of the whole picture.
    RECT r{};
    if (IGCDBNode* info = InfoNode()) {
        const std::string path = FormatString("LayerInfo/%s/%d", name ? name : "", index);
        if (IGCDBNode* layer = info->FindNode(path.c_str())) {
            if (IGCDBDataLongArray* a = layer->GetLongArray("rect")) {
                const int32_t n = a->GetCount();
                // A short array leaves the remaining sides 0: 10, 20, 50 gives a bottom of 0 above
                // the top of 20, which Draw rejects as empty.
                int32_t v[4] = {};
                for (int32_t i = 0; i < 4 && i < n; ++i) v[i] = a->GetValue(i);
                r = {v[0], v[1], v[2], v[3]};
            }
        }
    }
    return SetSourceRect(&r);
}

HRESULT KestSpriteBg::SetSourceRect(const RECT* rect) {
    if (!bg) return E_FAIL;
    srcRect = rect ? *rect : *bg->GetRect();
    // This overwrites an earlier SetSize, so a size meant to scale the picture has to be set after
    // the rectangle.
    SetSize(SaturateToInt32(int64_t{srcRect.right} - srcRect.left),
            SaturateToInt32(int64_t{srcRect.bottom} - srcRect.top));
    return S_OK;
}

HRESULT KestSpriteBg::SetFrame(int32_t index) {
    if (!bg) return E_FAIL;
    IGCDBNode* info = InfoNode();
    if (!info) return SetSourceRect(nullptr);
    const int32_t w = ReadLong(info, "PgxInfo/width");
    const int32_t h = ReadLong(info, "PgxInfo/height");
    const int32_t n = ReadLong(info, "PgxInfo/num");
    if (n <= 1) return SetSourceRect(nullptr);
    // Only the upper end is clamped: a negative frame lies left of the
    // picture, and its draw is cut to the picture.
    const int64_t i = std::min(index, n - 1);
    // With w 64 and n 4, index 2 gives 128 to 192, index 9 is clamped to 3 and gives 192 to 256,
    // and index -1 gives -64 to 0. The 64-bit index keeps i + 1 and the products from overflowing.
    const RECT r = {SaturateToInt32(int64_t{w} * i), 0, SaturateToInt32(int64_t{w} * (i + 1)), h};
    return SetSourceRect(&r);
}

HRESULT KestSpriteBg::GetSourceRect(RECT* rect) {
    if (!bg) return E_FAIL;
    if (rect) *rect = srcRect;
    return S_OK;
}

// Null removes the source; a new one is first asked in the next UpdateDrawState.
HRESULT KestSpriteBg::SetImageSource(IGImage* source) {
    if (source != imageSource.get()) imageSource = ref_ptr<IGImage>(source);
    return S_OK;
}

IGImage* KestSpriteBg::GetImageSource() { return imageSource.get(); }

HRESULT KestSpriteBg::SetBlendMode(int32_t mode) {
    blendMode = mode;
    return S_OK;
}

int32_t KestSpriteBg::GetBlendMode() { return blendMode; }

HRESULT KestSpriteBg::SetHitTestFlag(bool on) {
    hitTestFlag = on ? 1 : 0;
    return S_OK;
}

bool KestSpriteBg::GetHitTestFlag() { return hitTestFlag != 0; }

// ---------------------------------------------------------------------------
// State and drawing

bool KestSpriteBg::UpdateDrawState(const DrawState* parent, IGDrawTarget* target) {
    // The old picture is held until the comparison: it may be its last holder.
    const ref_ptr<IGBg> old_bg = drawnBg;
    const RECT old_rect = drawnRect;
    const int32_t old_blend = drawnBlend;
    drawnBg = bg;
    drawnRect = srcRect;
    drawnBlend = blendMode;
    // What the source sets now is drawn from the next computation on.
    if (ref_ptr<IGImage> source = imageSource) source->UpdateSprite(this);
    // Called on its own line and not inside the || below, which would skip computing the state
    // once another change was found.
    const bool changed = KestSprite::UpdateDrawState(parent, target);
    // Compares with the setters' values, not the copies, so a picture the source has just set
    // already counts. Without a picture the rectangle makes no difference.
    return changed || old_blend != blendMode || old_bg.get() != bg.get() || (bg && !SameRect(old_rect, srcRect));
}

void KestSpriteBg::Draw(IGBg* picture, const DrawState* s, const RECT* dirty) {
    IGBg* source = drawnBg.get();
    if (!source || !picture || !s || !dirty || !KestDrawStateIsFinite(*s)) return;
    RECT clip = *dirty;
    if (s->hasClip && !IntersectRect(clip, clip, RECT{s->clip[0], s->clip[1], s->clip[2], s->clip[3]})) return;
    RECT src = drawnRect;
    double f[4];
    if (!CutToPicture(source, src, f)) return;
    const int32_t alpha = s->alpha;

    auto blt = [&](int32_t x, int32_t y, int64_t w, int64_t h) {
        RECT d;
        // Both edges are rounded from the same start and the size is their difference: x 10 and w
        // 200 with fractions 0 and 0.5 give 10 to 110, a width of 100.
        CutSpan(x, w, f[0], f[2], &d.left, &d.right);
        CutSpan(y, h, f[1], f[3], &d.top, &d.bottom);
        const SIZE size = {SaturateToInt32(int64_t{d.right} - d.left), SaturateToInt32(int64_t{d.bottom} - d.top)};
        // A thin remainder can round away: a quarter of a width of 1 becomes 0.
        if (size.cx <= 0 || size.cy <= 0) return;
        picture->Blt(source, d.left, d.top, alpha, &src, &size, &clip, drawnBlend);
    };
    if (!s->hasMatrix) {
        const POINT p = KestDrawStateTopLeft(*s);
        blt(p.x, p.y, s->size[0], s->size[1]);
        return;
    }

    float c[4][3];
    std::memcpy(c, s->corners, sizeof c);
    if (IsCut(f)) {
        // The corners of the part kept, through the state's own matrix.
        const float u[2] = {float(f[0]), float(f[2])}, v[2] = {float(f[1]), float(f[3])};
        for (int i = 0; i < 4; ++i) {
            // Bit 0 of i picks right over left and bit 1 bottom over top, matching the order of
            // the state's corners. For a size of 100 by 40, pivot 50, 20 and the left half kept, x
            // is -50 or 0 and y is -20 or 20.
            const float local[3] = {-s->pivot[0] + float(s->size[0]) * u[i & 1],
                                    -s->pivot[1] + float(s->size[1]) * v[i >> 1], -s->pivot[2]};
            TransformPoint(c[i], s->matrix, local);
        }
        // These corners are new values that the check of the state did not cover, so they are
        // tested before becoming integers.
        for (const auto& p : c)
            if (!std::isfinite(p[0]) || !std::isfinite(p[1])) return;
    }
    if (KestCornersAxisAligned(c)) {
        const int32_t x = KestTruncCoord(c[0][0]), y = KestTruncCoord(c[0][1]);
        // The difference of truncated edges, not the truncated difference: 10.6 to 30.4 gives 10
        // to 30, a width of 20, where 19.8 would give 19.
        const SIZE size = {SaturateToInt32(int64_t{KestTruncCoord(c[3][0])} - x),
                           SaturateToInt32(int64_t{KestTruncCoord(c[3][1])} - y)};
        // The cut is in the corners already.
        if (size.cx > 0 && size.cy > 0) picture->Blt(source, x, y, alpha, &src, &size, &clip, drawnBlend);
        return;
    }
    const POINT points[4] = {Trunc(c[0][0], c[0][1]), Trunc(c[1][0], c[1][1]), Trunc(c[2][0], c[2][1]),
                             Trunc(c[3][0], c[3][1])};
    // A parallelogram needs equal opposite edges in both directions; a
    // turn about the vertical axis under perspective keeps the top and
    // bottom widths equal but not the side heights.
    const bool parallelogram = KestTruncCoord((c[3][0] - c[2][0]) - (c[1][0] - c[0][0])) == 0 &&
                               KestTruncCoord((c[3][1] - c[1][1]) - (c[2][1] - c[0][1])) == 0;
    if (parallelogram) {
        // The test above lets the fourth corner be off by less than a pixel on each axis, so it is
        // derived from the other three: (0,0), (100,20) and (-10,50) give (90,70).
        const POINT quad[4] = {points[0], points[1], points[2],
                               Trunc(c[1][0] + c[2][0] - c[0][0], c[1][1] + c[2][1] - c[0][1])};
        picture->BltRectToQuad(source, &src, quad, alpha, &clip, drawnBlend);
        return;
    }
    // Taken from src after the cut and listed in the same corner order as points, since the two
    // arrays are matched by index.
    const POINT from[4] = {{src.left, src.top}, {src.right, src.top}, {src.left, src.bottom}, {src.right, src.bottom}};
    picture->BltQuad(source, from, points, alpha, &clip, false, drawnBlend);
}
