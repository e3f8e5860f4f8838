// The sprite bases as far as the job tree and the root job call them. The
// sprite library gives them their drawing, states and input.
#pragma once
#include <cstdint>

#include "core/job.h"
#include "platform/win_types.h"
#include "sprite/draw_state.h"

class IGBg;
class IGDrawTarget;
class IGMultiRects;
class IGMouse;
class IGInput;

// The base of every drawn job.
class KestSprite : public KestJob {
public:
    using DrawState = KestSpriteDrawState;

    KestSprite();

    // Marks the drawn area dirty when attached and visible; with reset, both
    // draw states return to their initial values.
    virtual void Invalidate(bool reset);

    // Keeps the current state as the previous one, computes the new one for
    // the target and reports whether it differs.
    virtual bool UpdateDrawState(const DrawState* parent, IGDrawTarget* target);
    virtual const DrawState* GetDrawState() { return &current_; }
    virtual const DrawState* GetPrevDrawState() { return &previous_; }
    virtual const int32_t* GetSizePtr() { return size_; }
    virtual void SetSize(int32_t width, int32_t height);
    // Screen pixels; inside the drawn rectangle (and clip) of the current state.
    virtual bool HitTest(const POINT* point);
    // Around the sprite's draws of a frame.
    virtual void BeginDraw() {}
    // Draws into one dirty rectangle of the picture.
    virtual void Draw(IGBg* picture, const DrawState* state, const RECT* clip) {
        (void)picture;
        (void)state;
        (void)clip;
    }
    virtual void EndDraw() {}

protected:
    DrawState current_;
    DrawState previous_;
    int32_t size_[2] = {0, 0};
};

// The base of every job that takes input.
class KestUISprite : public KestSprite {
public:
    // Where the direction buttons lead. A link is 0 (none), a job, or one of
    // the searches below. Links are pointer-sized: a job is stored as its
    // address, and may outlive the job it names.
    struct Navigation {
        intptr_t left = 0;
        intptr_t right = 0;
        intptr_t up = 0;
        intptr_t down = 0;
        intptr_t extra = 0;
    };
    static constexpr intptr_t kNavNearest = -1;  // nearest in the link's own direction
    static constexpr intptr_t kNavNearestLeft = -2;
    static constexpr intptr_t kNavNearestRight = -3;
    static constexpr intptr_t kNavNearestUp = -4;
    static constexpr intptr_t kNavNearestDown = -5;
    static intptr_t NavLink(KestJob* job) { return reinterpret_cast<intptr_t>(job); }

    KestUISprite();

    virtual void OnFocusIn() {}
    virtual void OnFocusOut() {}
    // Null: not reachable by the direction buttons.
    virtual const Navigation* GetNavigation() { return nullptr; }
    // block: the state's input-block bits (plus 1 outside a modal root);
    // input only for keyboard targets.
    virtual bool HandleInput(int32_t block, IGMouse* mouse, IGInput* input) {
        (void)block;
        (void)mouse;
        (void)input;
        return false;
    }
};

// The one job with a layer of its own: it draws over what lies beneath it.
class KestSpriteEffector : public KestSprite {
public:
    // The picture its plug-in reads: the layer beneath.
    virtual HRESULT SetPluginSource(IGDrawTarget* source) {
        (void)source;
        return S_OK;
    }
    // Where its layer draws; null without one.
    virtual IGDrawTarget* GetOffscreenTarget() { return nullptr; }
    // Takes the dirty areas of the layer below (null: that layer is hidden).
    virtual void PrepareLayer(IGMultiRects* below) { (void)below; }
    virtual void FinishLayer() {}
};
