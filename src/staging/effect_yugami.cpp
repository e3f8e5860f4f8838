/*
 * Drives a full-screen distortion sprite through a timed fade-in, a hold and a fade-out.
 * SetCommand starts each fade and OnUpdate ends it, both through one clock whose state names the
 * phase and whose time restarts at every change of phase. The sprite hangs under the root job, not
 * under this effect, so the two have to leave separately.
 */
#include "staging/effect_yugami.h"

#include "core/class_ids.h"
#include "core/curve.h"
#include "core/instance_mng.h"
#include "core/root_job.h"
#include "scenario/sjis_text.h"
#include "store/cdb_node.h"

namespace {

// Over the scene fader (10000) and everything the director draws.
constexpr int kDistortionPriority = 10001;

// A missing node, entry or text reads as 0, which replaces the members' initial 200 and 100.
int32_t ParamNumber(IGCDBNode* param, const char* name) {
    IGCDBDataString* value = param ? param->FindDataString(name) : nullptr;
    return value && value->GetValue() ? ReadLeadingInt(value->GetValue()) : 0;
}

}  // namespace

Effect_Yugami::Effect_Yugami() { SetKeep(); }

void Effect_Yugami::SetCommand(IGCDBNode* command, IGCDBNode* page) {
    (void)page;
    if (!command) {
        const int32_t state = clock_.GetState();
        if (state == kFadedOut) {
            Detach();
        } else if (state != kFadingOut) {
            // Only the first null gets here: a repeated one must not restart a running fade-out.
            clock_.Reset(0, kFadingOut);
        }
        return;
    }
    IGCDBNode* param = command->FindNode("param");
    cell_width_ = ParamNumber(param, "lx");
    cell_height_ = ParamNumber(param, "ly");
    radius_rate_ = ParamNumber(param, "rad_rate");
    speed_rate_ = ParamNumber(param, "spd_rate");
    fade_in_ = ParamNumber(param, "fadein_time");
    fade_out_ = ParamNumber(param, "fadeout_time");
    // Later commands stop here, even during the fade-out, so they cannot revive the effect. New
    // fade times still act on a running fade, because OnUpdate reads them on each call.
    if (clock_.GetState() != kNotStarted) return;

    // The rates are percentages: 150 becomes 1.5.
    sprite_ = ref_ptr<KestEffectDistortion>(new KestEffectDistortion(
        cell_width_, cell_height_, static_cast<float>(radius_rate_ / 100.0), static_cast<float>(speed_rate_ / 100.0)));
    if (random_) sprite_->GetDistortionPlugin()->SetRandomSource(random_);
    if (ref_ptr<KestRootJob> root = FindPublished<KestRootJob>(KEY_RootJob))
        root->AddChild(sprite_.get(), kDistortionPriority);
    clock_.Reset(0, kFadingIn);
    sprite_->SetAlpha(0);
}

void Effect_Yugami::OnUpdate() {
    const int32_t t = clock_.GetTime();
    switch (clock_.GetState()) {
    case kFadingIn:
        if (sprite_) sprite_->SetAlpha(static_cast<uint8_t>(InterpolateByCurve(kCurveLinear, fade_in_, t, 0, 255)));
        // With a fade time of 1000, an update at exactly 1000 still belongs to the fade.
        if (t > fade_in_) clock_.Reset(0, kShown);
        break;
    case kShown:
        if (sprite_) sprite_->SetAlpha(255);
        break;
    case kFadingOut:
        if (sprite_) sprite_->SetAlpha(static_cast<uint8_t>(InterpolateByCurve(kCurveLinear, fade_out_, t, 255, 0)));
        if (t > fade_out_) clock_.Reset(0, kFadedOut);
        break;
    case kFadedOut:
        if (sprite_) sprite_->SetAlpha(0);
        Detach();
        // The root then holds the sprite alone and drops it, also while
        // someone still holds this effect.
        sprite_.reset();
        break;
    default:
        break;
    }
}
