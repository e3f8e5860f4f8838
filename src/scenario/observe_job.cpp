// The player's watch over the game, every frame: the skip level from the
// reader's input and the requests, the sound volumes and the pointer from
// the settings. And the end of a settings edit, which applies them.
#include <algorithm>
#include <cstdint>
#include <cstring>

#include "core/app.h"
#include "core/app_base.h"
#include "core/geometry.h"
#include "core/input.h"
#include "core/instance_mng.h"
#include "core/mouse.h"
#include "core/root_job.h"
#include "display/display.h"
#include "display/scene_fader.h"
#include "scenario/scenario.h"
#include "sound/music_mng.h"
#include "sound/pcm_interfaces.h"
#include "sound/se_mng.h"
#include "sprite/sprite.h"
#include "sprite/ui_sprite.h"
#include "store/cdb_node.h"

namespace {

// Carries the reader's input, the requests and the settings tree over to the skip level, the sound
// managers, the mouse and the display. OnUpdate reads the volume and pointer settings again every
// frame, so a changed value takes effect without a notice. EndConfig applies what is set once per
// edit, such as input bindings, frame periods and the screen mode, and then saves or drops the
// edit. Between frames, last_focus_ remembers the focus so that a change can be told from a focus
// that stays.
constexpr int kDecideAction = 0x10000010;
constexpr int kNewPress = 0x1;

// A missing setting reads as 0, which means not muted and, through ScenarioStepVolume, full
// volume.
int32_t ConfigLong(IGCDBNode* global, const char* path) {
    IGCDBDataLong* v = global ? global->FindDataLong(path) : nullptr;
    return v ? v->GetValue() : 0;
}

std::string ConfigText(IGCDBNode* global, const char* path) {
    IGCDBDataString* v = global ? global->FindDataString(path) : nullptr;
    return v ? v->GetValue() : "";
}

// The mouse's auto-hide time for a "mouse_hide" setting; -1 for a value
// that changes nothing.
int AutoHideTime(const std::string& setting) {
    if (setting == "2sec") return 2000;
    if (setting == "5sec") return 5000;
    if (setting == "10sec") return 10000;
    if (setting == "disable") return 0;
    return -1;
}

void ApplyAutoHide(IGCDBNode* global) {
    const int ms = AutoHideTime(ConfigText(global, "/config/screen/mouse_hide"));
    // Only a negative time is turned away: 0 has to pass, as it is what "disable" gives.
    if (ms < 0) return;
    if (IGMouse* mouse = KestIfSingleton<IGMouse>::GetSingleton(KEY_Mouse)) mouse->SetAutoHideTime(ms);
}

// Where the pointer goes for a focused sprite: the middle of its corners
// when transformed, else its position plus half its size.
POINT FocusPoint(const KestSpriteDrawState& s) {
    if (s.hasMatrix) {
        float x = 0, y = 0;
        for (const auto& c : s.corners) {
            x += c[0];
            y += c[1];
        }
        // The mean of the four corners: x values of 10, 30, 30 and 10 add up to 80 and give 20.
        return ToIntPoint(x / 4, y / 4);
    }
    POINT p = ToIntPoint(s.position[0], s.position[1]);
    p.x += s.size[0] / 2;
    p.y += s.size[1] / 2;
    return p;
}

}  // namespace

// The attenuation grows with the square of the step, so the sign does not matter: step 0 gives 0,
// step 10 or -10 gives -5000, step 14 gives -9800, and step 15, at -11250, is held at -10000.
int32_t ScenarioStepVolume(int32_t step) {
    // A step's attenuation in hundredths of a decibel, never below silence
    // or above full volume.
    const int64_t s = std::clamp<int64_t>(step, -100, 100);  // 100 is far past silence
    const int64_t v = s * s * -50;
    return static_cast<int32_t>(std::clamp<int64_t>(v, -10000, 0));
}

// The setting has to match a table entry exactly: "0" gives 5 and 20, "max" gives 0 and 0. For
// other text the result is false and both outputs keep their values, so EndConfig can pass the
// application's own fields and ignore the result.
bool ScenarioFramePeriods(const std::string& cpu_share, int& active, int& inactive) {
    static const struct {
        const char* setting;
        int active;
        int inactive;
    } kPeriods[] = {{"-2", 50, 100}, {"-1", 15, 50}, {"0", 5, 20}, {"1", 5, 10}, {"2", 0, 5}, {"max", 0, 0}};
    for (const auto& p : kPeriods) {
        if (cpu_share == p.setting) {
            active = p.active;
            inactive = p.inactive;
            return true;
        }
    }
    return false;
}

