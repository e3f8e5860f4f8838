/*
 * Eases one playing sound effect between its normal level and a floor, depending on who speaks on
 * the page. SetCommand compares the page's speakers with the configured one and only notes a
 * pending change; OnUpdate looks up the sound's handle, sets its volume and then starts the noted
 * change. The clock's state picks the goal, so both directions share one ease.
 */
#include "staging/se_auto_fader.h"

#include <algorithm>
#include <climits>
#include <cmath>
#include <vector>

#include "core/class_ids.h"
#include "core/instance_mng.h"
#include "sound/se_mng.h"
#include "scenario/page_values.h"
#include "staging/effect_se.h"
#include "staging/sc_voice_mng.h"
#include "store/cdb_node.h"

int SEAutoFader::EaseLevel(int start, int target, int t) {
    if (start == target || t >= kEaseMs) return target;
    if (t < 0) return start;
    // The weight k runs from 0 to 1, slow at both ends: from 0 toward -7000, t = 500 gives k = 0.5
    // and -3500.
    const double k = (1.0 + std::cos(kSeFadePi - kSeFadePi * double(t) / kEaseMs)) / 2.0;
    return static_cast<int>(std::clamp(start * (1.0 - k) + target * k, double(INT_MIN), double(INT_MAX)));
}

void SEAutoFader::SetCommand(IGCDBNode* command, IGCDBNode* page) {
    if (!command) {
        Detach();
        return;
    }
    speaker_ = PageString(command, "param/true_name");
    target_id_ = PageString(command, "param/target_id");
    normal_ = PageLong(command, "usr/start_vol");
    if (PageLong(command, "sys/lifetime") == 0) {
        normal_ = 0;
        if (IGCDBDataLong* v = command->GetLong("usr/start_vol")) v->SetValue(0);
        fade_start_ = 0;
    }
    // A page may name several speakers, joined by full-width at signs; a
    // page without the value has none.
    bool match = false;
    if (IGCDBDataString* names = page ? page->FindDataString("text/true_name") : nullptr)
        for (const std::string& name : KestScVoiceMng::SplitItems(names->GetValue())) match = match || name == speaker_;
    // Noted only from the opposite state, so further pages with the same speaker don't restart the
    // ease.
    if (match && GetState() == kNormal) pending_ = kLower;
    if (!match && GetState() == kLowered) pending_ = kRaise;
}

void SEAutoFader::OnUpdate() {
    if (!PlayerPage()) return;
    IGCDBNode* target = FindContinualNode(target_id_);
    IGCDBDataLong* handle = target ? target->FindDataLong("usr/ctrl_id") : nullptr;
    target_handle_ = handle ? handle->GetValue() : -1;
    ref_ptr<IGSeMng> se = PublishedSeMng();
    // A change waits until the target plays.
    if (!se || !se->IsPlaying(target_handle_)) return;
    const int t = clock_.GetTime();
    const int level = EaseLevel(fade_start_, GetState() == kLowered ? kFloor : normal_, t);
    se->SetVolume(target_handle_, level);
    if (pending_ != kNone) {
        // Pending values double as states: kRaise equals kNormal, kLower equals kLowered. Starting
        // from the level just set avoids a jump when one change interrupts another.
        clock_.Reset(0, pending_);
        fade_start_ = level;
        pending_ = kNone;
    }
}

void SEAutoFader::OnDetach() {
    if (!GetDirector()) return;
    ref_ptr<IGSeMng> se = PublishedSeMng();
    if (se && se->IsPlaying(target_handle_)) se->SetVolume(target_handle_, 0);
}
