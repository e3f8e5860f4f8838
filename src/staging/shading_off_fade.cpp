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

// A new buffer holding the picture opaquely at (5, 5), padded.
ref_ptr<IGBg> Framed(IGBg* picture, int32_t width, int32_t height) {
    ref_ptr<IGBg> bg = NewBuffer(width, height);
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

}  // namespace

const char* ShadeBuildLabel() { return SJIS("バッファ作成"); }

// The pictures a building works on between its steps.
struct SfShadingOffFade::Work {
    int32_t w = 0, h = 0;
    ref_ptr<IGBg> a, b, e, p, d;
    // Mode 2: the new scene after 3, 11 and 19 passes.
    std::vector<ref_ptr<IGBg>> soft;
};

HRESULT SfShadingOffFade::SetNewFrame(int, IGBg* oldFrame, IGBg* newFrame) {
    StartOver();
    old_frame_ = ref_ptr<IGBg>(oldFrame);
    switch (mode_) {
    case 0: PlanBuild(oldFrame, &buffers_, std::make_shared<Work>()); break;
    case 1: PlanBuild(newFrame, &buffers_, std::make_shared<Work>()); break;
    case 2: PlanBuild2(newFrame, oldFrame); break;
    default: break;
    }
    // The scene is copied now: the new frame is redrawn after this frame.
    BuildSome(0);
    return S_OK;
}

void SfShadingOffFade::Build(IGBg* src) {
    StartOver();
    PlanBuild(src, &buffers_, std::make_shared<Work>());
    FinishBuilding(SIZE_MAX);
}

void SfShadingOffFade::Build2(IGBg* newFrame, IGBg* oldFrame) {
    StartOver();
    PlanBuild2(newFrame, oldFrame);
    FinishBuilding(SIZE_MAX);
}

void SfShadingOffFade::PlanBuild(IGBg* src, std::vector<ref_ptr<IGBg>>* out, const std::shared_ptr<Work>& work) {
    Work* k = work.get();
    // A step that cannot go on ends the building with nothing made.
    auto fail = [this, out] {
        out->clear();
        buffers_.clear();
        AbandonBuilding();
    };
    ref_ptr<IGBg> source(src);
    steps_.push_back({[this, work, k, source, fail] {
                          inner_timer_ = std::make_unique<KestPCount>(ShadeBuildLabel());
                          if (!SizeOf(source.get(), &k->w, &k->h)) return fail();
                          k->a = Framed(source.get(), k->w, k->h);
                          k->b = NewBuffer(k->w, k->h, true);
                          if (!k->a || !k->b) fail();
                      },
                      0});
    for (int i = 0; i < 6; ++i) {
        // The passes of round i, a step of at most two passes each.
        steps_.push_back({[k, i, fail] {
                              k->e = NewBuffer(k->w, k->h, true);
                              if (!k->e) return fail();
                              if (i == 0) {
                                  Blur(k->e.get(), k->a.get(), k->w, k->h);
                              } else {
                                  Blur(k->b.get(), k->a.get(), k->w, k->h);
                                  Pad(k->b.get(), k->w, k->h);
                                  Blur(k->e.get(), k->b.get(), k->w, k->h);
                              }
                          },
                          i == 0 ? 1 : 2});
        if (i >= 2)
            steps_.push_back({[k] {
                                  Pad(k->e.get(), k->w, k->h);
                                  Blur(k->b.get(), k->e.get(), k->w, k->h);
                                  Pad(k->b.get(), k->w, k->h);
                                  Blur(k->e.get(), k->b.get(), k->w, k->h);
                              },
                              2});
        steps_.push_back({[this, k, i, out] {
                              if (i % 2 == 1) out->push_back(k->e);
                              k->a = k->e;
                              Pad(k->a.get(), k->w, k->h);
                              if (i == 5) {
                                  k->a.reset();
                                  k->b.reset();
                                  k->e.reset();
                                  inner_timer_.reset();
                              }
                          },
                          0});
    }
}

