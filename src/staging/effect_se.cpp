#include "staging/effect_se.h"

#include <algorithm>
#include <climits>
#include <cmath>

#include "core/class_ids.h"
#include "core/instance_mng.h"
#include "sound/se_mng.h"
#include "sound/volume.h"
#include "staging/effect_params.h"
#include "scenario/page_values.h"
#include "store/cdb_node.h"

ref_ptr<IGSeMng> PublishedSeMng() { return FindPublished<IGSeMng>(KEY_SeMng); }

namespace {

int TruncLevel(double level) { return static_cast<int>(std::clamp(level, double(INT_MIN), double(INT_MAX))); }

}  // namespace

Effect_Se::Effect_Se() { SetKeep(); }

int Effect_Se::FadeInLevel(int volume, int t, int ms) {
    if (volume == kFloor || t < 0) return kFloor;
    const double k = 1.0 - std::cos(kSeFadePi / 2 * double(t) / double(ms));
    return TruncLevel(volume * k + kFloor * (1.0 - k));
}

int Effect_Se::FadeOutLevel(int current, int t, int ms) {
    if (current == kFloor) return kFloor;
    if (t < 0) return current;
    const double k = 1.0 - std::cos(kSeFadePi / 2 * double(t) / double(ms));
    return TruncLevel(current * (1.0 - k) + kFloor * k);
}

void Effect_Se::SetCommand(IGCDBNode* command, IGCDBNode*) {
    if (!command) {
        if (GetState() == kWaiting) {
            Detach();
        } else {
            ending_ = true;
        }
        return;
    }
    const std::string name = PageString(command, "command");
    const bool continuing = PageLong(command, "sys/lifetime") != 0;
    bool playing = false;
    if (continuing && name == "se_loop")
        if (ref_ptr<IGSeMng> se = PublishedSeMng()) playing = se->IsPlaying(handle_);
    // A continuing one-shot sound is left alone, and so is a loop that
    // still plays; a stopped loop starts again.
    if (!continuing || (name == "se_loop" && !playing)) {
        file_ = "se/" + PageString(command, "param/file");
        // Held within the volume range, so the fades run between real levels.
        volume_ = ClampVolume(ParamInt(PageString(command, "param/vol")));
        fade_in_ms_ = ParamInt(PageString(command, "param/fadein"));
        fade_out_ms_ = ParamInt(PageString(command, "param/fadeout"));
        loop_ = name == "se_loop";
        clock_.Reset(0, kStart);
    }
    id_ = command->GetName() ? command->GetName() : "";
}

// An end asked before the first frame must still end the sound, so the
// attach leaves the end flag alone.
void Effect_Se::OnAttach() { handle_ = -1; }

void Effect_Se::Publish(int handle) {
    // Once ended, a node of this id belongs to the effect that replaced
    // this one.
    if (ending_) return;
    if (IGCDBNode* node = FindContinualNode(id_))
        if (IGCDBDataLong* value = node->GetLong("usr/ctrl_id")) value->SetValue(handle);
}

void Effect_Se::OnUpdate() {
    if (!PlayerPage()) return;
    ref_ptr<IGSeMng> se = PublishedSeMng();
    auto set_volume = [&](int level) {
        if (se) se->SetVolume(handle_, level);
    };
    const int t = clock_.GetTime();
    switch (GetState()) {
        case kWaiting:
            Publish(-1);
            break;
        case kStart: {
            int handle = -1;
            // A sound that cannot start leaves no handle to stop later.
            if (!se || se->PlayFile(file_.c_str(), loop_, &handle) < 0) handle = -1;
            handle_ = handle;
            current_ = kFloor;
            set_volume(kFloor);
            clock_.Reset(0, kFadingIn);
            Publish(handle_);
            break;
        }
        case kFadingIn:
            if (ending_) {
                clock_.Reset(0, kEnd);
            } else if (t < fade_in_ms_) {
                current_ = FadeInLevel(volume_, t, fade_in_ms_);
                set_volume(current_);
            } else {
                current_ = volume_;
                set_volume(volume_);
                clock_.Reset(0, kPlaying);
            }
            break;
        case kPlaying:
            if (ending_) clock_.Reset(0, kEnd);
            break;
        case kEnd:
            clock_.Reset(0, kFadingOut);
            break;
        case kFadingOut:
            if (t < fade_out_ms_) {
                set_volume(FadeOutLevel(current_, t, fade_out_ms_));
            } else {
                current_ = kFloor;
                set_volume(kFloor);
                clock_.Reset(0, kWaiting);
                Detach();
            }
            break;
        default:
            break;
    }
}

void Effect_Se::OnDetach() {
    if (handle_ == -1) return;
    if (ref_ptr<IGSeMng> se = PublishedSeMng()) se->Stop(handle_);
}