void KestScenario::ObserveJob::OnUpdate() {
    KestScenario* player = player_;
    if (!player) return;
    player->rows_without_frame_ = 0;
    player->global_writer_.ReportFailures();
    IGCDBNode* system = player->system_.get();
    IGCDBNode* global = player->global_.get();
    KestRootJob* root = KestIfSingleton<KestRootJob>::GetSingleton(KEY_RootJob);
    KestJob* focus = root ? root->GetFocus() : nullptr;

    // 1. Skip level.
    int level = 0;
    bool stop_skipping = false;
    // While a request runs, the level stays 0 and neither the input nor a pending request is
    // looked at.
    if (player->IsRequestRunning()) {
        if (system) system->GetLong("avg/auto_play/state")->SetValue(0);
        stop_skipping = true;
    } else {
        IGInput* input = KestIfSingleton<IGInput>::GetSingleton(KEY_Input);
        // A press counts here only when no job has the focus.
        if (!focus && input && (input->GetState(kDecideAction) & kNewPress)) {
            level = 1;
            stop_skipping = true;
        }
        // Comes after the input so that a pending request's level 3 replaces the 1 of a press.
        if (player->GetPendingRequest()) {
            level = 3;
            stop_skipping = true;
        }
    }
    if (stop_skipping && system) system->GetLong("avg/skip_to_menu/state")->SetValue(0);
    // Written every frame from a fresh 0, so the level of a press lasts only until the next
    // update.
    player->skip_level_ = level;

    // 2. Volumes. The managers are looked up afresh: a replaced one is
    // never used after it has gone.
    if (IGPcmDevice* device = KestIfSingleton<IGPcmDevice>::GetSingleton(KEY_PcmDevice)) {
        // Mute acts on the master volume alone, with the same -10000 that the largest steps reach;
        // the music and effect volumes keep following their own settings.
        const bool mute = ConfigLong(global, "/config/volume/mute") != 0;
        device->SetMasterVolume(mute ? -10000 : ScenarioStepVolume(ConfigLong(global, "/config/volume/master")));
    }
    if (ref_ptr<IGMusicMng> music = FindPublished<IGMusicMng>(KEY_MusicMng))
        music->SetVolume(ScenarioStepVolume(ConfigLong(global, "/config/volume/bgm")));
    if (ref_ptr<IGSeMng> effects = FindPublished<IGSeMng>(KEY_SeMng))
        effects->SetMasterVolume(ScenarioStepVolume(ConfigLong(global, "/config/volume/se")));

    // 3. The pointer follows a focus that moved by keyboard, except while
    // a scene fades.
    IGMouse* mouse = KestIfSingleton<IGMouse>::GetSingleton(KEY_Mouse);
    IGApp* app = GetCurrentApp();
    IGDisplay* display = KestIfSingleton<IGDisplay>::GetSingleton(KEY_Display);
    IGSceneFader* fader = display ? display->GetSceneFader() : nullptr;
    // The pointer is moved once per change of focus, which leaves the mouse free afterwards.
    // last_focus_ is updated below whether or not the pointer moved, so a focus gained during a
    // fade is not followed once the fade ends.
    if (mouse && focus && focus != last_focus_ && !(fader && fader->IsRunning()) && app && app->IsActive() &&
        ConfigText(global, "/config/screen/mouse_move") == "enable") {
        auto* ui = dynamic_cast<KestUISprite*>(focus);
        if (ui && ui->GetNavigation()) {
            const POINT p = FocusPoint(*ui->GetDrawState());
            mouse->ResetIdleTime();
            mouse->SetCursorPosition(p.x, p.y, true);
        }
    }
    // 4.
    last_focus_ = focus;

    // 5.
    ApplyAutoHide(global);
}

// Changes only the settings tree: the volumes follow at the next OnUpdate, while the screen mode
// and frame periods wait for EndConfig.
HRESULT KestScenario::ResetConfig() {
    if (global_ && default_config_) global_->CreateNode("config")->CopyFrom(default_config_.get());
    return S_OK;
}

HRESULT KestScenario::EndConfig(bool cancel) {
    // The old settings go back first because everything below reads the tree: a cancelled edit is
    // thus applied again with the restored values.
    if (cancel && global_ && config_copy_) global_->CreateNode("config")->CopyFrom(config_copy_.get());
    BindInputActions();
    ApplyAutoHide(global_.get());

    if (auto* app = dynamic_cast<KestApp*>(GetCurrentApp()))
        ScenarioFramePeriods(ConfigText(global_.get(), "/config/system/cpu_share"), app->active_period,
                             app->inactive_period);

    if (IGDisplay* display = KestIfSingleton<IGDisplay>::GetSingleton(KEY_Display)) {
        int width = 0, height = 0, bits = 0;
        bool full = false;
        display->GetMode(&width, &height, &bits, &full);
        const std::string screen = ConfigText(global_.get(), "config/screen/screen");
        if (screen == "full16") {
            if (!(full && bits == 16)) display->SetMode(width, height, 16, true);
        } else if (screen == "full32") {
            // A full-screen mode of 24 bits counts as 32, so the display is not switched again for
            // it. The mode is set only when it differs from the one in use, at the current width
            // and height.
            if (!(full && (bits == 32 || bits == 24))) display->SetMode(width, height, 32, true);
        } else if (screen == "window") {
            if (full) display->SetMode(width, height, 0, false);
        }
    }

    if (IGScDirector* director = director_.get()) director->OnConfigChanged();
    // The copy serves one edit only; once it is gone, a further cancel has nothing to put back.
    config_copy_.reset();
    if (!cancel) SaveGlobalData();
    return S_OK;
}
