#include "staging/shading_off_fade.h"

#include "core/class_ids.h"
#include "core/curve.h"
#include "core/instance_mng.h"
#include "core/sjis.h"
#include "display/bg.h"
#include "staging/fade_progress.h"
#include "staging/perf_count.h"
#include "staging/shade_blur.h"

namespace {

// A picture of the buffers' size without alpha; empty when it cannot be
// made. A blur target (`blurred`) is written whole, its inside by a pass and
// its margin by padding, before it is read, so it is not filled first.
ref_ptr<IGBg> NewBuffer(int32_t width, int32_t height, bool blurred = false) {
    ref_ptr<IGBg> bg = NewById<IGBg>(CLSID_KestBg);
    if (!bg) return {};
    const int32_t w = width + kShadeMargin, h = height + kShadeMargin;
    auto* kest = blurred ? dynamic_cast<KestBg*>(bg.get()) : nullptr;
    if (FAILED(kest ? kest->CreateForOverwrite(w, h, false, false) : bg->Create(w, h, false, false)) || !bg->GetRows())
        return {};
    return bg;
}

void Blur(IGBg* dst, IGBg* src, int32_t width, int32_t height) {
    ShadeBlurPass(dst->GetRows(), src->GetRows(), width, height);
}

void Pad(IGBg* bg, int32_t width, int32_t height) { PadShadeMargin(bg->GetRows(), width, height); }

// A new buffer holding the picture opaquely at (5, 5), padded. Only a
// picture with alpha blends over what the buffer held: it is cleared first.
ref_ptr<IGBg> Framed(IGBg* picture, int32_t width, int32_t height) {
    ref_ptr<IGBg> bg = NewBuffer(width, height, !picture->HasAlpha());
    if (!bg) return {};
    bg->Blt(picture, kShadeMarginBefore, kShadeMarginBefore, 255, nullptr, nullptr, nullptr, 0);
    Pad(bg.get(), width, height);
    return bg;
}

// Whether an opaque draw of the picture at (0, 0) replaces every pixel of
// the target (both without alpha, so the draw is a copy).
bool Covers(IGBg* picture, IGBg* target) {
    if (!picture || !picture->GetBits() || picture->HasAlpha() || target->HasAlpha()) return false;
    const RECT* p = picture->GetRect();
    const RECT* t = target->GetRect();
    return p->right >= t->right && p->bottom >= t->bottom;
}

bool SizeOf(IGBg* picture, int32_t* width, int32_t* height) {
    if (!picture || !picture->GetRows()) return false;
    const SIZE* e = picture->GetExtent();
    *width = e->cx;
    *height = e->cy;
    return *width > 0 && *height > 0;
}

// `passes` blur passes (1 or an even number) from `from`, padded, into
// `to` through `work`; `to` ends padded.
void Passes(IGBg* to, IGBg* work, IGBg* from, int passes, int32_t width, int32_t height) {
    if (passes == 1) {
        Blur(to, from, width, height);
    } else {
        for (int k = 0; k < passes; k += 2) {
            Blur(work, k == 0 ? from : to, width, height);
            Pad(work, width, height);
            Blur(to, work, width, height);
            if (k + 2 < passes) Pad(to, width, height);
        }
    }
    Pad(to, width, height);
}

}  // namespace

const char* ShadeBuildLabel() { return SJIS("バッファ作成"); }

SfShadingOffFade::~SfShadingOffFade() { builder_.Cancel(); }

HRESULT SfShadingOffFade::SetNewFrame(int, IGBg* oldFrame, IGBg* newFrame) {
    StartOver();
    old_frame_ = ref_ptr<IGBg>(oldFrame);
    bool planned = true;
    switch (mode_) {
    case 0: planned = PlanBuild(oldFrame, &planned_, &ready_); break;
    case 1: planned = PlanBuild(newFrame, &planned_, &ready_); break;
    case 2: planned = PlanBuild2(newFrame, oldFrame); break;
    default: return S_OK;
    }
    // A picture that cannot be made ends the building with nothing made.
    if (!planned) AbandonBuilding();
    return S_OK;
}

void SfShadingOffFade::Build(IGBg* src) {
    StartOver();
    if (!PlanBuild(src, &planned_, &ready_)) AbandonBuilding();
    FinishBuilding(SIZE_MAX);
}

void SfShadingOffFade::Build2(IGBg* newFrame, IGBg* oldFrame) {
    StartOver();
    if (!PlanBuild2(newFrame, oldFrame)) AbandonBuilding();
    FinishBuilding(SIZE_MAX);
}

