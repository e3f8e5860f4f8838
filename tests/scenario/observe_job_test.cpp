// The observer job (skip level, volumes, pointer) and the end of a settings
// edit (defaults, cancel, frame periods, screen mode).
#include <gtest/gtest.h>

#include "core/app.h"
#include "core/app_base.h"
#include "core/mouse.h"
#include "core/root_job.h"
#include "display/display.h"
#include "support/display_double.h"
#include "display/scene_fader.h"
#include "scenario/scenario.h"
#include "sound/music_mng.h"
#include "sound/pcm_interfaces.h"
#include "sound/se_mng.h"
#include "sprite/sprite.h"
#include "sprite/ui_sprite.h"
#include "support/scenario_fixture.h"
#include "support/fake_input.h"
#include "support/fake_mouse.h"

namespace {

// Stands in for the sound device and keeps nothing but the master volume; creating memory, streams
// or buffers fails.
class VolumeDevice final : public kest_unknown<IGPcmDevice> {
public:
    int Init(IGWindow*) override { return 0; }
    int Term() override { return 0; }
    int SetPrimaryFormat(int, int, int) override { return 0; }
    int SetMasterVolume(int v) override {
        volume = v;
        return 0;
    }
    int GetMasterVolume() override { return volume; }
    int CreatePcmMem(IGPcmMem**) override { return -1; }
    int CreatePcmStream(IGPcmStream**) override { return -1; }
    HRESULT CreateSoundBuffer(DSBUFFERDESC*, IDirectSoundBuffer**) override { return E_FAIL; }
    KestRootJob* GetRootJob() override { return nullptr; }

    // Starts at 1, which no step can give, as step volumes run from 0 down to -10000. A 0 after
    // the first frame therefore shows that the observer has set it.
    int volume = 1;
};

// Never pending, so the running flag alone decides whether a test sees a fade in progress.
class TestFader final : public kest_unknown<IGSceneFader> {
public:
    HRESULT Begin() override { return S_OK; }
    HRESULT Start(IGFaderPlugin*, int) override { return S_OK; }
    HRESULT End() override { return S_OK; }
    bool IsPending() override { return false; }
    bool IsRunning() override { return running; }
    bool running = false;
};

class ModeSwitchDisplay final : public DisplayDouble {
public:
    // Only records the request, for example "800x600x32 full". The mode that GetMode reports stays
    // what the test put in bits and full.
    HRESULT SetMode(int w, int h, int b, bool f) override {
        sets.push_back(std::to_string(w) + "x" + std::to_string(h) + "x" + std::to_string(b) + (f ? " full" : " window"));
        return S_OK;
    }
    HRESULT GetMode(int* w, int* h, int* b, bool* f) override {
        if (w) *w = 800;
        if (h) *h = 600;
        if (b) *b = bits;
        if (f) *f = full;
        return S_OK;
    }
    IGSceneFader* GetSceneFader() override { return fader.get(); }

