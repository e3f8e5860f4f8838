// The director's binding to a player: its scenario managers, the system
// requests and their default handlers, and the per-frame manager job.
#include <algorithm>
#include <string>

#include "core/callback_proc.h"
#include "core/class_ids.h"
#include "core/curve.h"
#include "core/input.h"
#include "core/instance_mng.h"
#include "core/root_job.h"
#include "sound/music_mng.h"
#include "staging/director.h"
#include "staging/frame_helpers.h"
#include "store/cdb_node.h"

namespace {

constexpr int kSkipToMenuAction = 0x10000018;
constexpr int kSilence = -10000;

// Looked up afresh on every call and possibly null, so callers test the result each time, even
// between the frames of a wait loop.
IGInput* Input() { return KestIfSingleton<IGInput>::GetSingleton(KEY_Input); }

}  // namespace

ref_ptr<KestScRequestProc> KestScDirector::MakeDirectorRequestProc(RequestHandler handler) {
    return ref_ptr<KestScRequestProc>(
        new KestClassCallBackProc_mr3<KestScDirector, KEST_SC_SEQ_RESULT, const char*, const char*, IGScPlayer*>(
            this, handler));
}

// A null player still gets the three managers; only the registration of the requests is left out.
HRESULT KestScDirector::SetPlayer(IGScPlayer* player) {
    // Binding again starts clean: the old managers leave the tree first.
    if (player_ || voice_mng_ || music_mng_ || stand_mng_) ClearPlayer();
    player_ = ref_ptr<IGScPlayer>(player);
    voice_mng_ = ref_ptr<KestScVoiceMng>(new KestScVoiceMng(player));
    music_mng_ = ref_ptr<KestScMusicMng>(new KestScMusicMng());
    // Without a root job the music manager is still created and kept, but it joins no tree here.
    if (KestRootJob* root = KestIfSingleton<KestRootJob>::GetSingleton(KEY_RootJob))
        root->AddChild(music_mng_.get(), 0);
    stand_mng_ = ref_ptr<KestStandMng>(new KestStandMng());
    stand_mng_->Reset();
    // Stand layers join the stand manager's parent: without one no stand
    // could be shown.
    AttachStandMng();
    if (!player) return S_OK;
    // These names are matched as text elsewhere: UpdateSkipToMenu posts "skip_to_menu" and
    // RequestEndsRun compares with "quit", so a renamed entry must change there too.
    const struct {
        const char* name;
        RequestHandler handler;
    } requests[] = {
        {"win_hide", &KestScDirector::OnWinHide},
        {"quit", &KestScDirector::OnQuit},
        {"skip_to_menu", &KestScDirector::OnSkipToMenu},
        {"autoplay", &KestScDirector::OnAutoplay},
        {"autoplay_begin", &KestScDirector::OnAutoplayBegin},
        {"autoplay_end", &KestScDirector::OnAutoplayEnd},
        {"history", &KestScDirector::OnHistory},
        {"mute", &KestScDirector::OnMute},
    };
    // The temporary reference ends with this statement, so the proc lives on only through a
    // reference taken during the call.
    for (const auto& r : requests) player->RegisterRequest(r.name, MakeDirectorRequestProc(r.handler).get());
    return S_OK;
}

// Each member is tested or simply reset, so calling this twice or on a half-bound director does no
// harm. The player goes last because the voice manager was built on it.
HRESULT KestScDirector::ClearPlayer() {
    voice_mng_.reset();
    if (music_mng_) music_mng_->Detach();
    music_mng_.reset();
    if (stand_mng_) {
        stand_mng_->ClearMoves();
        stand_mng_->Detach();
        stand_mng_.reset();
    }
    player_.reset();
    return S_OK;
}

// Runs as a blocking handler: it yields frame after frame until a new key press, then returns to
// the player.
KEST_SC_SEQ_RESULT KestScDirector::OnWinHide(const char*, const char*, IGScPlayer* player) {
    if (!player) player = player_.get();
    // Without a window there is nothing to hide or to wait for.
    if (KestScTextWindow* window = text_window_.get()) {
        // The earlier state is put back at the end, so a window that was already hidden stays
        // hidden.
        const bool visible = window->IsVisible();
        window->SetVisible(false);
        // The key that asked for this may still be held: wait for its
        // release before looking for the next press.
        while (Input() && Input()->IsAnyKeyActive()) YieldCurrentApp();
        while (Input() && !Input()->IsAnyKeyPressed()) YieldCurrentApp();
        window->SetVisible(visible);
    }
    // Done even when there was no window, so a request left pending does not follow this one.
    if (player) player->ClearPendingRequest();
    return KEST_SC_SEQ_CONTINUE;
}

KEST_SC_SEQ_RESULT KestScDirector::OnQuit(const char*, const char*, IGScPlayer*) { return KEST_SC_SEQ_EXIT; }

// Tells by name alone, without running the handler, what OnQuit would answer; the two must agree.
// A null name ends nothing.
bool KestScDirector::RequestEndsRun(const char* name) { return name && std::string(name) == "quit"; }

KEST_SC_SEQ_RESULT KestScDirector::OnSkipToMenu(const char*, const char*, IGScPlayer*) {
    return KEST_SC_SEQ_CONTINUE;
}

