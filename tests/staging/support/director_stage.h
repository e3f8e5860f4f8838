// A stage for the director: a player whose requests, skip level and history
// a test sees, input whose keys a test scripts frame by frame, a text
// window that records what the director asks of it, a music manager that
// records its calls, a sound device whose voices play for a set time on
// the hand clock, and an application whose frame moves that clock by 16 ms
// and runs the real root job.
#pragma once
#include <gtest/gtest.h>

#include <functional>
#include <map>
#include <string>
#include <vector>

#include "core/app_base.h"
#include "core/class_ids.h"
#include "core/input.h"
#include "core/root_job.h"
#include "display/draw_target.h"
#include "scenario/scenario.h"
#include "scenario/support/scenario_fixture.h"
#include "sound/music_mng.h"
#include "sound/pcm_interfaces.h"
#include "staging/director.h"
#include "support/fake_input.h"
#include "staging/support/recording_music_mng.h"
#include "support/stage_doubles.h"

namespace director_stage {

// The real player, with the requests it is given recorded in order and a
// skip level a test may force (-1 leaves the player's own).
class RecordingPlayer final : public KestScenario {
public:
    HRESULT RegisterRequest(const char* name, KestScRequestProc* callback) override {
        registered.push_back(name ? name : "");
        if (callback) handlers[name] = ref_ptr<KestScRequestProc>(callback);
        return KestScenario::RegisterRequest(name, callback);
    }
    // Runs a registered handler as the player's request loop would.
    KEST_SC_SEQ_RESULT Invoke(const char* name) {
        auto it = handlers.find(name);
        return it == handlers.end() ? KEST_SC_SEQ_ERROR : it->second->Invoke(name, "", this);
    }
    int GetSkipLevel() override { return skip_level >= 0 ? skip_level : KestScenario::GetSkipLevel(); }
    // Runs the pending request's handler at any run depth (the player's own
    // runs it only inside a run of its story).
    KEST_SC_SEQ_RESULT RunPendingRequest() override {
        const char* pending = GetPendingRequest();
        if (!pending) return KEST_SC_SEQ_CONTINUE;
        const std::string name = pending;
        ClearPendingRequest();
        ran.push_back(name);
        running = true;
        const KEST_SC_SEQ_RESULT r = Invoke(name.c_str());
        running = false;
        return r;
    }
    bool IsRequestRunning() override { return running || KestScenario::IsRequestRunning(); }
    HRESULT AddHistory(IGCDBNode* page, bool closes) override {
        IGCDBDataString* text = page ? page->FindDataString("text/text") : nullptr;
        history.push_back(std::string(text ? text->GetValue() : "") + (closes ? "|" : "+"));
        return S_OK;
    }
    void ReportError(const char* text) override { errors.push_back(text); }
    // Saves are recorded, not written.
    int AutoSave(const char* kind) override {
        saves.push_back(std::string("auto:") + (kind ? kind : ""));
        return 0;
    }
    HRESULT SaveToFile(const char* file, const char* title) override {
        saves.push_back(std::string("file:") + (file ? file : "") + (title ? std::string(",") + title : ""));
        return save_fails ? E_FAIL : S_OK;
    }
    bool save_fails = false;

    std::vector<std::string> registered;
    std::map<std::string, ref_ptr<KestScRequestProc>> handlers;
    std::vector<std::string> history;
    std::vector<std::string> errors;
    std::vector<std::string> ran;
    std::vector<std::string> saves;
    int skip_level = -1;
    bool running = false;
};

// A text window that records the director's calls.
class TextWindowDouble final : public KestScTextWindow {
public:
    void SetName(const char* name, const char*) override {
        this->name = name ? name : "";
        log.push_back("name:" + this->name);
    }
    void SetText(const char* t) override {
        text += t ? t : "";
        log.push_back(std::string("text:") + (t ? t : ""));
    }
    void ClearText() override {
        text.clear();
        name.clear();
        log.push_back("clear");
    }
    void ShowWaitCursor(bool show) override {
        if (show != cursor) log.push_back(show ? "cursor:on" : "cursor:off");
        cursor = show;
    }
    bool IsWaitCursorShown() override { return cursor; }
    bool IsTextFit() override { return true; }
    bool IsNameFit() override { return true; }
    // The reveal lasts reveal_ms unless skipped.
    void UpdateEffect(unsigned elapsed) override {
        if (IsSkipRequested() || elapsed >= reveal_ms) ClearEffect();
    }

