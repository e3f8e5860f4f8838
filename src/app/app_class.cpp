/*
 * Carries the process from start-up through rounds of title screen and play to its end. StartUp
 * makes the one scenario player, which Play, the script check and the debug loop then share
 * through player_ until EndPlay or the destructor releases it. Main turns each title code into one
 * of these calls. Play hands control to a fresh director per pass and learns how the pass ended
 * from the player: an exit code in its settings, a load request, or neither.
 */
#include "app/app_class.h"

#include <cstring>
#include <vector>

#include "app/avg_director.h"
#include "app/data_folders.h"
#include "app/icon_pictures.h"
#include "app/message_box.h"
#include "app/scripted_requests.h"
#include "app/text_styles.h"
#include "app/title_sounds.h"
#include "core/class_ids.h"
#include "core/config_info.h"
#include "core/counter.h"
#include "core/creation.h"
#include "core/data_notice.h"
#include "core/diag.h"
#include "core/input.h"
#include "core/instance_mng.h"
#include "core/sjis.h"
#include "core/window.h"
#include "display/bg.h"
#include "display/bg_mng.h"
#include "platform/input_script.h"
#include "platform/window_system.h"
#include "scenario/sc_director.h"
#include "scenario/sc_player.h"
#include "scenario/scenario.h"
#include "sound/music_mng.h"
#include "sound/se_mng.h"
#include "staging/cross_fade.h"
#include "staging/frame_helpers.h"
#include "store/cdb_node.h"
#include "store/seal_stream.h"
#include "store/stream_mng.h"

namespace {

// Holds the application constructed last; a destructor clears it only while it still points to
// that same object.
AppClass* g_app = nullptr;

constexpr const char* kGlobalSaveFile = "save/data0000.sav";

void SetString(IGCDBNode* node, const char* key, const std::string& value) {
    node->GetString(key)->SetValue(value.c_str());
}

// The plain sine-eased cross-fade the title codes change the screen with.
void FadeOver(int ms) { RunSceneFader(new SfCrossFade(4), ms); }

}  // namespace

AppClass::AppClass(const char* config_name) : config_name_(config_name ? config_name : "config.cfg") {
    g_app = this;
}

AppClass::~AppClass() {
    if (g_app == this) g_app = nullptr;
    // The published player is withdrawn before this reference is dropped, and only if it is still
    // ours. After EndPlay both sides are normally null and this changes nothing.
    if (GetScenarioPlayer() == player_.get()) SetScenarioPlayer(nullptr);
    player_.reset();
    for (HICON__*& icon : icons_) {
        if (icon) platform::DestroyIcon(icon);
        icon = nullptr;
    }
}

AppClass* AppClass::Get() { return g_app; }

// Returns the start-up's result in both exits: the failure at once, or its success code when the
// title asks for the end. The title code goes back into the next ShowTitle call, starting from 0.
int AppClass::Main() {
    // Started first: the start-up counts against the wait below.
    KestTimeCounter stopwatch;
    const HRESULT started = StartUp();
    if (FAILED(started)) {
        NoteDataProblem("brume: the story could not be loaded (see above); the program ends");
        return started;
    }

    // A start-up of 1000 ms leaves at most 600 ms to wait here, and one of 1600 ms or more leaves
    // none. Any key ends the wait early.
    while (stopwatch.GetTime() < kStartWaitMs) {
        ref_ptr<IGInput> input = FindPublished<IGInput>(KEY_Input);
        if (input && input->IsAnyKeyPressed()) break;
        YieldCurrentApp();
    }

    int code = 0;
    for (;;) {
        code = ShowTitle(code);
        switch (code) {
            case kCodePlay:
                FadeOver(0);
                Play(nullptr);
                break;
            case kCodeRequests:
                // The player is null if EndPlay has run. Requests end up enabled whatever their
                // state was before.
                if (player_) {
                    player_->EnableRequests(false);
                    player_->EnableRequests(true);
                }
                break;
            case kCodeEnd:
                FadeOver(0);
                EndPlay();
                return started;
            case kCodeScriptCheck:
                FadeOver(0);
                RunScriptCheck();
                break;
            case kCodeDebugRun:
                FadeOver(0);
                DebugRunLoop(false);
            // Not entered from the case above, because DebugRunLoop never returns. Should it ever
            // gain a way out, both of these cases would need a break.
            case kCodeDebugRunKeepNames:
                FadeOver(0);
                DebugRunLoop(true);
            default:
                // A code without a case of its own only clears the screen and leads back to the
                // title.
                FreezeScene();
                FadeOver(0);
                break;
        }
    }
}

