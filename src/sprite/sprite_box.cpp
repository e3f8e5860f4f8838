/*
 * Fills the sprite's rectangle, or the quad of its corners, with one colour. The setters change
 * only color and blendMode; UpdateDrawState copies them to drawnColor and drawnBlend, which Draw
 * reads, so a new colour shows after the next state computation.
 */
#include "sprite/sprite_box.h"

#include "core/builtin_factories.h"
#include "core/geometry.h"
#include "display/bg.h"
#include "display/multi_rects.h"
#include "sprite/sprite_bg.h"

KEST_BUILTIN_FACTORY(KestSpriteBox);

KestSpriteBox::KestSpriteBox() { SetFlags(0x3); }

HRESULT KestSpriteBox::SetColor(KestColorRGBA c) {
    color = c;
    return S_OK;
}

HRESULT KestSpriteBox::GetColor(KestColorRGBA* out) {
    if (out) *out = color;
    return S_OK;
}

HRESULT KestSpriteBox::SetBlendMode(int32_t mode) {
    blendMode = mode;
    return S_OK;
}

int32_t KestSpriteBox::GetBlendMode() { return blendMode; }

bool KestSpriteBox::UpdateDrawState(const DrawState* parent, IGDrawTarget* target) {
    const int32_t old_blend = drawnBlend;
    const KestColorRGBA old_color = drawnColor;
    drawnBlend = blendMode;
    drawnColor = color;
    // Kept out of the || below, so that the state is computed even when only the colour changed.
    const bool changed = KestSprite::UpdateDrawState(parent, target);
    return changed || old_blend != blendMode || !(old_color == color);
}

void KestSpriteBox::Draw(IGBg* picture, const DrawState* s, const RECT* dirty) {
    if (!picture || !s || !dirty || !KestDrawStateIsFinite(*s)) return;
    RECT clip = *dirty;
    if (s->hasClip && !IntersectRect(clip, clip, RECT{s->clip[0], s->clip[1], s->clip[2], s->clip[3]})) return;
    const uint32_t rgb = drawnColor.Rgb();
    const int32_t opacity = KestCombineOpacity(s->alpha, drawnColor.alpha);
    if (!s->hasMatrix) {
        const RECT r = KestDrawStateRect(*s);
        picture->FillRect(rgb, opacity, &r, &clip, drawnBlend);
        return;
    }
    const auto& c = s->corners;
    if (KestCornersAxisAligned(c)) {
        // Corners 0 and 3 lie opposite each other, so they alone give the rectangle.
        const RECT r = {KestTruncCoord(c[0][0]), KestTruncCoord(c[0][1]), KestTruncCoord(c[3][0]),
                        KestTruncCoord(c[3][1])};
        picture->FillRect(rgb, opacity, &r, &clip, drawnBlend);
        return;
    }
    POINT quad[4];
    // The points keep the state's order, row by row: the third is bottom-left, not the next one
    // round the outline.
    for (int i = 0; i < 4; ++i) quad[i] = {KestTruncCoord(c[i][0]), KestTruncCoord(c[i][1])};
    picture->FillQuad(quad, rgb, opacity, &clip, drawnBlend);
}
