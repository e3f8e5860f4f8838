// The logo sequence and the title screen: picture sprites on the root job,
// changed by the eight-step cross-fade.
#include "app/app_class.h"

#include "app/title_pictures.h"
#include "app/title_sounds.h"
#include "core/class_ids.h"
#include "core/counter.h"
#include "core/creation.h"
#include "core/input.h"
#include "core/instance_mng.h"
#include "core/root_job.h"
#include "display/bg.h"
#include "display/bg_mng.h"
#include "display/picture_info.h"
#include "scenario/sc_player.h"
#include "sound/music_mng.h"
#include "sound/se_mng.h"
#include "sprite/sprite_bg.h"
#include "staging/cross_fade.h"
#include "staging/frame_helpers.h"
#include "store/cdb_node.h"

namespace {

constexpr int kFadeMs = 800;
constexpr int kBlinkMs = 800;
constexpr int kGuardMs = 100;
constexpr int kRomajiKey = 0x52;  // R

// A fade from the frozen picture to the scene now, a hold, and the scene
// frozen as the start of the next change.
void FadeStep(int hold_ms) {
    RunSceneFader(new SfCrossFade_8(0), kFadeMs);
    WaitWithFrames(hold_ms);
    FreezeScene();
}

ref_ptr<KestSpriteBg> PictureSprite(const char* name) {
    ref_ptr<KestSpriteBg> sprite = NewSpriteBg();
    if (!sprite) return sprite;
    // A picture that does not load leaves the sprite empty; the timing stays.
    if (ref_ptr<IGBg> picture = LoadBgByName(name, 5)) sprite->SetBg(picture.get());
    return sprite;
}

void AddToRoot(KestSpriteBg* sprite, int priority) {
    ref_ptr<KestRootJob> root = FindPublished<KestRootJob>(KEY_RootJob);
    if (root && sprite) root->AddChild(sprite, priority);
}

}  // namespace

void AppClass::ShowLogo() {
    ref_ptr<KestSpriteBg> logo = PictureSprite(kLogoPicture);
    FreezeScene();
    AddToRoot(logo.get(), 0);
    FadeStep(2000);
    if (logo) logo->SetVisible(false);
    FadeStep(200);
    if (logo) {
        if (ref_ptr<IGBg> caution = LoadBgByName(kCautionPicture, 5))
            logo->SetBg(caution.get());
        else
            logo->SetBg(nullptr);
        logo->SetVisible(true);
    }
    FadeStep(2000);
    // The root job lets go of it at its next flush; the frozen caution
    // screen starts the title's first change.
    logo.reset();
}

int AppClass::ShowTitle(int) {
    RunSceneFader(new SfCrossFade_8(0), kFadeMs);
    if (ref_ptr<IGMusicMng> music = FindPublished<IGMusicMng>(KEY_MusicMng))
        music->PlayFile(kTitleMusicFile, true, 0, 0, 0);
    FreezeScene();

    ref_ptr<KestSpriteBg> title = NewSpriteBg();
    ref_ptr<IGBg> title_picture = LoadBgByName(kTitlePicture, 5);
    if (title && title_picture) title->SetBg(title_picture.get());
    AddToRoot(title.get(), 110);

    ref_ptr<KestSpriteBg> prompt = PictureSprite(kTitlePromptPicture);
    if (prompt) {
        RECT place{};
        if (title_picture && SUCCEEDED(GetBgLayerRect(title_picture.get(), "%hitanykey", 0, &place)))
            prompt->SetPosition(place.left, place.top, 0);
        prompt->SetVisible(false);
    }
    AddToRoot(prompt.get(), 200);

    RunSceneFader(new SfCrossFade_8(0), 1000);
    YieldCurrentApp();

    KestTimeCounter blink;
    blink.Reset(0, 0);
    KestTimeCounter guard;
    if (title) title->SetVisible(true);
    for (;;) {
        if (blink.GetState() == 1) {
            if (prompt) prompt->SetVisible(true);
            if (blink.GetTime() > kBlinkMs) blink.Reset(0, 0);
        } else {
            if (prompt) prompt->SetVisible(false);
            if (blink.GetTime() > kBlinkMs) blink.Reset(0, 1);
        }
        ref_ptr<IGInput> input = FindPublished<IGInput>(KEY_Input);
        if (input && (input->GetState(kRomajiKey) & KEST_BS_HELD)) {
            if (IGScPlayer* player = GetScenarioPlayer())
                if (IGCDBNode* settings = player->GetSystemCDB()) settings->GetLong("input_method/roman")->SetValue(1);
            if (ref_ptr<IGSeMng> se = FindPublished<IGSeMng>(KEY_SeMng)) se->Register(0, "se/text.wav", 1);
        }
        if (guard.GetTime() > kGuardMs && input && input->IsAnyKeyPressed()) break;
        YieldCurrentApp();
    }

    FreezeScene();
    title.reset();
    prompt.reset();
    if (ref_ptr<IGMusicMng> music = FindPublished<IGMusicMng>(KEY_MusicMng)) music->Stop(3000);
    RunSceneFader(new SfCrossFade_8(0), 3000);
    return kCodePlay;
}
