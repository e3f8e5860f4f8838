#include "staging/shading_off_fade.h"

#include "core/class_ids.h"
#include "core/curve.h"
#include "core/instance_mng.h"
#include "core/sjis.h"
#include "staging/fade_progress.h"
#include "staging/perf_count.h"
#include "staging/shade_blur.h"

namespace {

// A picture of the buffers' size without alpha; empty when it cannot be made.
ref_ptr<IGBg> NewBuffer(int32_t width, int32_t height) {
    ref_ptr<IGBg> bg = NewById<IGBg>(CLSID_KestBg);
    if (!bg || FAILED(bg->Create(width + kShadeMargin, height + kShadeMargin, false, false)) || !bg->GetRows())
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

bool SizeOf(IGBg* picture, int32_t* width, int32_t* height) {
    if (!picture || !picture->GetRows()) return false;
    const SIZE* e = picture->GetExtent();
    *width = e->cx;
    *height = e->cy;
    return *width > 0 && *height > 0;
}

}  // namespace

const char* ShadeBuildLabel() { return SJIS("バッファ作成"); }

HRESULT SfShadingOffFade::SetNewFrame(int, IGBg* oldFrame, IGBg* newFrame) {
    old_frame_ = ref_ptr<IGBg>(oldFrame);
    buffers_.clear();
    switch (mode_) {
    case 0: Build(oldFrame); break;
    case 1: Build(newFrame); break;
    case 2: Build2(newFrame, oldFrame); break;
    default: break;
    }
    return S_OK;
}

void SfShadingOffFade::Build(IGBg* src) {
    KestPCount timer(ShadeBuildLabel());
    int32_t w = 0, h = 0;
    if (!SizeOf(src, &w, &h)) return;
    ref_ptr<IGBg> a = Framed(src, w, h);
    ref_ptr<IGBg> b = NewBuffer(w, h);
    if (!a || !b) return;
    std::vector<ref_ptr<IGBg>> made;
    for (int i = 0; i < 6; ++i) {
        ref_ptr<IGBg> e = NewBuffer(w, h);
        if (!e) return;
        if (i == 0) {
            Blur(e.get(), a.get(), w, h);
        } else {
            Blur(b.get(), a.get(), w, h);
            Pad(b.get(), w, h);
            Blur(e.get(), b.get(), w, h);
            if (i >= 2) {
                Pad(e.get(), w, h);
                Blur(b.get(), e.get(), w, h);
                Pad(b.get(), w, h);
                Blur(e.get(), b.get(), w, h);
            }
        }
        if (i % 2 == 1) made.push_back(e);
        a = e;
        Pad(a.get(), w, h);
    }
    buffers_ = std::move(made);
}

void SfShadingOffFade::Build2(IGBg* newFrame, IGBg* oldFrame) {
    KestPCount timer(ShadeBuildLabel());
    Build(newFrame);
    const std::vector<ref_ptr<IGBg>> sharp_to_soft = std::move(buffers_);
    buffers_.clear();
    int32_t w = 0, h = 0;
    if (sharp_to_soft.size() != 3 || !SizeOf(newFrame, &w, &h)) return;
    // Drawn at the new frame's size whatever the old one's.
    ref_ptr<IGBg> a = NewBuffer(w, h);
    ref_ptr<IGBg> p = NewBuffer(w, h);
    if (!a || !p) return;
    if (oldFrame) a->Blt(oldFrame, kShadeMarginBefore, kShadeMarginBefore, 255, nullptr, nullptr, nullptr, 0);
    std::vector<ref_ptr<IGBg>> made;
    for (int k = 0; k < 3; ++k) {
        ref_ptr<IGBg> d = NewBuffer(w, h);
        if (!d) return;
        Pad(a.get(), w, h);
        // Passes over the old scene: 1, then 2 more, then 6 more.
        const int rounds = k == 0 ? 0 : k == 1 ? 1 : 3;
        if (rounds == 0) Blur(d.get(), a.get(), w, h);
        IGBg* from = a.get();
        for (int r = 0; r < rounds; ++r) {
            Blur(p.get(), from, w, h);
            Pad(p.get(), w, h);
            Blur(d.get(), p.get(), w, h);
            Pad(d.get(), w, h);
            from = d.get();
        }
        d->Blt(sharp_to_soft[2 - k].get(), 0, 0, (k + 1) * 255 / 4, nullptr, nullptr, nullptr, 0);
        made.push_back(d);
        a = d;
    }
    buffers_ = std::move(made);
}

HRESULT SfShadingOffFade::Update(int durationMs, int elapsedMs, IGBg*) {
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
    old_frame_.reset();
    buffers_.clear();
    return S_OK;
}

void SfShadingOffFade::DrawBuffer(IGBg* target, uint32_t i, int32_t opacity) {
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
        if (stage_ < 2) {
            DrawBuffer(target, n - 1 - stage_, 255);
            DrawBuffer(target, n - 2 - stage_, blend_);
        } else if (stage_ == 2) {
            DrawBuffer(target, 0, 255);
            scene(frame, blend_);
        } else {
            scene(frame, 255);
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
