// The shading-off transition: the old scene melts into ever stronger blur
// under the new one (mode 0), the new one comes out of blur over the old
// (mode 1), or the old blurs through mixes with the blurred new scene into
// the sharp new one (mode 2). The blurred pictures are built once, from when
// the new scene is handed over, so each frame blends at most three pictures.
// The frame that hands it over copies the scene and takes the pictures'
// memory; the blur passes run on a thread of their own, and a frame that
// shows a picture not yet built waits for it, so every frame looks as if
// all were built at once while no frame spends the building's time.
#pragma once
#include <chrono>
#include <cstdint>
#include <memory>
#include <vector>

#include "core/ref_ptr.h"
#include "core/work_thread.h"
#include "display/bg.h"
#include "display/scene_fader.h"
#include "staging/perf_count.h"

// The label of the building time on the debugger channel.
const char* ShadeBuildLabel();

class SfShadingOffFade : public kest_unknown<IGFaderPlugin> {
public:
    explicit SfShadingOffFade(int mode) : mode_(mode) {}
    ~SfShadingOffFade() override;

    int32_t GetFlags() override { return 0x3001; }
    HRESULT Begin(int, IGBg*) override { return S_OK; }
    HRESULT SetNewFrame(int durationMs, IGBg* oldFrame, IGBg* newFrame) override;
    HRESULT Update(int durationMs, int elapsedMs, IGBg* frame) override;
    HRESULT End() override;
    HRESULT Draw(IGBg* target, const RECT* clip, IGBg* frame) override;

    // The blurred pictures of modes 0 and 1: src after 3, 11 and 19 passes,
    // built now.
    void Build(IGBg* src);
    // Mode 2's: the old scene after 1, 3 and 9 passes, mixed with 63, 127 and
    // 191 of 255 of the new after 19, 11 and 3, built now.
    void Build2(IGBg* newFrame, IGBg* oldFrame);

    // The prepared pictures, the building finished first.
    const std::vector<ref_ptr<IGBg>>& GetBuffers() {
        FinishBuilding(SIZE_MAX);
        return buffers_;
    }
    // The time frames have waited for the building, in all.
    std::chrono::steady_clock::duration BuildingWaited() { return builder_.Waited(); }
    // Whether the building thread still has passes to run.
    bool IsBuilding();
    uint32_t GetStage() const { return stage_; }
    int32_t GetBlend() const { return blend_; }
    int32_t GetFade() const { return fade_; }

private:
    // Plans the building of src after 3, 11 and 19 passes into *outs, and
    // the numbers of the jobs after which each is whole, into *ready; src
    // is copied now. False when a picture cannot be made.
    bool PlanBuild(IGBg* src, std::vector<IGBg*>* outs, std::vector<uint64_t>* ready);
    bool PlanBuild2(IGBg* newFrame, IGBg* oldFrame);
    // A picture the building writes, held until it is over; null when it
    // cannot be made.
    IGBg* Hold(ref_ptr<IGBg> picture);
    // Waits until buffer `i` is built (SIZE_MAX: all) or the building is
    // over, and takes up what is built.
    void FinishBuilding(size_t i);
    // Takes up the buffers built so far; once all are, lets the building go.
    void TakeBuilt();
    // Lets the building go with its work pictures; no job is left to run.
    void EndBuilding();
    // Stops the building where it is.
    void AbandonBuilding();
    // No building and no buffers.
    void StartOver();
    // Draws buffer i at (-5, -5) so that its image meets the screen; a
    // buffer that could not be made draws nothing.
    void DrawBuffer(IGBg* target, uint32_t i, int32_t opacity);

    ref_ptr<IGBg> old_frame_;
    std::vector<ref_ptr<IGBg>> buffers_;
    // The building under way: the pictures it writes, its buffers, and the
    // job after which each buffer is whole, and its last job.
    std::vector<ref_ptr<IGBg>> held_;
    std::vector<IGBg*> planned_;
    std::vector<uint64_t> ready_;
    uint64_t last_job_ = 0;
    bool building_ = false;
    // Time the building from its first pass to its last (mode 2 also around
    // its inner Build); the thread stops them, the frame lets them go.
    std::unique_ptr<KestPCount> build_timer_, inner_timer_;
    int mode_;
    uint32_t stage_ = 0;
    int32_t blend_ = 0;
    int32_t fade_ = 0;
    // The step of a duration too short to be split: only the end is shown.
    bool at_end_ = false;
    // Last: it goes first, so no job outlives the pictures it writes.
    KestWorkThread builder_;
};