    ref_ptr<TestFader> fader{new TestFader()};
    int bits = 32;
    bool full = false;
    std::vector<std::string> sets;
};

// An application without a window that counts as active when told so.
class TestApp final : public KestApp {
public:
    bool IsActive() override { return active; }
    bool active = true;
};

// A button with a state of the test's choosing.
class Button final : public KestUISprite {
public:
    const Navigation* GetNavigation() override { return with_links ? &links : nullptr; }
    const DrawState* GetDrawState() override { return &state; }
    DrawState state;
    Navigation links;
    bool with_links = true;
};

// Puts the fakes where the player looks for its input, mouse, sound device and display, then
// drives the observer job by hand. A test changes a setting or a fake, calls Frame, and reads the
// result back from the fakes or the player.
class Observer : public ScenarioTest {
protected:
    void SetUp() override {
        ScenarioTest::SetUp();
        PublishRoot();
        input_ = ref_ptr<FakeInput>(new FakeInput());
        mouse_ = ref_ptr<FakeMouse>(new FakeMouse());
        mouse_->pos = {0, 0};
        device_ = ref_ptr<VolumeDevice>(new VolumeDevice());
        display_ = ref_ptr<ModeSwitchDisplay>(new ModeSwitchDisplay());
        // The fakes and the application are registered before the player is made, so whatever it
        // looks up while starting finds them.
        GetInterfaceManager()->SetInterface(KEY_Input, input_.get());
        GetInterfaceManager()->SetInterface(KEY_Mouse, mouse_.get());
        GetInterfaceManager()->SetInterface(KEY_PcmDevice, device_.get());
        GetInterfaceManager()->SetInterface(KEY_Display, display_.get());
        app_ = ref_ptr<TestApp>(new TestApp());
        RegisterCurrentApp(app_.get());
        settings_ = Settings();
        settings_->GetString("global_savedata/filename")->SetValue((dir_ / "global.dat").c_str());
        player_ = NewPlayer();
        ASSERT_EQ(player_->Initialize(settings_.get(), false), S_OK);
    }
    void TearDown() override {
        // The player goes first, while the application and the fakes are still registered. The
        // registration is cleared before app_ itself is released with the fixture.
        player_.reset();
        RegisterCurrentApp(nullptr);
        ScenarioTest::TearDown();
    }
    // Calls the job directly instead of running the job tree, so each call is exactly one
    // observation.
    void Frame() { player_->GetObserveJob()->OnUpdate(); }
    // Looked up anew on each call, so no test holds a node pointer across a cancelled edit or a
    // reset.
    IGCDBNode* Config() { return player_->GetGlobalCDB()->CreateNode("config"); }
    // buttons_ shares ownership, so the returned pointer stays valid to the end of the test even
    // when the vector grows.
    Button* AddButton() {
        buttons_.push_back(ref_ptr<Button>(new Button()));
        Button* b = buttons_.back().get();
        root_->AddChild(b, 1);
        root_->Flush();
        return b;
    }
    int32_t SystemLong(const char* path) { return player_->GetSystemCDB()->GetLong(path)->GetValue(); }

