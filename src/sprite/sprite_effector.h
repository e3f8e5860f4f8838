// A sprite whose descendants draw into an off-screen target of their own,
// handed with the picture of the layer beneath to an effect plug-in that
// draws the effector's layer. The scene fader and the distortion build on it.
#pragma once
#include <cstdint>

#include "core/ref_ptr.h"
#include "sprite/sprite.h"

class IGBg;
class IGDrawTarget;
class IGMultiRects;
class KestSpriteEffector;

// What a plug-in asks of the root and of its effector (IGEffectorPlugin::GetFlags).
enum KestEffectorFlags : int32_t {
    // The effector is drawn in the dirty-rectangle pass.
    KEST_EFFECTOR_DRAWN = 0x1,
    // The whole off-screen area is dirty every frame.
    KEST_EFFECTOR_DIRTY_ALWAYS = 0x1000,
    // The off-screen dirty rectangles stay after the layer is drawn.
    KEST_EFFECTOR_KEEP_DIRTY = 0x2000,
    // The dirty rectangles of the layer beneath are added to the off-screen ones.
    KEST_EFFECTOR_DIRTY_FROM_BELOW = 0x4000,
    // All dirty in the first frame after attaching, cleared in the second.
    KEST_EFFECTOR_DIRTY_FIRST = 0x8000,
};

class IGEffectorPlugin : public IUnknown {
public:
    virtual int32_t GetFlags() = 0;
    virtual void Attach(KestSpriteEffector* effector) = 0;
    virtual void Detach() = 0;
    // One frame over the picture beneath; false ends the effect.
    virtual bool Update(IGBg* source) = 0;
    virtual void BeginDraw(IGBg* offscreen, IGBg* source) = 0;
    // Draws into the layer picture within one dirty rectangle.
    virtual void Draw(IGBg* target, const RECT* clip, IGBg* source) = 0;
    virtual ~IGEffectorPlugin() = default;
};

// The plug-in every effector starts with: the layer beneath copied as it is.
class KestDefaultEffectorPlugin final : public kest_unknown<IGEffectorPlugin> {
public:
    int32_t GetFlags() override {
        return KEST_EFFECTOR_DRAWN | KEST_EFFECTOR_DIRTY_FROM_BELOW | KEST_EFFECTOR_DIRTY_FIRST;
    }
    void Attach(KestSpriteEffector*) override {}
    void Detach() override {}
    bool Update(IGBg*) override { return true; }
    void BeginDraw(IGBg*, IGBg*) override {}
    void Draw(IGBg* target, const RECT* clip, IGBg* source) override;
};

class KestSpriteEffector : public KestSprite {
public:
    KestSpriteEffector();
    ~KestSpriteEffector() override;

    // Computed each time: the root's collection reads it first in a frame,
    // which spends a pending SkipFullRedrawOnce.
    int GetFlags() override;
    // Kept as the job's word; GetFlags does not read it.
    HRESULT SetFlags(int flags) override;
    void OnAttach() override;
    void OnUpdate() override;
    void OnDetach() override;
    void BeginDraw() override;
    void Draw(IGBg* picture, const DrawState* state, const RECT* clip) override;
    void EndDraw() override;
    // Computes nothing: the effector's place is its children's business.
    bool UpdateDrawState(const DrawState* parent, IGDrawTarget* target) override;
    // Both are the state its children take as their parent's.
    const DrawState* GetDrawState() override { return &childState; }
    const DrawState* GetPrevDrawState() override { return &childState; }

    // Null is refused.
    virtual HRESULT SetOffscreenTarget(IGDrawTarget* target);
    virtual IGDrawTarget* GetOffscreenTarget();
    virtual HRESULT SetAutoUpdate(bool on);
    virtual bool IsAutoUpdate();
    // Switching it on skips the full redraw of the next frame.
    virtual HRESULT SetFullRedraw(bool on);
    virtual HRESULT SkipFullRedrawOnce();
    virtual bool IsFullRedraw();
    // The target of the layer the effector sits in; set by the root each frame.
    virtual HRESULT SetPluginSource(IGDrawTarget* source);
    virtual IGDrawTarget* GetPluginSource();
    // Neither the old nor the new plug-in is told.
    virtual HRESULT SetPlugin(IGEffectorPlugin* plugin);
    virtual IGEffectorPlugin* GetPlugin();
    virtual bool HasParentJob();
    // Before the state pass of the effector's layer: the dirty rectangles
    // of the layer beneath, or null when that one is redrawn whole.
    virtual void PrepareLayerDirtyRects(IGMultiRects* before);
    // After the effector's own layer has been drawn.
    virtual void FinishLayer();

    int32_t GetDrawCount() const { return drawCount; }

protected:
    ref_ptr<IGDrawTarget> offscreenTarget;
    ref_ptr<IGDrawTarget> pluginSource;
    int32_t drawCount = 0;
    uint8_t autoUpdate = 0;
    uint8_t fullRedraw = 0;
    uint8_t skipFullRedraw = 0;
    DrawState childState;
    ref_ptr<IGEffectorPlugin> plugin;
};
