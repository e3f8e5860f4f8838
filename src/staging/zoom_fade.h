// The zoom transition: the camera glides from the old page's framing of its
// plane picture to the new page's while the new picture fades in, both shown
// alone over black.
#pragma once
#include <cstdint>

#include "core/ref_ptr.h"
#include "display/bg.h"
#include "display/scene_fader.h"

// How a plane is framed, and its picture when it changes: the offset of the
// picture's centre from the screen's centre and the zoom (1.0 is the
// screen's size).
struct ZoomRecord {
    int32_t x = 0;
    int32_t y = 0;
    float zoomX = 1.0f;
    float zoomY = 1.0f;
    ref_ptr<IGBg> picture;
};

class SfZoomFade : public kest_unknown<IGFaderPlugin> {
public:
    // Copies both records (null ones stay empty).
    SfZoomFade(const ZoomRecord* oldRecord, const ZoomRecord* newRecord);

    int32_t GetFlags() override { return 0x3001; }
    HRESULT Begin(int, IGBg*) override { return S_OK; }
    HRESULT SetNewFrame(int, IGBg*, IGBg*) override { return S_OK; }
    HRESULT Update(int durationMs, int elapsedMs, IGBg* frame) override;
    HRESULT End() override { return S_OK; }
    HRESULT Draw(IGBg* target, const RECT* clip, IGBg* frame) override;

    float GetProgress() const { return progress_; }
    const ZoomRecord& GetOld() const { return old_; }
    const ZoomRecord& GetNew() const { return new_; }

private:
    float progress_ = 0.0f;
    ZoomRecord old_;
    ZoomRecord new_;
};
