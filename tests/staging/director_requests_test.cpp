// The director's place in the job tree, its binding to a player, the system
// requests and the manager job (skip to the menu, music under a voice).
#include <gtest/gtest.h>

#include <algorithm>

#include "core/sjis.h"
#include "staging/support/director_stage.h"

using namespace director_stage;

namespace {

// Runs each test with a fresh director that is neither open nor bound to a player. Tests open and
// bind it themselves, in the order they want to examine.
class DirectorRequests : public DirectorStage {
protected:
    void SetUp() override {
        DirectorStage::SetUp();
        director = ref_ptr<StageDirector>(new StageDirector());
    }
    // Unbinds and closes before the stage underneath is taken down. Tests may have done either
    // already or never have bound a player, so both calls must work on a director in any of these
    // states.
    void TearDown() override {
        director->ClearPlayer();
        director->Close();
        director.reset();
        DirectorStage::TearDown();
    }
    // Lists the registered layers by index, which is also name order.
    std::vector<std::string> Names() {
        std::vector<std::string> out;
        for (int i = 0; i < director->GetLayerCount(); ++i) out.push_back(director->GetLayerName(i));
        return out;
    }
    ref_ptr<StageDirector> director;
};

// Follows one director through open, open again, close and close again. Its base sprite goes under
// the root, and the manager job goes under the base sprite.
TEST_F(DirectorRequests, OpenAndCloseTakeTheirPlaceOnce) {
    const int before = app->frames;
    ASSERT_EQ(director->Open(), S_OK);
    // Opening runs two frames by itself. The same difference is checked after the second Open,
    // which must not run more.
    EXPECT_EQ(app->frames - before, 2);
    KestSprite* base = director->GetBaseSprite();
    ASSERT_NE(base, nullptr);
    EXPECT_EQ(base->GetParent(), root_.get());
    EXPECT_EQ(base->GetPriority(), 0);
    KestScDirector::ManagerJob* job = director->GetManagerJob();
    ASSERT_NE(job, nullptr);
    EXPECT_EQ(job->GetParent(), base);
    EXPECT_EQ(Names(), (std::vector<std::string>{"bg", "cg", "ov"}));
    // Open again: nothing new.
    director->Open();
    EXPECT_EQ(director->GetBaseSprite(), base);
    EXPECT_EQ(director->GetManagerJob(), job);
    EXPECT_EQ(app->frames - before, 2);
    EXPECT_EQ(director->ExecCommand(nullptr), KEST_SC_SEQ_CONTINUE);

    // Keeps the job alive past Close; without this reference the parent check below could touch a
    // destroyed object.
    ref_ptr<KestJob> held_job(job);
    EXPECT_EQ(director->Close(), S_OK);
    EXPECT_FALSE(director->IsOpen());
    EXPECT_FALSE(held_job->HasParent());
    EXPECT_EQ(director->GetManagerJob(), nullptr);
    EXPECT_TRUE(Names().empty());
    EXPECT_EQ(director->GetBaseSprite(), base) << "detached but held";
    Frames(1);  // the root applies the removal
    // Unlike the manager job, which is off its parent as soon as Close returns, the base sprite is
    // looked at only after a frame has run.
    EXPECT_EQ(base->GetParent(), nullptr);
    EXPECT_EQ(director->Close(), S_OK) << "closing a closed director does nothing";
}

// Setting a window puts it under the base sprite at priority 100, far above the planes. Setting
// null both forgets the window and takes it out of the tree.
TEST_F(DirectorRequests, WindowsHangUnderTheBaseSpriteOrAreOnlyHeld) {
    director->Open();
    director->SetTextWindow(window.get());
    EXPECT_EQ(director->GetTextWindow(), window.get());
    EXPECT_EQ(window->GetParent(), director->GetBaseSprite());
    EXPECT_EQ(window->GetPriority(), 100);
    EXPECT_EQ(window->GetFlags(), 0x5001);
    director->SetTextWindow(nullptr);
    EXPECT_EQ(director->GetTextWindow(), nullptr);
    EXPECT_FALSE(window->HasParent());
}

// SetPlayer registers the eight requests and creates the voice, music and stand managers. The
// music manager hangs on the root, the stand manager under the base sprite, and ClearPlayer
// removes them all.
TEST_F(DirectorRequests, BindingMakesTheManagersAndRegistersTheRequestsInOrder) {
    director->Open();
    ASSERT_EQ(director->SetPlayer(player.get()), S_OK);
    EXPECT_EQ(player->registered, (std::vector<std::string>{"win_hide", "quit", "skip_to_menu", "autoplay",
                                                             "autoplay_begin", "autoplay_end", "history", "mute"}));
    EXPECT_EQ(director->GetPlayer(), player.get());
    ASSERT_NE(director->GetVoiceMng(), nullptr);
    KestScMusicMng* fade = director->GetMusicMng();
    ASSERT_NE(fade, nullptr);
    EXPECT_EQ(fade->GetParent(), root_.get());
    EXPECT_EQ(fade->GetPriority(), 0);
    ASSERT_NE(director->GetStandMng(), nullptr);
    EXPECT_EQ(director->GetStandMng()->GetParent(), director->GetBaseSprite());

    // The script check is told which of them ends the run.
    EXPECT_EQ(player->Invoke("quit"), KEST_SC_SEQ_EXIT);
    EXPECT_TRUE(director->RequestEndsRun("quit"));
    // win_hide and mute are left to their own tests, which check more than the result.
    for (const char* name : {"skip_to_menu", "autoplay", "autoplay_begin", "autoplay_end", "history"}) {
        EXPECT_EQ(player->Invoke(name), KEST_SC_SEQ_CONTINUE) << name;
        EXPECT_FALSE(director->RequestEndsRun(name)) << name;
    }

    // Binding again replaces the managers cleanly.
    ref_ptr<KestJob> old_fade(fade);
    ref_ptr<KestJob> old_stands(director->GetStandMng());
    director->SetPlayer(player.get());
    EXPECT_FALSE(old_fade->HasParent());
    EXPECT_FALSE(old_stands->HasParent());
    EXPECT_NE(director->GetMusicMng(), fade);
    // The test player appends each registration to its list, so a second binding brings the count
    // to 2 * 8.
    EXPECT_EQ(player->registered.size(), 16u);

    ref_ptr<KestJob> now_fade(director->GetMusicMng());
    director->ClearPlayer();
    EXPECT_FALSE(now_fade->HasParent());
    EXPECT_EQ(director->GetPlayer(), nullptr);
    EXPECT_EQ(director->GetVoiceMng(), nullptr);
    EXPECT_EQ(director->GetMusicMng(), nullptr);
    EXPECT_EQ(director->GetStandMng(), nullptr);
}

// A derived director's handler is the one the player runs.
class QuittingHistory final : public StageDirector {
public:
    // The base handler answers CONTINUE for this request, so EXIT can only come from the override.
    KEST_SC_SEQ_RESULT OnHistory(const char*, const char*, IGScPlayer*) override { return KEST_SC_SEQ_EXIT; }
};

// The requests are registered by the base class in SetPlayer, yet invoking one must reach the
// derived handler. The director is bound without being opened.
TEST_F(DirectorRequests, HandlersAreVirtual) {
    ref_ptr<QuittingHistory> derived(new QuittingHistory());
    derived->SetPlayer(player.get());
    EXPECT_EQ(player->Invoke("history"), KEST_SC_SEQ_EXIT);
    derived->ClearPlayer();
}

TEST_F(DirectorRequests, MuteToggles) {
    director->SetPlayer(player.get());
    // FindDataLong looks without creating an entry, which proves that the first case really starts
    // with the value missing.
    EXPECT_EQ(Global()->FindDataLong("/config/volume/mute"), nullptr);
    struct {
        int before, after;
    } cases[] = {{-1, 1}, {1, 0}, {0, 1}, {5, 0}};  // -1: missing
    // The order matters: the missing case must come first, because from then on the entry exists.
    // A missing value counts as not muted and becomes 1, and any value other than 0, such as 5,
    // becomes 0.
    for (auto c : cases) {
        if (c.before >= 0) Global()->GetLong("/config/volume/mute")->SetValue(c.before);
        EXPECT_EQ(player->Invoke("mute"), KEST_SC_SEQ_CONTINUE);
        EXPECT_EQ(Global()->FindDataLong("/config/volume/mute")->GetValue(), c.after) << c.before;
    }
}

// The request blocks inside Invoke and runs frames of its own, so the input has to be played from
// a callback before each frame. The window must be hidden throughout and get back the visibility
// it had before, shown or not.
TEST_F(DirectorRequests, WinHideWaitsForTheHeldKeyToGoThenForAPress) {
    director->Open();
    director->SetPlayer(player.get());
    director->SetTextWindow(window.get());
    for (bool visible : {true, false}) {
        SCOPED_TRACE(visible);
        window->SetVisible(visible);
        // A request left pending from before must be gone when win_hide returns.
        player->PostRequest("history", nullptr);
        input->any_active = true;  // the key that asked is still down
        input->any_pressed = false;
        const int start = app->frames;
        std::vector<bool> shown;
        // Plays the input by frame number: the key is held for frames 1 and 2, released from 3,
        // and a new press comes at 6. The press in frame 2 must be ignored, so the wait takes
        // exactly 6 frames.
        app->before_frame = [&](int f) {
            shown.push_back(window->IsVisible());
            const int n = f - start;
            input->any_active = n < 3;
            // A press while the first key is still held does not count.
            input->any_pressed = n == 2 || n >= 6;
        };
        EXPECT_EQ(player->Invoke("win_hide"), KEST_SC_SEQ_CONTINUE);
        // The callback refers to locals of this round and must not outlive it.
        app->before_frame = nullptr;
        EXPECT_EQ(app->frames - start, 6);
        EXPECT_TRUE(std::none_of(shown.begin(), shown.end(), [](bool b) { return b; }));
        EXPECT_EQ(window->IsVisible(), visible);
        EXPECT_EQ(player->GetPendingRequest(), nullptr);
    }
    // Without a window: the request is cleared at once.
    director->SetTextWindow(nullptr);
    player->PostRequest("history", nullptr);
    const int start = app->frames;
    EXPECT_EQ(player->Invoke("win_hide"), KEST_SC_SEQ_CONTINUE);
    EXPECT_EQ(app->frames, start);
    EXPECT_EQ(player->GetPendingRequest(), nullptr);
}

// The key stays down through the first three frames, so only the running flag and the enable
// setting decide whether the manager job posts the request.
TEST_F(DirectorRequests, SkipToMenuIsPostedFromItsKeyUnlessARequestRuns) {
    director->Open();
    director->SetPlayer(player.get());
    System()->GetLong("avg/skip_to_menu/enable")->SetValue(1);
    input->states[0x10000018] = 1;
    player->running = true;
    Frames(1);
    player->running = false;
    EXPECT_EQ(player->GetPendingRequest(), nullptr) << "while a request runs";
    System()->GetLong("avg/skip_to_menu/enable")->SetValue(0);
    Frames(1);
    EXPECT_EQ(player->GetPendingRequest(), nullptr) << "not enabled";
    System()->GetLong("avg/skip_to_menu/enable")->SetValue(1);
    Frames(1);
    ASSERT_NE(player->GetPendingRequest(), nullptr);
    EXPECT_STREQ(player->GetPendingRequest(), "skip_to_menu");
    player->ClearPendingRequest();

    // Skipping to the menu under way: any key ends it.
    input->states.clear();
    System()->GetLong("avg/skip_to_menu/state")->SetValue(1);
    Frames(1);
    EXPECT_EQ(System()->GetLong("avg/skip_to_menu/state")->GetValue(), 1);
    input->any_pressed = true;
    Frames(1);
    EXPECT_EQ(System()->GetLong("avg/skip_to_menu/state")->GetValue(), 0);
    EXPECT_EQ(player->GetPendingRequest(), nullptr);
}

// The music volume frame by frame while a 300 ms voice plays, with the
// observer (first on the root) setting the reader's music volume before
// the manager job each frame.
class Ducking : public DirectorRequests {
protected:
    // Opens and binds the director, sets the mode and volume step, starts a voice and returns the
    // music volume after each frame. The result starts with the first frame after StartVoice. A
    // null mode removes the setting, to test a missing entry.
    std::vector<int> Run(const char* mode, int bgm_step, int frames) {
        director->Open();
        director->SetPlayer(player.get());
        if (mode)
            Global()->GetString("config/avg/music_over_voice")->SetValue(mode);
        else
            Global()->RemoveData("config/avg/music_over_voice");
        Global()->GetLong("/config/volume/bgm")->SetValue(bgm_step);
        // Lets the observer apply the volume step before the voice starts, so that the starting
        // volume is the configured one.
        Frames(2);
        director->GetVoiceMng()->PlayVoice("a.wav", "", 0);
        director->GetVoiceMng()->StartVoice();
        std::vector<int> out;
        for (int i = 0; i < frames; ++i) {
            Frames(1);
            out.push_back(music->volume);
        }
        return out;
    }
};

// The voice lasts 300 ms but the way down takes 700, so it ends while the volume is still falling.
// The fall is nevertheless completed before the volume climbs back, and both modes reach the same
// depth, 1000 below the setting.
TEST_F(Ducking, TheMusicGoesDownAndComesBackAroundAShortVoice) {
    for (const char* mode : {"down", "down_more"}) {
        SCOPED_TRACE(mode);
        // Step 6 is -1800.
        std::vector<int> v = Run(mode, 6, 100);
        const auto low = std::min_element(v.begin(), v.end());
        EXPECT_EQ(*low, -2800);
        const int at_low = int(low - v.begin());
        // Down over 700 ms: the first frame saves, then 44 frames of 16 ms.
        EXPECT_EQ(at_low, 44);
        // The voice is long over when the lowest point is reached, so there is no reason to stay
        // there.
        EXPECT_LE(std::count(v.begin(), v.end(), -2800), 2) << "held for about a frame";
        // min_element finds the first lowest frame. Up to and including it the volume may not
        // rise, and from there on it may not fall.
        EXPECT_TRUE(std::is_sorted(v.begin(), low + 1, std::greater<int>()));
        EXPECT_TRUE(std::is_sorted(low, v.end()));
        // Entry 22 is 22 * 16 = 352 ms into the fall: 352 * 1000 / 700 is 502 in whole numbers,
        // giving -2302.
        EXPECT_EQ(v[22], -1800 - 22 * 16 * 1000 / 700) << "linear";
        EXPECT_EQ(v.back(), -1800);
        EXPECT_EQ(director->GetManagerJob()->GetDuckState(), KestScDirector::ManagerJob::kIdle);
        // Unbinding and closing lets the next mode start from a newly opened director with a new
        // manager job.
        director->ClearPlayer();
        director->Close();
    }
}

// After 40 frames the volume is still on its way down, since the lowest point comes at entry 44.
// The saved volume stays at the old -1800, but the music must end at the new setting, so the job
// may not simply write the saved value back.
TEST_F(Ducking, ASettingChangedDuringTheVoiceIsKept) {
    std::vector<int> v = Run("down", 6, 40);
    Global()->GetLong("/config/volume/bgm")->SetValue(4);  // -800
    for (int i = 0; i < 60; ++i) Frames(1);
    EXPECT_EQ(director->GetManagerJob()->GetSavedVolume(), -1800);
    EXPECT_EQ(music->volume, -800);
}

// A full drop of 1000 from -9800 would be -10800, so it stops at -10000. The way back still ends
// at the setting.
TEST_F(Ducking, NeverBelowSilence) {
    // Step 14 is -9800.
    std::vector<int> v = Run("down", 14, 100);
    EXPECT_EQ(*std::min_element(v.begin(), v.end()), -10000);
    EXPECT_EQ(v.back(), -9800);
}

TEST_F(Ducking, OtherModesLeaveTheVolumeAlone) {
    // The mode is compared with case, so DOWN is not down. The cast gives the null the same type
    // as the strings, which the braced list needs.
    for (const char* mode : {"none", "", "DOWN", static_cast<const char*>(nullptr)}) {
        SCOPED_TRACE(mode ? mode : "(missing)");
        std::vector<int> v = Run(mode, 6, 60);
        // All 60 frames must show the setting, so even a brief dip fails.
        EXPECT_EQ(std::count(v.begin(), v.end(), -1800), 60);
        EXPECT_EQ(director->GetManagerJob()->GetDuckState(), KestScDirector::ManagerJob::kIdle);
        director->ClearPlayer();
        director->Close();
    }
}

}  // namespace
