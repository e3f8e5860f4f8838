// The box sprite: its rectangle, or the quad its matrix makes of it, filled
// with one colour at the colour's alpha times the sprite's opacity.
#pragma once
#include <cstdint>

#include "display/draw_target.h"
#include "sprite/sprite.h"

class KestSpriteBox : public KestSprite {
public:
    KestSpriteBox();

    void Draw(IGBg* picture, const DrawState* state, const RECT* clip) override;
    bool GetDrawBounds(const DrawState* state, RECT* out) override { return KestUnmatrixedDrawBounds(*state, out); }
    // A change of the colour or the blend mode counts as a change of the state.
    bool UpdateDrawState(const DrawState* parent, IGDrawTarget* target) override;

    // Any colour; an alpha of 0 hides the box without hiding the sprite.
    virtual HRESULT SetColor(KestColorRGBA color);
    virtual HRESULT GetColor(KestColorRGBA* color);
    virtual HRESULT SetBlendMode(int32_t mode);
    virtual int32_t GetBlendMode();

protected:
    int32_t drawnBlend = 0;
    KestColorRGBA drawnColor{255, 255, 255, 255};
    int32_t blendMode = 0;
    KestColorRGBA color{255, 255, 255, 255};
};
