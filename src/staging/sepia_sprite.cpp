/*
 * Recolours pixels already in the destination picture by looking up their brightness in a table of
 * colours. SetToneMap fills the table and marks it changed, UpdateDrawState reports that mark
 * once, and Draw rewrites the pixels in place within the dirty rectangle and clip.
 */
#include "staging/sepia_sprite.h"

#include <algorithm>

#include "core/geometry.h"
#include "display/bg.h"

KestScSepiaSprite::KestScSepiaSprite(IGBg* picture) {
    SetFlags(3);
    SetToneMap(picture);
}

HRESULT KestScSepiaSprite::SetToneMap(IGBg* picture) {
    for (uint32_t i = 0; i < 256; ++i) table_[i] = i * 0x010101u;
    if (picture && picture->GetBits()) {
        const SIZE* extent = picture->GetExtent();
        const int64_t pixels = int64_t(extent->cx) * int64_t(extent->cy);
        const int n = static_cast<int>(std::min<int64_t>(pixels, 256));
        // Row order from the top-left, across row ends.
        const int32_t w = extent->cx;
        // A picture under 256 pixels leaves the grey ramp in the later entries; at 10 x 10, entry
        // 23 comes from row 2, column 3.
        for (int i = 0; i < n; ++i) table_[i] = picture->GetRows()[i / w][i % w] & 0xFFFFFFu;
    }
    table_changed_ = true;
    return S_OK;
}

bool KestScSepiaSprite::UpdateDrawState(const DrawState* parent, IGDrawTarget* target) {
    const bool changed = table_changed_;
    table_changed_ = false;
    // Called before the flag is tested, so a changed table can't short-circuit the base class's
    // update.
    const bool moved = KestSprite::UpdateDrawState(parent, target);
    return moved || changed;
}

void KestScSepiaSprite::Draw(IGBg* picture, const DrawState* state, const RECT* dirty) {
    if (!picture || !dirty || !picture->GetBits()) return;
    RECT rect = *dirty;
    if (state->hasClip) {
        const RECT clip = {state->clip[0], state->clip[1], state->clip[2], state->clip[3]};
        if (!IntersectRect(rect, rect, clip)) return;
    }
    if (state->hasMatrix) return;
    // Never past the picture, whatever rectangle it is handed.
    if (!IntersectRect(rect, rect, *picture->GetRect())) return;
    uint32_t** rows = picture->GetRows();
    for (int32_t y = rect.top; y < rect.bottom; ++y) {
        uint32_t* row = rows[y];
        for (int32_t x = rect.left; x < rect.right; ++x) {
            const uint32_t p = row[x];
            // The mean of three bytes is at most 255, so it fits the table: 0xFF8040 gives 447 / 3
            // = 149.
            const uint32_t lum = ((p & 0xFF) + ((p >> 8) & 0xFF) + ((p >> 16) & 0xFF)) / 3;
            row[x] = table_[lum];
        }
    }
}
