// The sprite base: properties, the per-frame draw state and its change test.
#pragma once
#include <cstdint>

#include "core/job.h"
#include "platform/win_types.h"
#include "sprite/draw_state.h"
#include "sprite/sprite_matrix.h"

class IGBg;
class IGDrawTarget;
class IGMultiRects;

// Bits of KestSprite::inheritFlags: what a sprite takes from its parent
// sprite's state.
enum KestSpriteInherit : int32_t {
    KEST_INHERIT_VISIBLE = 0x1,
    KEST_INHERIT_POSITION = 0x2,
    KEST_INHERIT_ALPHA = 0x4,
    KEST_INHERIT_MATRIX = 0x8,
    KEST_INHERIT_CLIP = 0x10,
    KEST_INHERIT_ALL = -1,
};

// Bits of DrawState::originMode: where the transform origin lies. Without an
// x bit the explicit origin.x is used, without a y bit origin.y.
enum KestSpriteOriginMode : int32_t {
    KEST_ORIGIN_LEFT = 0x1,
    KEST_ORIGIN_CENTER = 0x2,
    KEST_ORIGIN_RIGHT = 0x4,
    KEST_ORIGIN_TOP = 0x10,
    KEST_ORIGIN_MIDDLE = 0x20,
    KEST_ORIGIN_BOTTOM = 0x40,
};

// The base of every drawn job. Setters change props only; once per frame the
// root job has UpdateDrawState combine props with the parent sprite's state
// into current, and redraws the old and new areas of what changed. The base
// draws nothing.
class KestSprite : public KestJob {
public:
    using DrawState = KestSpriteDrawState;

    KestSprite();
    ~KestSprite() override = default;

    // A sprite runs no micro-thread.
    void OnUpdate() override {}
    void OnDetach() override {}

    virtual void SetVisible(bool visible);
    virtual bool IsVisible();
    virtual void SetPositionVec(const float position[3]);
    virtual void SetPosition(int32_t x, int32_t y, int32_t z);
    virtual const float* GetPositionVec();
    virtual void SetPivotVec(const float pivot[3]);
    virtual void SetPivot(int32_t x, int32_t y);
    virtual const float* GetPivotVec();
    virtual void GetPivot(int32_t* x, int32_t* y);
    virtual void SetSize(int32_t width, int32_t height);
    virtual void SetSizePtr(const int32_t size[2]);
    virtual void GetSize(int32_t* width, int32_t* height);
    virtual const int32_t* GetSizePtr();
    virtual void SetAlpha(uint8_t alpha);
    virtual uint8_t GetAlpha();
    // Null removes the sprite's own matrix.
    virtual void SetMatrix(const float matrix[16]);
    virtual const float* GetMatrix();
    // Null removes the sprite's own clip.
    virtual void SetClipRect(const int32_t clip[4]);
    virtual const int32_t* GetClipRect();
    virtual void SetInheritFlags(int32_t flags);
    virtual int32_t GetInheritFlags();
    // Screen pixels, against the current state.
    virtual bool HitTest(const POINT* point);
    // A screen point relative to the pivot point of the current state.
    virtual float* ScreenToLocal(float out[3], const float in[3]);
    // The next UpdateDrawState reports a change.
    virtual void MarkDirty(int32_t unused);
    virtual HRESULT SetOriginVec(const float origin[3]);
    virtual HRESULT SetOriginFloat(float x, float y, float z);
    virtual HRESULT SetOrigin(int32_t x, int32_t y, int32_t z);
    virtual HRESULT SetOriginMode(int32_t mode);
    // The transform origin resolved from the mode and the size.
    virtual const float* GetOrigin();
    // The explicit origin, truncated and not resolved.
    virtual HRESULT GetOrigin3(int32_t* x, int32_t* y, int32_t* z);
    virtual HRESULT GetOrigin2(int32_t* x, int32_t* y);
    // Around the sprite's draws of a frame.
    virtual void BeginDraw() {}
    // Draws into one dirty rectangle of the picture.
    virtual void Draw(IGBg* picture, const DrawState* state, const RECT* clip) {
        (void)picture;
        (void)state;
        (void)clip;
    }
    // The area Draw can touch with this state, so that the redraw passes
    // over dirty rectangles outside it; false when the sprite may draw
    // anywhere in the rectangle it is given.
    virtual bool GetDrawBounds(const DrawState* state, RECT* out) {
        (void)state;
        (void)out;
        return false;
    }
    virtual void EndDraw() {}
    // Keeps the current state as the previous one, computes the new one for
    // the target and reports whether it differs.
    virtual bool UpdateDrawState(const DrawState* parent, IGDrawTarget* target);
    virtual const DrawState* GetDrawState() { return &current; }
    virtual const DrawState* GetPrevDrawState() { return &previous; }
    // Marks the drawn area dirty when attached and visible; with reset, both
    // states return to their initial values.
    void Invalidate(bool reset) override;

    // Configured by the sprite's owner and applied with builder.Build(this).
    KestSpriteMatrix builder;

    // Whether two states draw the same (the change test of UpdateDrawState).
    static bool SameDrawState(const DrawState& now, const DrawState& before);

protected:
    int32_t inheritFlags = KEST_INHERIT_ALL;
    // As the setters left them: position, pivot and clip in the parent's
    // coordinates, the own matrix.
    DrawState props;
    DrawState current;
    DrawState previous;
    float resolvedOrigin[3] = {0, 0, 0};
};
