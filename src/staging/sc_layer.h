// A picture plane: a sprite that shows one picture sprite at a time and
// replaces it at once or by a cross-fade over a change time. The layer
// draws nothing itself; its pictures are its children and draw themselves.
#pragma once
#include <cstdint>

#include "core/counter.h"
#include "core/ref_ptr.h"
#include "sprite/sprite.h"
#include "staging/plane_info.h"

// What holders of a plane (the director's layer map, stand records) call.
class IGScLayer : public KestSprite {
public:
    // Shows sprite (null: nothing) instead of the current picture, at once
    // for 0 ms, else over changeMs.
    virtual HRESULT SetSprite(KestSprite* sprite, int32_t changeMs) = 0;
    // Ends a running change at once.
    virtual void FinishChange() = 0;
    virtual bool IsChanging() = 0;
    // Keeps the record and places the current picture by it.
    virtual HRESULT SetPlaneInfo(const PlaneInfo* info) = 0;
};

class KestScLayer : public IGScLayer {
public:
    KestScLayer();
    ~KestScLayer() override;

    void OnAttach() override;
    void OnUpdate() override;
    void OnDetach() override;

    HRESULT SetSprite(KestSprite* sprite, int32_t changeMs) override;
    void FinishChange() override;
    bool IsChanging() override;
    HRESULT SetPlaneInfo(const PlaneInfo* info) override;

    KestSprite* GetCurrentSprite() const { return current_.get(); }
    KestSprite* GetIncomingSprite() const { return incoming_.get(); }
    const PlaneInfo& GetPlaneInfo() const { return plane_info_; }

private:
    ref_ptr<KestSprite> current_;
    ref_ptr<KestSprite> incoming_;
    // The opacities the two pictures had when they were set: the fade-out
    // starts from the first, the fade-in ends at the second.
    uint8_t current_target_ = 0;
    uint8_t incoming_target_ = 0;
    KestTimeCounter clock_;
    int32_t change_ms_ = 0;
    bool changing_ = false;
    PlaneInfo plane_info_;
};
