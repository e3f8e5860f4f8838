// The shading-off transition: the old scene melts into ever stronger blur
// under the new one (mode 0), the new one comes out of blur over the old
// (mode 1), or the old blurs through mixes with the blurred new scene into
// the sharp new one (mode 2). The blurred pictures are built once, from when
// the new scene is handed over, so each frame blends at most three pictures;
// the building is spread over the first frames, a few passes a frame, and a
// frame that shows a picture not yet built finishes it first, so every
// frame looks as if all were built at once.
#pragma once
#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

#include "core/ref_ptr.h"
#include "display/bg.h"
#include "display/scene_fader.h"
#include "staging/perf_count.h"

// The label of the building time on the debugger channel.
const char* ShadeBuildLabel();

class SfShadingOffFade : public kest_unknown<IGFaderPlugin> {
public:
    explicit SfShadingOffFade(int mode) : mode_(mode) {}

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

    // Blur passes each frame's Update adds to the building.
    static constexpr int kPassesPerFrame = 6;
    // The prepared pictures, the building finished first.
    const std::vector<ref_ptr<IGBg>>& GetBuffers() {
        FinishBuilding(SIZE_MAX);
        return buffers_;
    }
    // Whether building steps are still to come.
    bool IsBuilding() const { return next_step_ < steps_.size(); }
    uint32_t GetStage() const { return stage_; }
    int32_t GetBlend() const { return blend_; }
    int32_t GetFade() const { return fade_; }

private:
    struct Work;
    // One step of the building and the blur passes it runs.
    struct Step {
        std::function<void()> run;
        int passes;
    };
    // The steps of Build(src) into *out, and of Build2.
    void PlanBuild(IGBg* src, std::vector<ref_ptr<IGBg>>* out, const std::shared_ptr<Work>& work);
    void PlanBuild2(IGBg* newFrame, IGBg* oldFrame);
    // Runs steps until buffer `i` exists (SIZE_MAX: all) or none are left.
    void FinishBuilding(size_t i);
    // Runs steps worth at least `passes` blur passes.
    void BuildSome(int passes);
    // Stops the building where it is.
    void AbandonBuilding();
    // Frees the steps once none is left to run.
    void DropSpentSteps();
    // No building and no buffers.
    void StartOver();
    // Draws buffer i at (-5, -5) so that its image meets the screen; a
    // buffer that could not be made draws nothing.
    void DrawBuffer(IGBg* target, uint32_t i, int32_t opacity);

    ref_ptr<IGBg> old_frame_;
    std::vector<ref_ptr<IGBg>> buffers_;
    std::vector<Step> steps_;
    size_t next_step_ = 0;
    // Time the building from its first step to its last, as one would
    // around an unbroken build (mode 2 also around its inner Build).
    std::unique_ptr<KestPCount> build_timer_, inner_timer_;
    int mode_;
    uint32_t stage_ = 0;
    int32_t blend_ = 0;
    int32_t fade_ = 0;
    // The step of a duration too short to be split: only the end is shown.
    bool at_end_ = false;
};
