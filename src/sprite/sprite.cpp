#include "sprite/sprite.h"

#include "display/draw_target.h"
#include "display/multi_rects.h"

KestSprite::KestSprite() {
    current_.computed = 1;
    previous_.computed = 1;
    SetFlags(0x1);
}

KestUISprite::KestUISprite() { SetFlags(0x1001); }

void KestSprite::SetSize(int32_t width, int32_t height) {
    size_[0] = width;
    size_[1] = height;
}

bool KestSprite::UpdateDrawState(const DrawState* parent, IGDrawTarget* target) {
    (void)parent;
    previous_ = current_;
    current_.target = target;
    current_.size[0] = size_[0];
    current_.size[1] = size_[1];
    current_.computed = 1;
    return previous_.target != current_.target || previous_.size[0] != current_.size[0] ||
           previous_.size[1] != current_.size[1];
}

bool KestSprite::HitTest(const POINT* point) {
    if (!point) return false;
    const DrawState& s = *GetDrawState();
    const int64_t x = point->x, y = point->y;
    if (s.hasClip && !(s.clip[0] <= x && x < s.clip[2] && s.clip[1] <= y && y < s.clip[3])) return false;
    if (!s.hasMatrix) {
        int64_t x0 = KestTruncCoord(s.position[0] - s.pivot[0]);
        int64_t y0 = KestTruncCoord(s.position[1] - s.pivot[1]);
        return x0 <= x && x < x0 + s.size[0] && y0 <= y && y < y0 + s.size[1];
    }
    // Cross products along the closed path top-left, top-right,
    // bottom-right, bottom-left; all of one sign (zero counts as
    // non-negative) means inside.
    const float* path[4] = {s.corners[0], s.corners[1], s.corners[3], s.corners[2]};
    const float px = static_cast<float>(x), py = static_cast<float>(y);
    int negative = 0;
    for (int i = 0; i < 4; ++i) {
        const float* a = path[i];
        const float* b = path[(i + 1) % 4];
        float v = (px - a[0]) * (py - b[1]) - (px - b[0]) * (py - a[1]);
        if (v < 0) ++negative;
    }
    return negative == 0 || negative == 4;
}

void KestSprite::Invalidate(bool reset) {
    const DrawState* s = GetDrawState();
    if (!s || !s->visible || !GetRoot()) return;
    if (s->target)
        if (IGMultiRects* set = s->target->GetDirtyRects()) set->AddDrawArea(s);
    if (reset) {
        previous_ = DrawState{};
        current_ = DrawState{};
    }
}
