/*
 * Runs a transition by covering the screen with a captured frame, then letting an effect draw over
 * it. KestSceneFader creates the overlay sprite and adds it to the root job; the plug-in does the
 * rest. The plug-in's step_ counts the draws begun since an effect was set: Update chooses its
 * action by it, BeginDraw advances it, and Draw goes to the effect once it passes 2. Begin has to
 * come before Start, which hands the effect only to an existing overlay.
 */
#include "display/scene_fader.h"

#include <algorithm>

#include "core/class_ids.h"
#include "core/instance_mng.h"
#include "core/root_job.h"
#include "display/bg.h"
#include "display/display.h"

namespace {

// A new picture holding a copy of frame; empty when either is missing.
ref_ptr<IGBg> CopyOf(IGBg* frame) {
    ref_ptr<IGBg> copy;
    if (!frame) return copy;
    CreateInstanceById(CLSID_KestBg, copy);
    if (copy && FAILED(copy->CopyFrom(frame))) copy.reset();
    return copy;
}

}  // namespace

// Putting step_ back to 0 makes the next Update open the effect with its Begin.
void EfSceneFaderPlugin::SetFader(IGFaderPlugin* fader, int durationMs) {
    fader_ = ref_ptr<IGFaderPlugin>(fader);
    duration_ = static_cast<uint32_t>(durationMs);
    step_ = 0;
}

int32_t EfSceneFaderPlugin::GetFlags() { return fader_ ? fader_->GetFlags() : kSceneFaderIdleFlags; }

void EfSceneFaderPlugin::Attach(KestSpriteEffector* sprite) {
    sprite_ = sprite;
    draw_count_ = 0;
    sprite->SetAutoUpdate(true);
    sprite->SetFullRedraw(true);
}

void EfSceneFaderPlugin::Detach() {
    // Held across End: the effect may drop the last other reference.
    if (ref_ptr<IGFaderPlugin> f = fader_) f->End();
    if (sprite_) {
        sprite_->SetFullRedraw(false);
        sprite_->SetAutoUpdate(false);
    }
    capture_.reset();
}

bool EfSceneFaderPlugin::Update(IGBg* frame) {
    frame_ = frame;
    if (!fader_) return true;
    const int duration = static_cast<int>(duration_);
    switch (step_) {
    case 0:
        // BeginDraw may have captured the old frame already; that copy is kept, since frame may
        // show the rebuilt scene by now.
        if (!capture_) capture_ = CopyOf(frame);
        fader_->Begin(duration, capture_.get());
        timer_.Reset(0, 0);
        return true;
    case 2:
        fader_->SetNewFrame(duration, capture_.get(), frame);
        // The overlay drops its reference here, so an effect that needs the old picture after
        // SetNewFrame has to hold its own.
        capture_.reset();
        timer_.Reset(0, 0);
        break;
    // Restarted again so that the time taken by SetNewFrame and the draw after it is not counted
    // as part of the transition.
    case 3: timer_.Reset(0, 0); break;
    default: break;
    }
    // Capped so that the effect's last Update gets the full duration: with 500 ms set and 516
    // elapsed it is given 500, and false is returned.
    const uint32_t elapsed = std::min(duration_, static_cast<uint32_t>(timer_.GetTime()));
    fader_->Update(duration, static_cast<int>(elapsed), frame);
    return elapsed < duration_;
}

void EfSceneFaderPlugin::BeginDraw(IGBg*, IGBg*) {
    // The old frame is caught on the overlay's first draw, once an Update
    // has given one.
    if (draw_count_ == 0 && frame_) capture_ = CopyOf(frame_);
    ++draw_count_;
    if (fader_) {
        // The full redraw that Attach turned on lasts until the first draw with an effect held.
        if (step_ == 0 && sprite_) sprite_->SetFullRedraw(false);
        ++step_;
    }
}

void EfSceneFaderPlugin::Draw(IGBg* target, const RECT* clip, IGBg* frame) {
    if (fader_ && step_ > 2) {
        fader_->Draw(target, clip, frame);
        return;
    }
    if (target && capture_) target->Blt(capture_.get(), 0, 0, 255, nullptr, nullptr, clip, 0);
}

HRESULT KestSceneFader::Begin() {
    KestRootJob* root = display_ ? display_->GetRootJob() : nullptr;
    if (!root) return S_OK;
    if (effector_ && effector_->HasParent()) return 1;
    ref_ptr<KestSpriteEffector> effector;
    const HRESULT hr = CreateInstanceById(CLSID_KestSpriteEffector, effector);
    if (FAILED(hr) || !effector) return FAILED(hr) ? hr : E_FAIL;
    effector_ = effector;
    plugin_ = ref_ptr<EfSceneFaderPlugin>(new EfSceneFaderPlugin);
    effector_->SetPlugin(plugin_.get());
    const HRESULT added = root->AddChild(effector_.get(), 10000);
    pending_ = true;
    return added;
}

HRESULT KestSceneFader::Start(IGFaderPlugin* fader, int durationMs) {
    pending_ = false;
    if (display_ && display_->GetRootJob() && effector_ && plugin_) plugin_->SetFader(fader, durationMs);
    return S_OK;
}

HRESULT KestSceneFader::End() { return effector_ ? effector_->Detach() : S_OK; }

bool KestSceneFader::IsRunning() { return effector_ && effector_->HasParent(); }