IGBg* SfShadingOffFade::Hold(ref_ptr<IGBg> picture) {
    if (!picture) return nullptr;
    held_.push_back(std::move(picture));
    return held_.back().get();
}

bool SfShadingOffFade::PlanBuild(IGBg* src, std::vector<IGBg*>* outs, std::vector<uint64_t>* ready) {
    building_ = true;
    inner_timer_ = std::make_unique<KestPCount>(ShadeBuildLabel());
    int32_t w = 0, h = 0;
    if (!SizeOf(src, &w, &h)) return false;
    // The scene is copied now: it is redrawn after this frame.
    IGBg* framed = Hold(Framed(src, w, h));
    IGBg* work = Hold(NewBuffer(w, h, true));
    IGBg* spare = Hold(NewBuffer(w, h, true));
    IGBg* out[3] = {Hold(NewBuffer(w, h, true)), Hold(NewBuffer(w, h, true)), Hold(NewBuffer(w, h, true))};
    if (!framed || !work || !spare || !out[0] || !out[1] || !out[2]) return false;
    // Round i takes the picture to 1, 3, 7, 11, 15 and 19 passes; the odd
    // rounds' pictures are the buffers, the others go where nothing is
    // read any more.
    IGBg* into[6] = {spare, out[0], framed, out[1], spare, out[2]};
    IGBg* from = framed;
    for (int i = 0; i < 6; ++i) {
        const int passes = i == 0 ? 1 : i == 1 ? 2 : 4;
        KestPCount* timer = i == 5 ? inner_timer_.get() : nullptr;
        last_job_ = builder_.Post([to = into[i], work, from, passes, w, h, timer] {
            Passes(to, work, from, passes, w, h);
            if (timer) timer->Stop();
        });
        if (i % 2 == 1) {
            outs->push_back(into[i]);
            ready->push_back(last_job_);
        }
        from = into[i];
    }
    return true;
}

bool SfShadingOffFade::PlanBuild2(IGBg* newFrame, IGBg* oldFrame) {
    build_timer_ = std::make_unique<KestPCount>(ShadeBuildLabel());
    std::vector<IGBg*> soft;
    std::vector<uint64_t> unused;
    if (!PlanBuild(newFrame, &soft, &unused)) return false;
    int32_t w = 0, h = 0;
    if (!SizeOf(newFrame, &w, &h)) return false;
    // Drawn at the new frame's size whatever the old one's.
    IGBg* old_scene = Hold(NewBuffer(w, h, true));
    IGBg* work = Hold(NewBuffer(w, h, true));
    IGBg* out[3] = {Hold(NewBuffer(w, h, true)), Hold(NewBuffer(w, h, true)), Hold(NewBuffer(w, h, true))};
    if (!old_scene || !work || !out[0] || !out[1] || !out[2]) return false;
    ref_ptr<IGBg> old(oldFrame);
    // Held for the building: the fader draws the old frame meanwhile, but
    // never changes it.
    if (old) held_.push_back(old);
    builder_.Post([old_scene, old = old.get()] {
        // What the old frame does not cover stays black: the buffer's store
        // may hold an earlier picture.
        old_scene->Fill(0, nullptr);
        if (old) old_scene->Blt(old, kShadeMarginBefore, kShadeMarginBefore, 255, nullptr, nullptr, nullptr, 0);
    });
    IGBg* from = old_scene;
    for (int n = 0; n < 3; ++n) {
        // Passes over the old scene: 1, then 2 more, then 6 more.
        const int passes = n == 0 ? 1 : n == 1 ? 2 : 6;
        KestPCount* timer = n == 2 ? build_timer_.get() : nullptr;
        last_job_ = builder_.Post([to = out[n], work, from, passes, w, h, mix = soft[size_t(2 - n)], n, timer] {
            Pad(from, w, h);
            Passes(to, work, from, passes, w, h);
            to->Blt(mix, 0, 0, (n + 1) * 255 / 4, nullptr, nullptr, nullptr, 0);
            if (timer) timer->Stop();
        });
        planned_.push_back(out[n]);
        ready_.push_back(last_job_);
        from = out[n];
    }
    return true;
}

void SfShadingOffFade::FinishBuilding(size_t i) {
    if (building_) {
        if (i < ready_.size())
            builder_.WaitFor(ready_[i]);
        else
            builder_.WaitFor(last_job_);
    }
    TakeBuilt();
}