void SfShadingOffFade::PlanBuild2(IGBg* newFrame, IGBg* oldFrame) {
    auto work = std::make_shared<Work>();
    Work* k = work.get();
    steps_.push_back({[this] { build_timer_ = std::make_unique<KestPCount>(ShadeBuildLabel()); }, 0});
    PlanBuild(newFrame, &k->soft, work);
    auto fail = [this] {
        buffers_.clear();
        AbandonBuilding();
    };
    ref_ptr<IGBg> fresh(newFrame), old(oldFrame);
    steps_.push_back({[k, fresh, old, fail] {
                          if (k->soft.size() != 3 || !SizeOf(fresh.get(), &k->w, &k->h)) return fail();
                          // Drawn at the new frame's size whatever the old one's.
                          k->a = NewBuffer(k->w, k->h);
                          k->p = NewBuffer(k->w, k->h, true);
                          if (!k->a || !k->p) return fail();
                          if (old) k->a->Blt(old.get(), kShadeMarginBefore, kShadeMarginBefore, 255, nullptr, nullptr,
                                             nullptr, 0);
                      },
                      0});
    for (int n = 0; n < 3; ++n) {
        // Passes over the old scene: 1, then 2 more, then 6 more; a step
        // of at most two passes each.
        const int rounds = n == 0 ? 0 : n == 1 ? 1 : 3;
        steps_.push_back({[k, rounds, fail] {
                              k->d = NewBuffer(k->w, k->h);
                              if (!k->d) return fail();
                              Pad(k->a.get(), k->w, k->h);
                              if (rounds == 0) Blur(k->d.get(), k->a.get(), k->w, k->h);
                          },
                          rounds == 0 ? 1 : 0});
        for (int r = 0; r < rounds; ++r)
            steps_.push_back({[k, r] {
                                  IGBg* from = r == 0 ? k->a.get() : k->d.get();
                                  Blur(k->p.get(), from, k->w, k->h);
                                  Pad(k->p.get(), k->w, k->h);
                                  Blur(k->d.get(), k->p.get(), k->w, k->h);
                                  Pad(k->d.get(), k->w, k->h);
                              },
                              2});
        steps_.push_back({[this, k, n] {
                              k->d->Blt(k->soft[size_t(2 - n)].get(), 0, 0, (n + 1) * 255 / 4, nullptr, nullptr,
                                        nullptr, 0);
                              buffers_.push_back(k->d);
                              k->a = k->d;
                              if (n == 2) {
                                  k->a.reset();
                                  k->p.reset();
                                  k->d.reset();
                                  k->soft.clear();
                                  build_timer_.reset();
                              }
                          },
                          0});
    }
}

void SfShadingOffFade::FinishBuilding(size_t i) {
    while (IsBuilding() && (i == SIZE_MAX || buffers_.size() <= i)) steps_[next_step_++].run();
    DropSpentSteps();
}

void SfShadingOffFade::BuildSome(int passes) {
    int done = 0;
    // Steps without a pass come with the one before them.
    while (IsBuilding() && (done < passes || steps_[next_step_].passes == 0)) {
        Step& step = steps_[next_step_++];
        done += step.passes;
        step.run();
    }
    DropSpentSteps();
}

void SfShadingOffFade::AbandonBuilding() {
    // Called from a step too: the steps themselves go once none runs.
    next_step_ = steps_.size();
    inner_timer_.reset();
    build_timer_.reset();
}

void SfShadingOffFade::DropSpentSteps() {
    if (IsBuilding()) return;
    steps_.clear();
    next_step_ = 0;
}

void SfShadingOffFade::StartOver() {
    AbandonBuilding();
    DropSpentSteps();
    buffers_.clear();
}

HRESULT SfShadingOffFade::Update(int durationMs, int elapsedMs, IGBg*) {
    BuildSome(kPassesPerFrame);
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