// The order matters: the data folders go into the settings first, and the player is created and
// published before it is initialised with them. A failed Initialize does not stop the steps after
// it; only the variable work is left out, and the failure is returned at the end.
HRESULT AppClass::StartUp() {
    ConfigInfo config(config_name_.c_str());
    ref_ptr<IGCDBNode> settings = NewCDBNode();
    ApplyDataFolders(config, settings.get());
    SetupFonts();
    SetWindowIcons();

    RegisterScenarioFactory();  // the first registration wins
    player_.reset();
    CreateInstanceById(CLSID_KestScenario, player_);
    // If the creation failed this publishes null, and the start-up ends on the next line, before
    // the logo.
    SetScenarioPlayer(player_.get());
    if (!player_) return start_result_ = E_FAIL;

    IGCDBNode* s = settings.get();
    SetString(s, "app/name", kAppName);
    s->GetLong("savedata/thumbnail")->SetValue(1);
    s->GetLong("savedata/thumbnail_size_cx")->SetValue(128);
    s->GetLong("savedata/thumbnail_size_cy")->SetValue(96);
    SetString(s, "savestream/path", "savestream");
    SetString(s, "global_savedata/filename", kGlobalSaveFile);

    HRESULT hr = player_->Initialize(s, true);
    // Without every table of the story the game cannot start where it
    // should: ended as when the data tables do not load (named already).
    auto* scenario = dynamic_cast<KestScenario*>(player_.get());
    // A player of another class, possible because an earlier factory registration wins, makes the
    // cast null and is not held to the table check.
    if (SUCCEEDED(hr) && scenario && !scenario->StoryTablesLoaded()) hr = E_FAIL;
    // Kept at once: a quit during the logos below still ends with it.
    start_result_ = hr;
    // Without the story's tables no variable is defined (the system's own
    // "%memory%" neither), and the program ends after its logos.
    if (SUCCEEDED(hr)) player_->Reset(nullptr);
    ShowLogo();
    MountExtraArchives(config.Read("archive/add"));

    // Without global data (none yet, or damaged) the names last entered are
    // forgotten; the player keeps the rest of its global data itself.
    ref_ptr<KestSealStream> global(new KestSealStream());
    if (!global->Open(kGlobalSaveFile, true)) {
        if (IGCDBNode* g = player_->GetGlobalCDB()) {
            SetString(g, "namemod/last_enter/first", "");
            SetString(g, "namemod/last_enter/last", "");
        }
    }
    global.reset();

    RegisterSystemSounds();
    if (SUCCEEDED(hr)) player_->SetVariable("%memory%", 0);
    return hr;
}

// The two icons are independent: a picture that is absent, has no size or cannot become an icon is
// skipped, and that slot keeps what it had. Without a window nothing is loaded.
void AppClass::SetWindowIcons() {
    ref_ptr<IGWindow> window = FindPublished<IGWindow>(KEY_Window);
    if (!window || !window->GetHWND()) return;
    const WPARAM kinds[2] = {ICON_BIG, ICON_SMALL};
    for (int i = 0; i < 2; ++i) {
        ref_ptr<IGBg> picture = LoadBgByName(kIconPictures[i], 5);
        int32_t w = 0, h = 0;
        if (!picture || FAILED(picture->GetSize(&w, &h)) || w <= 0 || h <= 0) continue;
        // The icon call takes tightly packed rows, while the picture's rows lie GetPitch() bytes
        // apart. So each row is copied alone: a width of 32 copies 128 bytes, whatever the pitch.
        std::vector<uint32_t> pixels(size_t(w) * size_t(h));
        const auto* bits = reinterpret_cast<const uint8_t*>(picture->GetBits());
        for (int32_t y = 0; y < h; ++y)
            std::memcpy(&pixels[size_t(y) * size_t(w)], bits + size_t(y) * size_t(picture->GetPitch()),
                        size_t(w) * 4);
        HICON icon = platform::CreateIconFromPixels(w, h, pixels.data());
        if (!icon) continue;
        // The window gets the new icon before the old one is destroyed, so it is not left with a
        // dead handle.
        platform::SendMessageA(window->GetHWND(), WM_SETICON, kinds[i], reinterpret_cast<LPARAM>(icon));
        if (icons_[i]) platform::DestroyIcon(icons_[i]);
        icons_[i] = icon;
    }
}

HRESULT AppClass::SetupFonts() { return SetupAppFonts(); }

ref_ptr<AvgDirector> AppClass::MakeDirector(int mode) { return ref_ptr<AvgDirector>(new AvgDirector(mode)); }

void AppClass::RegisterSystemSounds() { RegisterInterfaceSounds(FindPublished<IGSeMng>(KEY_SeMng).get()); }

void AppClass::ResetPlayState() {
    IGCDBNode* local = player_ ? player_->GetLocalCDB() : nullptr;
    if (!local) return;
    local->GetString("/system/chaptor/title")->SetValue("");
    local->GetLong("/autosave/lastload_lineno")->SetValue(0);
    local->GetLong("namemod/enable")->SetValue(0);
}