    std::string name, text;
    bool cursor = false;
    unsigned reveal_ms = 0;
    std::vector<std::string> log;
};

// A voice that plays for length_ms of the hand clock after Play.
class TimedStream final : public kest_unknown<IGPcmStream> {
public:
    TimedStream(stage::HandCounter* clock, int length_ms) : clock_(clock), length_(length_ms) {}
    int Play(bool) override {
        start_ = clock_->total_;
        playing_ = true;
        return 0;
    }
    int Stop() override {
        playing_ = false;
        return 0;
    }
    int SetVolume(int) override { return 0; }
    int SetFrequency(int) override { return 0; }
    int SetPan(int) override { return 0; }
    int GetVolume() override { return 0; }
    bool IsPlaying() override { return playing_ && clock_->total_ - start_ < length_; }
    int GetFrequency() override { return 0; }
    int GetPan() override { return 0; }
    int GetLevels(KestPcmLevels*) override { return -1; }
    int Open(IGStream*, IGPcmDecoder*) override { return 0; }
    int OpenFile(const char*, IGPcmDecoder*) override { return 0; }
    int Seek(uint32_t) override { return 0; }
    int PlayFrom(bool loop, int) override { return Play(loop); }
    int Close() override { return 0; }
    int SetFades(int, int) override { return 0; }
    int SetFadeIn(int) override { return 0; }
    int SetFadeOut(int) override {
        playing_ = false;
        return 0;
    }
    int GetLengthMs() override { return length_; }

private:
    stage::HandCounter* clock_;
    int length_;
    int start_ = 0;
    bool playing_ = false;
};

// Every voice it opens plays for voice_ms.
class VoiceDevice final : public kest_unknown<IGPcmDevice> {
public:
    explicit VoiceDevice(stage::HandCounter* clock) : clock_(clock) {}
    int Init(IGWindow*) override { return 0; }
    int Term() override { return 0; }
    int SetPrimaryFormat(int, int, int) override { return 0; }
    int SetMasterVolume(int) override { return 0; }
    int GetMasterVolume() override { return 0; }
    int CreatePcmMem(IGPcmMem**) override { return -1; }
    int CreatePcmStream(IGPcmStream** out) override {
        *out = new TimedStream(clock_, voice_ms);
        (*out)->AddRef();
        ++opened;
        return 0;
    }
    HRESULT CreateSoundBuffer(DSBUFFERDESC*, IDirectSoundBuffer**) override { return E_FAIL; }
    KestRootJob* GetRootJob() override { return nullptr; }

    int voice_ms = 300;
    int opened = 0;

private:
    stage::HandCounter* clock_;
};

// Each frame: the clock moves 16 ms, a hook runs, the root runs a frame.
class FrameApp final : public KestAppBase {
public:
    FrameApp(KestRootJob* root, stage::HandCounter* clock) : root_(root), clock_(clock) {}
    void Yield() override {
        ++frames;
        clock_->total_ += 16;
        if (before_frame) before_frame(frames);
        root_->RunFrame();
    }
    int frames = 0;
    std::function<void(int frame)> before_frame;

private:
    KestRootJob* root_;
    stage::HandCounter* clock_;
};

// A director whose fonts need nothing, with the two operations the page
// run calls that belong to later work left to the test.
class StageDirector : public KestScDirector {
public:
    HRESULT SetupFonts() override { return S_OK; }
    void OnQuickSaveFailed() override { ++quick_save_failures; }
    int quick_save_failures = 0;
};

// The whole stage; a test makes its director and binds it.
class DirectorStage : public ScenarioTest {
protected:
    void SetUp() override {
        ScenarioTest::SetUp();
        IGInterfaceMng* reg = GetInterfaceManager();
        clock = ref_ptr<stage::HandCounter>(new stage::HandCounter());
        reg->SetInterface(KEY_Counter, clock.get());
        PublishRoot();
        root_->SetDrawEnabled(false);
        input = ref_ptr<FakeInput>(new FakeInput());
        reg->SetInterface(KEY_Input, input.get());
        music = ref_ptr<RecordingMusicMng>(new RecordingMusicMng());
        reg->SetInterface(KEY_MusicMng, music.get());
        voices = ref_ptr<VoiceDevice>(new VoiceDevice(clock.get()));
        reg->SetInterface(KEY_PcmDevice, voices.get());
        display = ref_ptr<stage::FaderDisplay>(new stage::FaderDisplay(root_.get()));
        reg->SetInterface(KEY_Display, display.get());
        app = ref_ptr<FrameApp>(new FrameApp(root_.get(), clock.get()));
        RegisterCurrentApp(app.get());
        player = ref_ptr<RecordingPlayer>(new RecordingPlayer());
        ASSERT_EQ(player->Initialize(Settings().get(), false), S_OK);
        window = ref_ptr<TextWindowDouble>(new TextWindowDouble());
    }
    void TearDown() override {
        display->GetSceneFader()->End();
        root_->DetachAll();
        window.reset();
        player.reset();
        RegisterCurrentApp(nullptr);
        IGInterfaceMng* reg = GetInterfaceManager();
        for (const GUID& key : {KEY_Display, KEY_PcmDevice, KEY_MusicMng, KEY_Input, KEY_RootJob, KEY_Counter})
            reg->SetInterface(key, nullptr);
        ScenarioTest::TearDown();
    }
    // The root draws into an 800 x 600 frame (scene transitions count
    // drawn frames).
    void UseScreen() {
        const SIZE size = {800, 600};
        ASSERT_EQ(root_->InitDrawTarget(&size), S_OK);
        root_->SetDrawEnabled(true);
    }
    IGBg* Screen() { return root_->GetCurrentDrawTarget()->GetBg(); }
    void Frames(int n) {
        for (int i = 0; i < n; ++i) app->Yield();
    }
    IGCDBNode* Global() { return player->GetGlobalCDB(); }
    IGCDBNode* System() { return player->GetSystemCDB(); }

    ref_ptr<stage::HandCounter> clock;
    ref_ptr<FakeInput> input;
    ref_ptr<RecordingMusicMng> music;
    ref_ptr<VoiceDevice> voices;
    ref_ptr<stage::FaderDisplay> display;
    ref_ptr<FrameApp> app;
    ref_ptr<RecordingPlayer> player;
    ref_ptr<TextWindowDouble> window;
};

}  // namespace director_stage
