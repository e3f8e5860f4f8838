// A sprite that draws its state as a solid colour: the rectangle where the
// state lands, or the transformed quad under a matrix, at the state's
// opacity, limited to the state's clip and the dirty rectangle.
#pragma once
#include <cstdint>

#include "core/geometry.h"
#include "display/bg.h"
#include "display/multi_rects.h"
#include "sprite/sprite.h"

class SolidSprite : public KestSprite {
public:
    explicit SolidSprite(uint32_t rgb) : rgb_(rgb) { SetFlags(0x3); }

    void Draw(IGBg* picture, const DrawState* s, const RECT* dirty) override {
        RECT clip = *dirty;
        if (s->hasClip) {
            const RECT own = {s->clip[0], s->clip[1], s->clip[2], s->clip[3]};
            if (!IntersectRect(clip, clip, own)) return;
        }
        if (!s->hasMatrix) {
            const RECT r = KestDrawStateRect(*s);
            picture->FillRect(rgb_, s->alpha, &r, &clip, 0);
            return;
        }
        POINT quad[4];
        for (int i = 0; i < 4; ++i) quad[i] = {KestTruncCoord(s->corners[i][0]), KestTruncCoord(s->corners[i][1])};
        picture->FillQuad(quad, rgb_, s->alpha, &clip, 0);
    }

    // Test access to the protected states and flags.
    const DrawState& Props() const { return props; }
    const DrawState& Current() const { return current; }
    int32_t Inherit() const { return inheritFlags; }

private:
    uint32_t rgb_;
};
