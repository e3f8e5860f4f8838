// The scene fader: Begin freezes the screen under an overlay showing a copy
// of the current frame while the caller rebuilds the scene; Start hands an
// effect the old copy and the new frame and drives it for a duration, after
// which the overlay removes itself. The overlay is an effector sprite whose
// plug-in (EfSceneFaderPlugin) drives the effect.
#pragma once
#include <cstdint>

#include "core/counter.h"
#include "core/ref_counter.h"
#include "core/ref_ptr.h"
#include "platform/win_types.h"
#include "sprite/sprite_effector.h"

class IGBg;
class IGDisplay;

// A transition effect. Results of Begin to Draw are not read.
class IGFaderPlugin : public IUnknown {
public:
    virtual int32_t GetFlags() = 0;
    virtual HRESULT Begin(int durationMs, IGBg* oldFrame) = 0;
    virtual HRESULT SetNewFrame(int durationMs, IGBg* oldFrame, IGBg* newFrame) = 0;
    virtual HRESULT Update(int durationMs, int elapsedMs, IGBg* frame) = 0;
    virtual HRESULT End() = 0;
    virtual HRESULT Draw(IGBg* target, const RECT* clip, IGBg* frame) = 0;
    virtual ~IGFaderPlugin() = default;
};

class IGSceneFader : public IUnknown {
public:
    virtual HRESULT Begin() = 0;
    virtual HRESULT Start(IGFaderPlugin* fader, int durationMs) = 0;
    virtual HRESULT End() = 0;
    virtual bool IsPending() = 0;
    virtual bool IsRunning() = 0;
    virtual ~IGSceneFader() = default;
};

// The flags of the overlay while no effect is held: drawn, its dirty areas
// kept, those of the layer beneath added, all dirty on the first frame.
constexpr int32_t kSceneFaderIdleFlags = 0xE001;

class EfSceneFaderPlugin final : public kest_unknown<IGEffectorPlugin> {
public:
    // Null leaves no effect held (the overlay stays frozen).
    void SetFader(IGFaderPlugin* fader, int durationMs);

    int32_t GetFlags() override;
    void Attach(KestSpriteEffector* sprite) override;
    void Detach() override;
    bool Update(IGBg* frame) override;
    void BeginDraw(IGBg* offscreen, IGBg* source) override;
    void Draw(IGBg* target, const RECT* clip, IGBg* frame) override;

    IGBg* GetCapture() { return capture_.get(); }

private:
    ref_ptr<IGFaderPlugin> fader_;
    KestSpriteEffector* sprite_ = nullptr;
    IGBg* frame_ = nullptr;
    ref_ptr<IGBg> capture_;
    KestTimeCounter timer_;
    uint32_t duration_ = 0;
    int32_t step_ = 0;
    int32_t draw_count_ = 0;
};

class KestSceneFader final : public kest_unknown<IGSceneFader> {
public:
    // The display is not held: it owns the fader.
    explicit KestSceneFader(IGDisplay* display) : display_(display) {}

    // 0 without a root job; 1 (the attached overlay's answer) while an
    // overlay is up; the creation's failure when no effector can be made.
    HRESULT Begin() override;
    HRESULT Start(IGFaderPlugin* fader, int durationMs) override;
    HRESULT End() override;
    bool IsPending() override { return pending_; }
    bool IsRunning() override;

    KestSpriteEffector* GetEffector() { return effector_.get(); }

private:
    bool pending_ = false;
    IGDisplay* display_;
    ref_ptr<KestSpriteEffector> effector_;
    ref_ptr<EfSceneFaderPlugin> plugin_;
};
