// The rotate transition: the old scene and/or the new one turn and zoom
// while the new scene fades in.
#pragma once
#include <cstdint>

#include "core/ref_ptr.h"
#include "display/bg.h"
#include "display/scene_fader.h"

// What turns and what zooms.
enum : int32_t {
    kRotateNewTurns = 0x1,
    kRotateOldTurns = 0x2,
    kRotateReverse = 0x4,
    kRotateNewZooms = 0x10,
    kRotateOldZooms = 0x20,
};

// One frame's geometry at progress l of 1000.
struct RotatePose {
    float oldAngle = 0, newAngle = 0;  // radians
    float oldScale = 1, newScale = 1;
};

class SfRotateFade : public kest_unknown<IGFaderPlugin> {
public:
    // turns: the angle in revolutions (0.5 is half a turn).
    SfRotateFade(int32_t flags, float turns) : flags_(flags), turns_(turns) {}

    int32_t GetFlags() override { return 0x3001; }
    HRESULT Begin(int durationMs, IGBg* oldFrame) override;
    HRESULT SetNewFrame(int, IGBg*, IGBg*) override { return S_OK; }
    HRESULT Update(int durationMs, int elapsedMs, IGBg* frame) override;
    HRESULT End() override { return S_OK; }
    HRESULT Draw(IGBg* target, const RECT* clip, IGBg* frame) override;

    float GetProgress() const { return progress_; }
    // The angles and scales Draw uses now.
    RotatePose Pose() const;

private:
    ref_ptr<IGBg> old_frame_;
    float progress_ = 0.0f;
    int32_t flags_;
    float turns_;
};