void SfShadingOffFade::TakeBuilt() {
    if (!building_) return;
    const uint64_t finished = builder_.Finished();
    while (buffers_.size() < planned_.size() && ready_[buffers_.size()] <= finished)
        buffers_.push_back(ref_ptr<IGBg>(planned_[buffers_.size()]));
    if (finished < last_job_) return;
    EndBuilding();
}

void SfShadingOffFade::EndBuilding() {
    // The stopwatches go, inner first, and the work pictures with them.
    building_ = false;
    inner_timer_.reset();
    build_timer_.reset();
    held_.clear();
    planned_.clear();
    ready_.clear();
}

bool SfShadingOffFade::IsBuilding() {
    TakeBuilt();
    return building_;
}

void SfShadingOffFade::AbandonBuilding() {
    builder_.Cancel();
    EndBuilding();
    buffers_.clear();
}

void SfShadingOffFade::StartOver() { AbandonBuilding(); }

HRESULT SfShadingOffFade::Update(int durationMs, int elapsedMs, IGBg*) {
    TakeBuilt();
    const int curve = mode_ == 0 ? kCurveSineIn : mode_ == 1 ? kCurveQuadOut : kCurveSineInOut;
    if (mode_ < 0 || mode_ > 2) return S_OK;
    const uint32_t d = static_cast<uint32_t>(durationMs);
    const uint32_t v = InterpolateByCurveU(curve, durationMs, elapsedMs, 0, d);
    const uint32_t step = d / (mode_ == 2 ? 4 : 3);
    at_end_ = step == 0;
    if (at_end_) return S_OK;
    stage_ = v / step;
    // Mode 0 has three buffers: short durations would name a fourth.
    if (mode_ == 0 && stage_ > 3) stage_ = 3;
    blend_ = static_cast<int32_t>(uint64_t{v % step} * 255 / step);
    const float eased = mode_ == 0 ? SineInOutProgress(durationMs, elapsedMs) : QuadOutProgress(durationMs, elapsedMs);
    fade_ = static_cast<int32_t>(255.0f * eased);
    return S_OK;
}

HRESULT SfShadingOffFade::End() {
    StartOver();
    old_frame_.reset();
    return S_OK;
}

void SfShadingOffFade::DrawBuffer(IGBg* target, uint32_t i, int32_t opacity) {
    // Nothing shows at opacity 0: a buffer still to come is not waited for.
    if ((opacity & 0xFF) == 0) return;
    FinishBuilding(i);
    if (i < buffers_.size() && buffers_[i])
        target->Blt(buffers_[i].get(), -kShadeMarginBefore, -kShadeMarginBefore, opacity, nullptr, nullptr, nullptr, 0);
}

HRESULT SfShadingOffFade::Draw(IGBg* target, const RECT*, IGBg* frame) {
    if (!target || mode_ < 0 || mode_ > 2) return S_OK;
    // Every blit covers the whole target.
    auto scene = [&](IGBg* picture, int32_t opacity) {
        if (picture) target->Blt(picture, 0, 0, opacity, nullptr, nullptr, nullptr, 0);
    };
    if (at_end_) {
        scene(frame, 255);
        return S_OK;
    }
    // Modes 0 and 2 start alike: the old frame into buffer 0, then each
    // buffer into the next.
    auto toward_blur = [&] {
        if (stage_ == 0) {
            scene(old_frame_.get(), 255);
            DrawBuffer(target, 0, blend_);
        } else {
            DrawBuffer(target, stage_ - 1, 255);
            DrawBuffer(target, stage_, blend_);
        }
    };
    const uint32_t n = 3;
    switch (mode_) {
    case 0:
        if (stage_ < 3) toward_blur();
        scene(frame, fade_);
        break;
    case 1:
        // While the old frame still covers everything, nothing under it
        // shows: it is neither drawn nor waited for.
        if (fade_ != 0 || !Covers(old_frame_.get(), target)) {
            if (stage_ < 2) {
                DrawBuffer(target, n - 1 - stage_, 255);
                DrawBuffer(target, n - 2 - stage_, blend_);
            } else if (stage_ == 2) {
                DrawBuffer(target, 0, 255);
                scene(frame, blend_);
            } else {
                scene(frame, 255);
            }
        }
        scene(old_frame_.get(), 255 - fade_);
        break;
    case 2:
        if (stage_ < 3) {
            toward_blur();
        } else if (stage_ == 3) {
            DrawBuffer(target, 2, 255);
            scene(frame, blend_);
        } else {
            scene(frame, 255);
        }
        break;
    }
    return S_OK;
}
