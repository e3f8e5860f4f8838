#include "staging/sc_layer.h"

#include <algorithm>

#include "core/curve.h"
#include "core/geometry.h"

KestScLayer::KestScLayer() { SetFlags(1); }

KestScLayer::~KestScLayer() = default;

HRESULT KestScLayer::SetSprite(KestSprite* sprite, int32_t changeMs) {
    FinishChange();
    if (sprite == current_.get()) return S_OK;
    change_ms_ = changeMs;
    if (changeMs != 0) {
        clock_.Reset(0, 0);
        if (sprite) {
            incoming_ = ref_ptr<KestSprite>(sprite);
            AddChild(sprite, 0);
        }
        // Also without a sprite: the current picture then fades out.
        changing_ = true;
    } else {
        FinishChange();
        if (current_) current_->Detach();
        current_ = ref_ptr<KestSprite>(sprite);
        if (sprite) AddChild(sprite, 0);
    }
    current_target_ = current_ ? current_->GetAlpha() : 0;
    incoming_target_ = incoming_ ? incoming_->GetAlpha() : 0;
    return S_OK;
}

void KestScLayer::FinishChange() {
    if (!changing_) return;
    // Settled before the old picture leaves: its Detach may flush this
    // layer, which runs OnUpdate again.
    changing_ = false;
    clock_.Reset(change_ms_, 0);
    change_ms_ = 0;
    ref_ptr<KestSprite> leaving = std::move(current_);
    current_.reset();
    if (incoming_) {
        current_ = std::move(incoming_);
        incoming_.reset();
        current_->SetAlpha(incoming_target_);
    }
    if (leaving) leaving->Detach();
}

bool KestScLayer::IsChanging() { return clock_.GetTime() < change_ms_; }

void KestScLayer::OnUpdate() {
    if (!IsChanging()) {
        FinishChange();
        return;
    }
    // Fractions of the change time are taken of it as unsigned.
    const double d = static_cast<double>(static_cast<uint32_t>(change_ms_));
    const int32_t t90 = static_cast<int32_t>(0.9 * d);
    const int32_t t30 = static_cast<int32_t>(0.3 * d);
    const int32_t t50 = static_cast<int32_t>(0.5 * d);
    const int32_t e = clock_.GetTime();
    if (incoming_ && e >= 0) {
        uint8_t alpha = incoming_target_;
        if (t90 > 0 && e < t90) {
            // The new picture arrives faster than its curve, capped at its
            // own opacity.
            const int v = InterpolateByCurve(kCurveQuadOut, t90, e, 0, incoming_target_);
            alpha = static_cast<uint8_t>(std::min<int32_t>(incoming_target_, static_cast<int32_t>(v * 1.2)));
        }
        incoming_->SetAlpha(alpha);
    }
    if (current_ && e >= t30) {
        uint8_t alpha = 0;
        if (t50 > 0 && e < t30 + t50) {
            const int v = InterpolateByCurve(kCurveSineIn, t50, e - t30, current_target_, 0);
            alpha = static_cast<uint8_t>(std::min<int>(current_target_, v));
        }
        current_->SetAlpha(alpha);
    }
}

void KestScLayer::OnAttach() {
    FinishChange();
    if (current_ && !current_->HasParent()) AddChild(current_.get(), 0);
}

void KestScLayer::OnDetach() {
    FinishChange();
    // The picture is kept: attaching the layer again puts it back.
    if (current_) current_->Detach();
}

HRESULT KestScLayer::SetPlaneInfo(const PlaneInfo* info) {
    plane_info_ = *info;
    KestSprite* sprite = current_.get();
    if (!sprite) return S_OK;
    // Placed by its top-left corner, the picture's bottom edge comes to
    // y + 600, the bottom of the screen (a position far off it, scenario
    // data, stays off it rather than wrapping round).
    sprite->SetPosition(info->x, SaturateToInt32(int64_t(info->y) + 600 - sprite->GetSizePtr()[1]), 0);
    sprite->SetAlpha(info->alpha);
    if (info->zoomX != 4096 || info->zoomY != 4096) {
        sprite->builder.SetScale(info->zoomX / 4096.0f, info->zoomY / 4096.0f);
        sprite->builder.Build(sprite);
    }
    return S_OK;
}