    ref_ptr<FakeInput> input_;
    ref_ptr<FakeMouse> mouse_;
    ref_ptr<VolumeDevice> device_;
    ref_ptr<ModeSwitchDisplay> display_;
    ref_ptr<TestApp> app_;
    ref_ptr<IGCDBNode> settings_;
    ref_ptr<KestScenario> player_;
    std::vector<ref_ptr<Button>> buttons_;
};

TEST(ObserverTables, StepVolumesAndFramePeriods) {
    // The volume is -50 times the square of the step, held at -10000: step 10 gives -5000, 14
    // gives -9800, and 15 would give -11250 and is cut. The sign of the step drops out, so -6
    // gives -1800. The square of 100000 or INT32_MIN does not fit 32 bits, yet both must end at
    // -10000.
    const struct {
        int32_t step;
        int32_t volume;
    } steps[] = {{0, 0}, {1, -50}, {-6, -1800}, {10, -5000}, {14, -9800}, {15, -10000}, {100000, -10000},
                 {INT32_MIN, -10000}};
    for (const auto& s : steps) EXPECT_EQ(ScenarioStepVolume(s.step), s.volume) << s.step;

    const struct {
        const char* setting;
        bool known;
        int active;
        int inactive;
    } periods[] = {{"-2", true, 50, 100}, {"-1", true, 15, 50}, {"0", true, 5, 20}, {"1", true, 5, 10},
                   {"2", true, 0, 5},     {"max", true, 0, 0},  {"3", false, 7, 7}, {"", false, 7, 7}};
    for (const auto& p : periods) {
        // No known setting yields 7, so a 7 afterwards shows that an unknown setting returned
        // false and left both periods untouched.
        int active = 7, inactive = 7;
        EXPECT_EQ(ScenarioFramePeriods(p.setting, active, inactive), p.known) << p.setting;
        EXPECT_EQ(active, p.active) << p.setting;
        EXPECT_EQ(inactive, p.inactive) << p.setting;
    }
}

TEST_F(Observer, SkipLevelFromThePressFocusAndRequests) {
    player_->GetSystemCDB()->GetLong("avg/skip_to_menu/state")->SetValue(1);
    // A frame without input leaves the skip to the menu running; the press below is what ends it.
    Frame();
    EXPECT_EQ(player_->GetSkipLevel(), 0);
    EXPECT_EQ(SystemLong("avg/skip_to_menu/state"), 1);

    input_->states[0x10000010] = 0x111;
    Frame();
    EXPECT_EQ(player_->GetSkipLevel(), 1);
    EXPECT_EQ(SystemLong("avg/skip_to_menu/state"), 0);  // a press stops skipping

    // Held, not newly pressed.
    input_->states[0x10000010] = 0x100;
    Frame();
    // The level is worked out afresh each frame and does not stay at 1 from the press before.
    EXPECT_EQ(player_->GetSkipLevel(), 0);

    // A focused button takes the press.
    Button* b = AddButton();
    ASSERT_EQ(root_->SetFocus(b), S_OK);
    input_->states[0x10000010] = 0x11;
    Frame();
    EXPECT_EQ(player_->GetSkipLevel(), 0);

    // A pending request wins over the press.
    root_->SetFocus(nullptr);
    // The input state is left as it was, so press and request meet in the same frame. The menu
    // skip is switched on again to show that a request ends it as well.
    player_->PostRequest("quit", nullptr);
    player_->GetSystemCDB()->GetLong("avg/skip_to_menu/state")->SetValue(1);
    Frame();
    EXPECT_EQ(player_->GetSkipLevel(), 3);
    EXPECT_EQ(SystemLong("avg/skip_to_menu/state"), 0);
}

TEST_F(Observer, MasterVolumeFollowsStepAndMute) {
    Frame();
    EXPECT_EQ(device_->volume, 0);  // the default master step
    Config()->GetLong("volume/master")->SetValue(10);
    Frame();
    EXPECT_EQ(device_->volume, -5000);
    Config()->GetLong("volume/mute")->SetValue(1);
    // Mute overrides the step without changing it: volume/master still holds 10 here.
    Frame();
    EXPECT_EQ(device_->volume, -10000);
    Config()->GetLong("volume/mute")->SetValue(0);
    Config()->GetLong("volume/master")->SetValue(1000000);  // never past silence
    Frame();
    EXPECT_EQ(device_->volume, -10000);
}

// The music volume and the effects' master volume follow their own steps,
// whatever the master step and mute.
TEST_F(Observer, MusicAndEffectVolumesFollowTheirSteps) {
    ref_ptr<KestMusicMng> music(new KestMusicMng());
    ref_ptr<KestSeMng> effects(new KestSeMng());
    GetInterfaceManager()->SetInterface(KEY_MusicMng, music.get());
    GetInterfaceManager()->SetInterface(KEY_SeMng, effects.get());
    Config()->GetLong("volume/bgm")->SetValue(10);
    Config()->GetLong("volume/se")->SetValue(14);
    // Stays on for the whole test, yet the expected values are those of the steps alone, -5000 for
    // 10 and -9800 for 14.
    Config()->GetLong("volume/mute")->SetValue(1);
    Frame();
    EXPECT_EQ(music->GetVolume(), -5000);
    EXPECT_EQ(effects->GetMasterVolume(), -9800);
    Config()->GetLong("volume/bgm")->SetValue(0);
    Config()->GetLong("volume/se")->SetValue(1000000);  // never past silence
    Frame();
    EXPECT_EQ(music->GetVolume(), 0);
    EXPECT_EQ(effects->GetMasterVolume(), -10000);
    // Both managers live only in this test, so they are taken out again before TearDown runs.
    GetInterfaceManager()->SetInterface(KEY_MusicMng, nullptr);
    GetInterfaceManager()->SetInterface(KEY_SeMng, nullptr);
}

TEST_F(Observer, PointerFollowsAKeyboardFocusWithLinks) {
    Button* plain = AddButton();
    // The true centre is 121.2, 60.7, but the pointer is expected at 120, 60: fractions are
    // dropped before the sum, not only after it.
    plain->state.position[0] = 100.7f;
    plain->state.position[1] = 50.2f;
    plain->state.size[0] = 41;
    plain->state.size[1] = 21;
    Button* turned = AddButton();
    // With a matrix the centre comes from the corners, not from position and size, which are not
    // set here: x is 40.5 / 2 = 20.25 and y is 31 / 2 = 15.5, cut to 20, 15.
    turned->state.hasMatrix = 1;
    const float corners[4][2] = {{10, 10}, {30.5f, 10}, {10, 21}, {30.5f, 21}};
    for (int i = 0; i < 4; ++i) {
        turned->state.corners[i][0] = corners[i][0];
        turned->state.corners[i][1] = corners[i][1];
    }
    Button* unlinked = AddButton();
    unlinked->with_links = false;

    // Off by default.
    ASSERT_EQ(root_->SetFocus(plain), S_OK);
    Frame();
    EXPECT_TRUE(mouse_->moves.empty());

    Config()->GetString("screen/mouse_move")->SetValue("enable");
    // The observer acts on a focus that differs from the last one. A frame without focus makes the
    // return to the same button count as a change.
    root_->SetFocus(nullptr);
    Frame();
    ASSERT_EQ(root_->SetFocus(plain), S_OK);
    Frame();
    Frame();  // the same focus again: no second move
    ASSERT_EQ(root_->SetFocus(turned), S_OK);
    Frame();
    ASSERT_EQ(root_->SetFocus(unlinked), S_OK);
    Frame();
    // A running scene fade or an inactive application leaves the pointer
    // alone.
    display_->fader->running = true;
    ASSERT_EQ(root_->SetFocus(plain), S_OK);
    Frame();
    // The fade is ended before the application goes inactive, so each of the two has to hold the
    // pointer back by itself.
    display_->fader->running = false;
    app_->active = false;
    ASSERT_EQ(root_->SetFocus(turned), S_OK);
    Frame();
    // Six focus changes to a button lead to two moves: the first came while the setting was off,
    // the third was to a button without links, and the last two were held back. The idle time is
    // reset once per move.
    EXPECT_EQ(mouse_->moves, (std::vector<std::pair<int, int>>{{120, 60}, {20, 15}}));
    EXPECT_TRUE(mouse_->glided);
    EXPECT_EQ(mouse_->idle_resets, 2);
}

// The observer only compares the last focus with the next: a focused job
// that leaves the tree goes as soon as its owner lets go of it.
TEST_F(Observer, TheLastFocusIsNotKeptAlive) {
    class Watched final : public KestUISprite {
    public:
        // The flag belongs to the test and must outlive the job, as the destructor writes through
        // the pointer.
        explicit Watched(bool* gone) : gone_(gone) {}
        ~Watched() override { *gone_ = true; }

    private:
        bool* gone_;
    };
    bool gone = false;
    ref_ptr<Watched> job(new Watched(&gone));
    root_->AddChild(job.get(), 1);
    root_->Flush();
    ASSERT_EQ(root_->SetFocus(job.get()), S_OK);
    Frame();
    // No frame runs between here and the check, so the observer still remembers this job as the
    // last focus. If it held a reference, the job would survive the reset below and gone would
    // stay false.
    root_->SetFocus(nullptr);
    job->Detach();
    root_->Flush();
    job.reset();
    EXPECT_TRUE(gone);
    // The remembered focus no longer exists; this frame must get by without reaching into it.
    Frame();
}

TEST_F(Observer, AutoHideTimes) {
    const struct {
        const char* setting;
        int ms;
    } cases[] = {{"2sec", 2000}, {"5sec", 5000}, {"10sec", 10000}, {"disable", 0}, {"3sec", 0}};
    // The order of the cases counts: "3sec" is no known setting, and its 0 is left over from
    // "disable" just before.
    for (const auto& c : cases) {
        Config()->GetString("screen/mouse_hide")->SetValue(c.setting);
        Frame();
        EXPECT_EQ(mouse_->hide, c.ms) << c.setting;  // an unknown value keeps the last time
    }
}

TEST_F(Observer, EndConfigAppliesOrCancels) {
    ASSERT_EQ(player_->BeginConfig(), S_OK);
    Config()->GetString("system/cpu_share")->SetValue("max");
    Config()->GetString("screen/mouse_hide")->SetValue("5sec");
    Config()->GetLong("volume/master")->SetValue(4);
    ASSERT_EQ(player_->EndConfig(false), S_OK);
    EXPECT_EQ(app_->active_period, 0);
    EXPECT_EQ(app_->inactive_period, 0);
    EXPECT_EQ(mouse_->hide, 5000);
    EXPECT_GT(input_->keys_added, 0);  // the bindings were installed again
    // The file is looked for only once pending writes are finished, as EndConfig need not have
    // written it by the time it returns.
    player_->FinishGlobalDataWrites();
    EXPECT_TRUE(std::filesystem::exists(dir_ / "global.dat"));

    // "1" after "max"; an unknown share keeps the periods.
    Config()->GetString("system/cpu_share")->SetValue("1");
    // Applying works without a BeginConfig before it; the cancel further down has one, as it needs
    // old settings to go back to.
    player_->EndConfig(false);
    EXPECT_EQ(app_->active_period, 5);
    EXPECT_EQ(app_->inactive_period, 10);
    Config()->GetString("system/cpu_share")->SetValue("fast");
    player_->EndConfig(false);
    EXPECT_EQ(app_->active_period, 5);

    // Cancel: the old settings come back and nothing is written.
    player_->FinishGlobalDataWrites();
    std::filesystem::remove(dir_ / "global.dat");
    ASSERT_EQ(player_->BeginConfig(), S_OK);
    Config()->GetLong("volume/master")->SetValue(9);
    ASSERT_EQ(player_->EndConfig(true), S_OK);
    EXPECT_EQ(Config()->FindDataLong("volume/master")->GetValue(), 4);
    player_->FinishGlobalDataWrites();
    EXPECT_FALSE(std::filesystem::exists(dir_ / "global.dat"));
    // The next frame takes up the restored step: 4 gives -50 * 16 = -800, not the -4050 of the
    // cancelled 9.
    Frame();
    EXPECT_EQ(device_->volume, -800);

    // Back to the defaults.
    ASSERT_EQ(player_->ResetConfig(), S_OK);
    EXPECT_EQ(Config()->FindDataLong("volume/master")->GetValue(), 0);
    EXPECT_STREQ(Config()->FindDataString("system/max_save/history")->GetValue(), "100");
}

// A switch is requested only when the current mode does not fit. For "full32" a full screen of 24
// bits is good enough, while "full16" wants 16 exactly. "window" looks only at the full-screen
// flag and passes 0 bits, and an unknown name changes nothing. Width and height are those GetMode
// reports.
TEST_F(Observer, EndConfigSwitchesTheScreenModeOnlyWhenNeeded) {
    const struct {
        const char* screen;
        int bits;
        bool full;
        const char* set;  // "" for no change
    } cases[] = {{"full32", 24, true, ""},           {"full32", 16, true, "800x600x32 full"},
                 {"full32", 32, false, "800x600x32 full"}, {"full16", 16, true, ""},
                 {"full16", 32, true, "800x600x16 full"},  {"window", 32, true, "800x600x0 window"},
                 {"window", 32, false, ""},          {"other", 32, true, ""}};
    for (const auto& c : cases) {
        // Set anew for each case, since the display double does not take on a mode it is asked
        // for.
        display_->bits = c.bits;
        display_->full = c.full;
        display_->sets.clear();
        Config()->GetString("screen/screen")->SetValue(c.screen);
        player_->EndConfig(false);
        EXPECT_EQ(display_->sets, std::string(c.set).empty() ? std::vector<std::string>{}
                                                             : std::vector<std::string>{c.set})
            << c.screen << " " << c.bits;
    }
}

}  // namespace