KEST_SC_SEQ_RESULT KestScDirector::OnAutoplayBegin(const char*, const char*, IGScPlayer*) {
    return KEST_SC_SEQ_CONTINUE;
}

KEST_SC_SEQ_RESULT KestScDirector::OnAutoplayEnd(const char*, const char*, IGScPlayer*) {
    return KEST_SC_SEQ_CONTINUE;
}

KEST_SC_SEQ_RESULT KestScDirector::OnAutoplay(const char*, const char*, IGScPlayer*) { return KEST_SC_SEQ_CONTINUE; }

KEST_SC_SEQ_RESULT KestScDirector::OnHistory(const char*, const char*, IGScPlayer*) { return KEST_SC_SEQ_CONTINUE; }

// Any nonzero value counts as muted: 5 becomes 0, and the next request makes it 1.
KEST_SC_SEQ_RESULT KestScDirector::OnMute(const char*, const char*, IGScPlayer* player) {
    if (!player) player = player_.get();
    if (IGCDBNode* global = player ? player->GetGlobalCDB() : nullptr) {
        IGCDBDataLong* mute = global->GetLong("/config/volume/mute");
        mute->SetValue(mute->GetValue() != 0 ? 0 : 1);
    }
    return KEST_SC_SEQ_CONTINUE;
}

void KestScDirector::ManagerJob::OnUpdate() {
    IGScPlayer* player = director_ ? director_->GetPlayer() : nullptr;
    if (!player) return;
    UpdateSkipToMenu(player);
    UpdateDucking(player);
}

// State 0 waits for the menu action and posts the request; any other state is set back to 0 by any
// key. Nothing is read while a request runs, so the key press OnWinHide waits for is not also
// taken here.
void KestScDirector::ManagerJob::UpdateSkipToMenu(IGScPlayer* player) {
    if (player->IsRequestRunning()) return;
    IGCDBNode* system = player->GetSystemCDB();
    IGInput* input = Input();
    if (!system || !input) return;
    IGCDBDataLong* state = system->GetLong("avg/skip_to_menu/state");
    // Read only after a key press has been seen, as the right-hand side of each test.
    auto enabled = [system] { return system->GetLong("avg/skip_to_menu/enable")->GetValue() != 0; };
    if (state->GetValue() == 0) {
        if ((input->GetState(kSkipToMenuAction) & KEST_BS_PRESSED) && enabled())
            player->PostRequest("skip_to_menu", nullptr);
    } else if (input->IsAnyKeyPressed() && enabled()) {
        state->SetValue(0);
    }
}

// A four-state cycle, idle, lowering, lowered, restoring, advanced at most one state per frame.
// Volumes are worked out from saved_volume_, not from the current volume, so the steps do not add
// up: halfway through lowering, the music stands at the saved volume less half of kDuckDepth.
void KestScDirector::ManagerJob::UpdateDucking(IGScPlayer* player) {
    IGMusicMng* music = KestIfSingleton<IGMusicMng>::GetSingleton(KEY_MusicMng);
    if (!music) return;
    IGCDBNode* global = player->GetGlobalCDB();
    IGCDBDataString* mode = global ? global->FindDataString("config/avg/music_over_voice") : nullptr;
    const std::string how = mode ? mode->GetValue() : "";
    // "down_more" lowers by as much as "down".
    KestScVoiceMng* voice = director_->GetVoiceMng();
    // Any other mode, or a missing one, counts as silence, so switching the mode off while the
    // music is lowered starts the restoring.
    const bool speaking = (how == "down" || how == "down_more") && voice && voice->IsVoicePlaying();
    // The music never goes below silence, however low it was.
    auto set = [music](int volume) { music->SetVolume(std::max(kSilence, volume)); };
    // Read once before the switch: a Reset below takes effect in the next frame's pass.
    const int t = counter_.GetTime();
    switch (counter_.GetState()) {
    case kIdle:
        if (speaking) {
            // Taken only when idle; at any other time the current volume may already be a lowered
            // one and would become the new base.
            saved_volume_ = music->GetVolume();
            counter_.Reset(0, kLowering);
        }
        break;
    case kLowering:
        // A voice that ends now still sees the lowering through.
        if (t < kDuckMs) {
            set(saved_volume_ - InterpolateByCurve(kCurveLinear, kDuckMs, t, 0, kDuckDepth));
        } else {
            // A frame may land well past kDuckMs, so the end value is set outright instead of
            // being interpolated.
            counter_.Reset(0, kLowered);
            set(saved_volume_ - kDuckDepth);
        }
        break;
    case kLowered:
        set(saved_volume_ - kDuckDepth);
        if (!speaking) counter_.Reset(0, kRestoring);
        break;
    // A voice that starts now waits until the volume is fully back; the idle state then saves it
    // and lowers again.
    case kRestoring:
        if (t < kDuckMs) {
            set(saved_volume_ - InterpolateByCurve(kCurveLinear, kDuckMs, t, kDuckDepth, 0));
        } else {
            counter_.Reset(0, kIdle);
            set(saved_volume_);
        }
        break;
    default:
        break;
    }
}