// Each turn of the loop is one pass, and pending decides how it begins: null means a new game from
// the start label, a stream means restoring that save. A load asked for during a pass refills
// pending and starts another turn with a new director; otherwise play ends.
HRESULT AppClass::Play(IGStream* save) {
    if (!player_) return E_FAIL;
    SetupFonts();
    if (ref_ptr<IGMusicMng> music = FindPublished<IGMusicMng>(KEY_MusicMng)) music->Stop(2000);

    ref_ptr<IGStream> pending(save);
    for (;;) {
        if (!pending) {
            player_->Reset(kStartLabel);
            ResetPlayState();
        } else {
            // Reset without a label clears the player for the restore, which supplies the position
            // itself.
            player_->Reset(nullptr);
            if (FAILED(player_->RestoreState(pending.get()))) {
                pending.reset();
                ShowMessageBox(SJIS("ロードに失敗しました。\nファイルが壊れている可能性があります"), 0, 3000, 300);
                player_->SaveGlobalData();
                return E_FAIL;
            }
            // The save's continual effects start again.
            if (IGCDBNode* page = player_->GetPageCDB()) {
                // The old list is removed first, so a save without continual effects starts with
                // none instead of keeping earlier ones.
                page->RemoveNode("effect/initial");
                if (IGCDBNode* continual = page->FindNode("effect/continual"))
                    page->CreateNode("effect/initial")->CopyFrom(continual);
            }
            pending.reset();
        }

        ref_ptr<AvgDirector> director = MakeDirector(0);
        director->Open();
        ref_ptr<ScriptedRequests> scripted =
            ScriptedRequests::Attach(director.get(), player_.get(), &platform::GetInputScript());
        IGCDBNode* settings = player_->GetSystemCDB();
        // Emptied before the run so that a code found afterwards can only come from this pass.
        if (settings) settings->GetString("exit/code")->SetValue("");
        player_->Run(director.get());
        if (scripted) scripted->Unregister();

        const std::string exit_code = settings ? settings->GetString("exit/code")->GetValue() : "";
        FreezeScene();
        director->Close();
        director.reset();

        // This way out does not look at a load request, so an exit code wins over one made in the
        // same pass.
        if (!exit_code.empty()) {
            // Back to the title at once, without the fades.
            player_->EnableRequests(true);
            player_->SaveGlobalData();
            return S_OK;
        }
        if (ref_ptr<IGMusicMng> music = FindPublished<IGMusicMng>(KEY_MusicMng)) music->Stop(1000);
        FadeOver(1000);
        player_->EnableRequests(true);

        if (!player_->HasLoadRequest()) break;
        player_->GetLoadRequest(pending.out_ptr());
        // Cleared once taken, or the check after the next pass would find the same request and
        // load it again.
        player_->ClearLoadRequest();
    }
    player_->SaveGlobalData();
    return S_OK;
}

// Terminate runs while the player is still published. Afterwards player_ is null, so a second call
// skips Terminate and Play returns E_FAIL.
int AppClass::EndPlay() {
    if (player_) player_->Terminate();
    if (GetScenarioPlayer() == player_.get()) SetScenarioPlayer(nullptr);
    player_.reset();
    return 0;
}

// Uses a mode 1 director and reads the scripts through CheckScripts instead of Run, so no game
// state is reset here.
void AppClass::RunScriptCheck() {
    if (!player_) return;
    ref_ptr<AvgDirector> director = MakeDirector(1);
    director->Open();
    player_->CheckScripts(director.get());
    director->Close();
}

// With keep_names the names are cleared and asked for in the first pass only, and later passes
// reuse them. Without it each pass clears both the default names and the ones last entered.
void AppClass::DebugRunLoop(bool keep_names) {
    for (bool first = true;; first = false) {
        ref_ptr<AvgDirector> director = MakeDirector(1);
        director->Open();
        IGCDBNode* local = player_ ? player_->GetLocalCDB() : nullptr;
        IGCDBNode* settings = player_ ? player_->GetSystemCDB() : nullptr;
        if (local && settings && (!keep_names || first)) {
            SetString(local, "namemod/default/first", "");
            SetString(local, "namemod/default/last", "");
            if (keep_names) {
                // The name entry is sent as a sequence of one command, the same form ExecCommand
                // reads from the script.
                ref_ptr<IGCDBNode> command = NewCDBNode();
                SetString(command.get(), "sequence/command", "$name_entry");
                director->ExecCommand(command.get());
            } else if (IGCDBNode* global = player_->GetGlobalCDB()) {
                SetString(global, "namemod/last_enter/first", "");
                SetString(global, "namemod/last_enter/last", "");
            }
            // The settings take over the names just prepared. Removing the node first keeps values
            // of an earlier pass from surviving beside the copied ones.
            settings->RemoveNode("namemod");
            settings->CreateNode("namemod")->CopyFrom(local->CreateNode("namemod"));
        }
        if (player_) player_->RunDebugJob(director.get());
        director->Close();
    }
}
