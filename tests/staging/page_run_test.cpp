// The page run: how a page ends (time, click, skipping, requests), its
// text, history, music and voice, and the clean-up after it.
#include <gtest/gtest.h>

#include "core/kest_exception.h"
#include "core/sjis.h"
#include "staging/plane_update.h"
#include "staging/sc_layer.h"
#include "staging/stand_mng.h"
#include "staging/support/page_stage.h"

using namespace director_stage;

namespace {

class PageRun : public PageStage {
protected:
    void SetUp() override {
        PageStage::SetUp();
        AddPicture("bg", 3, 0xFF204060);
    }
    // A page with text; the previous page has the same planes, so the
    // page itself changes nothing on screen.
    void TextPage(const char* text, const char* flag = nullptr) {
        NewPage();
        Page()->GetLong("plane/bg/no")->SetValue(3);
        Page()->GetLong("page_setting/page_skip/readflag")->SetValue(1);  // read before
        Page()->GetString("text/text")->SetValue(text);
        if (flag) Page()->GetString("page_setting/page_skip/pageflag")->SetValue(flag);
    }
    // Runs the page; returns the ms from the text being set to its end.
    int TimedRun(KEST_SC_SEQ_RESULT* result = nullptr) {
        int shown = -1;
        auto hook = app->before_frame;
        app->before_frame = [&, hook](int f) {
            if (shown < 0 && !window->text.empty()) shown = clock->total_;
            if (hook) hook(f);
        };
        const KEST_SC_SEQ_RESULT r = director->RunPage();
        app->before_frame = hook;
        if (result) *result = r;
        return clock->total_ - shown;
    }
    // Runs a first page so that later pages have one before them. The
    // player's opening page has background opacity 0; this one is built
    // like the pages after it.
    void FirstPage() {
        ClearTree(Page());
        Page()->GetLong("plane/bg/no")->SetValue(3);
        director->RunPage();
        window->log.clear();
    }
    int Count(const char* entry) { return int(std::count(window->log.begin(), window->log.end(), entry)); }
};

TEST_F(PageRun, WaitPagesEndByTimeAndIgnoreClicks) {
    FirstPage();
    input->states[0x10000010] = 1;  // the decide button held throughout
    struct Case {
        const char* flag;
        int ms;
    } cases[] = {{"w", 700}, {"w,1500", 1500}, {"w,auto", AutoPlayWaitAt("abc", 0)}, {"w,-5", -5}};  // passed at once
    for (const Case& c : cases) {
        SCOPED_TRACE(c.flag);
        TextPage("abc", c.flag);
        const int took = TimedRun();
        EXPECT_GT(took, c.ms);
        EXPECT_LE(took, c.ms + 100);
        EXPECT_EQ(Count("cursor:on"), 0);
    }
}

// A wait whose time is 0 or no number would take no click and never end:
// such a page ends on a click like a plain one, with the wait cursor.
TEST_F(PageRun, AClickEndsAPlainPageOnceTheTextIsShown) {
    FirstPage();
    window->reveal_ms = 300;
    for (const char* flag : {static_cast<const char*>(nullptr), "w,0", "wait,abc", "w,-abc"}) {
        SCOPED_TRACE(flag ? flag : "no flag");
        window->log.clear();
        player->history.clear();
        TextPage("abc", flag);
        const int start = clock->total_;
        const int first = app->frames;
        app->before_frame = [&](int frame) {
            if (frame - first > 500) throw KestAppQuitException();  // a page that never ends fails
            if (clock->total_ - start >= 1000) input->states[0x10000010] = 1;
        };
        const int took = TimedRun();
        app->before_frame = nullptr;
        input->states.clear();
        EXPECT_GE(took, 1000 - 100);
        EXPECT_LE(took, 1100);
        EXPECT_EQ(Count("cursor:on"), 1);
        EXPECT_EQ(Count("cursor:off"), 1);
        EXPECT_EQ(Count("clear"), 1) << "the page ends its text";
        EXPECT_EQ(player->history, std::vector<std::string>{"abc|"});
    }
}

TEST_F(PageRun, APauseLockedAgainstSkippingContinuesItsText) {
    FirstPage();
    player->skip_level = 3;
    TextPage("abc", "p,false");
    const int start = clock->total_;
    app->before_frame = [&](int) {
        if (clock->total_ - start >= 500) director->EndPageWait();
    };
    const int took = TimedRun();
    app->before_frame = nullptr;
    EXPECT_GE(took, 400) << "skipping did not end it";
    EXPECT_EQ(Count("clear"), 0);
    EXPECT_EQ(window->text, "abc");
    EXPECT_EQ(player->history, std::vector<std::string>{"abc+"});
}

TEST_F(PageRun, AStopPageRunsAPendingRequestButStays) {
    FirstPage();
    int ran_at = -1;
    player->RegisterRequest("probe", CreateCallBackProc(+[](const char*, const char*, IGScPlayer*) {
                                         return KEST_SC_SEQ_CONTINUE;
                                     }).get());
    TextPage("abc", "stop");
    player->PostRequest("probe", nullptr);
    player->skip_level = 3;  // as the player reads a pending request
    const int start = clock->total_;
    app->before_frame = [&](int) {
        if (ran_at < 0 && !player->ran.empty()) ran_at = clock->total_;
        if (clock->total_ - start >= 600) director->EndPageWait();
    };
    TimedRun();
    app->before_frame = nullptr;
    EXPECT_EQ(player->ran, std::vector<std::string>{"probe"});
    EXPECT_GE(clock->total_ - start, 600);
    EXPECT_GE(ran_at, 0);
}

TEST_F(PageRun, APageWithoutTextEndsWhenIdle) {
    FirstPage();
    NewPage();
    Page()->GetLong("plane/bg/no")->SetValue(3);
    const int before = app->frames;
    EXPECT_EQ(director->RunPage(), KEST_SC_SEQ_CONTINUE);
    // Nothing changes on screen: the freeze (2 frames), the fade of no time
    // (4: one before it starts, then the fader's capture, new frame and
    // end), the closing frame, one turn of the wait and the clean-up (2).
    EXPECT_EQ(app->frames - before, 10);
    EXPECT_EQ(director->fades.size(), 1u) << "only the first page had a transition";
    EXPECT_TRUE(player->history.empty());
    EXPECT_TRUE(window->log.empty() || window->log == std::vector<std::string>{"clear"});
}

TEST_F(PageRun, AutoPlayWaitsForTheVoiceThenItsTime) {
    FirstPage();
    System()->GetLong("avg/auto_play/state")->SetValue(1);
    voices->voice_ms = 3000;
    TextPage("abc");
    Page()->GetString("text/voice")->SetValue("v.wav");
    const int took = TimedRun();
    EXPECT_GT(took, 3000) << "the voice first";
    EXPECT_LE(took, 3100);
    EXPECT_EQ(voices->opened, 1);
}

TEST_F(PageRun, APendingRequestKeepsTheVoiceSilent) {
    FirstPage();
    player->skip_level = 3;
    TextPage("abc");
    Page()->GetString("text/voice")->SetValue("v.wav");
    director->RunPage();
    EXPECT_EQ(voices->opened, 0);
}

TEST_F(PageRun, Music) {
    player->GetTableCDB()->GetString("music/7/filename")->SetValue("m7.ogg");
    player->GetTableCDB()->GetLong("music/7/loop")->SetValue(1);
    player->GetTableCDB()->GetLong("music/7/start_pos")->SetValue(44100);
    auto page = [](int no, int volume) {
        ref_ptr<IGCDBNode> p = NewCDBNode();
        p->GetLong("music/no")->SetValue(no);
        p->GetLong("music/volume")->SetValue(volume);
        p->GetLong("page_setting/music_fade/fadein_time")->SetValue(100);
        p->GetLong("page_setting/music_fade/fadeout_time")->SetValue(200);
        p->GetLong("page_setting/music_fade/volchange_time")->SetValue(300);
        return p;
    };
    struct Case {
        const char* what;
        int no, volume, prev_no, prev_volume;  // prev_no < 0: no previous page
        std::vector<std::string> calls;
        bool fading;
    } cases[] = {
        {"first page, music 0", 0, 0, -1, 0, {"stop:200"}, false},
        // The new track's volume is a fade of no time, set by the next frame.
        {"new music", 7, -500, 0, 0, {"play:music/m7.ogg,loop,100,200,44100"}, true},
        {"same music, new volume", 7, -500, 7, 0, {}, true},
        {"same music and volume", 7, -500, 7, -500, {}, false},
        {"music 0 after music", 0, 0, 7, 0, {"stop:200"}, false},
        {"still no music", 0, 0, 0, 0, {}, false},
        {"no table entry", 9, 0, 7, 0, {"stop:200"}, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        music->calls.clear();
        director->GetMusicMng()->StopFade();
        ref_ptr<IGCDBNode> p = page(c.no, c.volume);
        ref_ptr<IGCDBNode> prev = c.prev_no >= 0 ? page(c.prev_no, c.prev_volume) : ref_ptr<IGCDBNode>();
        director->ChangePageMusic(p.get(), prev.get());
        EXPECT_EQ(music->calls, c.calls);
        EXPECT_EQ(director->GetMusicMng()->IsFading(), c.fading);
    }
    // A new track's volume is set at once.
    music->master = 0;
    director->ChangePageMusic(page(7, -500).get(), nullptr);
    Frames(1);
    EXPECT_EQ(music->master, -500);
}

TEST_F(PageRun, SkippingNeverStartsATransition) {
    player->skip_level = 2;
    Page()->GetLong("plane/bg/no")->SetValue(3);
    bool fader_ran = false;
    app->before_frame = [&](int) { fader_ran = fader_ran || display->GetSceneFader()->IsRunning(); };
    director->RunPage();
    app->before_frame = nullptr;
    EXPECT_FALSE(fader_ran);
    EXPECT_TRUE(director->fades.empty());
    EXPECT_EQ(Shown("bg"), pictures->files["pic/bg/3.png"].get());
}

TEST_F(PageRun, TheFirstPageTransitionsAndStopsTheMusic) {
    Page()->GetLong("plane/bg/no")->SetValue(3);
    Page()->GetString("text/text")->SetValue("abc");
    director->on_effects = [this](IGCDBNode* page) {
        // An effect command that changes how the page waits counts.
        page->GetString("page_setting/page_skip/pageflag")->SetValue("w,100");
        EXPECT_EQ(window->text, "");
    };
    director->RunPage();
    ASSERT_EQ(director->fades.size(), 1u);
    // Without a page before, the zoom modes differ (0 against none), which
    // counts as a change of the background and of the stands.
    EXPECT_EQ(director->fades[0], 1 | 2 | 4);
    EXPECT_EQ(music->calls, std::vector<std::string>{"stop:0"});
    EXPECT_EQ(Page()->FindDataLong("page_setting/scene_fade/nonwait")->GetValue(), 1);
    EXPECT_FALSE(director->GetPageWait().acceptsInput);
}

TEST_F(PageRun, ARequestThatEndsTheRunLowersTheRaisedWindow) {
    player->RegisterRequest("end", CreateCallBackProc(+[](const char*, const char*, IGScPlayer*) {
                                       return KEST_SC_SEQ_EXIT;
                                   }).get());
    Page()->GetLong("plane/bg/no")->SetValue(3);
    Page()->GetString("text/text")->SetValue("abc");
    director->fade_ms = 2000;  // the transition still runs when the request comes
    bool raised = false;
    app->before_frame = [&](int) {
        if (window->GetParent() == root_.get()) raised = true;
        if (raised && !window->IsEffectRunning() && !window->text.empty()) player->PostRequest("end", nullptr);
    };
    KEST_SC_SEQ_RESULT r = KEST_SC_SEQ_CONTINUE;
    TimedRun(&r);
    app->before_frame = nullptr;
    EXPECT_TRUE(raised);
    EXPECT_EQ(r, KEST_SC_SEQ_EXIT);
    Frames(1);
    EXPECT_EQ(window->GetParent(), director->GetBaseSprite());
    EXPECT_EQ(window->GetPriority(), 100);
    EXPECT_FALSE(display->GetSceneFader()->IsRunning());
}

// Pages whose effect commands run and whose transition is chosen as the
// director does it.
class PageBranches : public PageRun {
protected:
    void SetUp() override {
        PageRun::SetUp();
        AddPicture("bg", 4, 0xFF604020);
        director->real_transitions = true;
    }
    void Stand(int slot, const char* name) {
        Page()->GetString(("plane/stand/" + std::to_string(slot) + "/name").c_str())->SetValue(name);
    }
    // An effect command of the page, as the page builder leaves it.
    IGCDBNode* Effect(const char* where, const char* command, std::initializer_list<std::pair<const char*, const char*>> params) {
        IGCDBNode* node = Page()->CreateNode(where);
        node->GetString("command")->SetValue(command);
        for (const auto& [key, value] : params) node->GetString((std::string("param/") + key).c_str())->SetValue(value);
        node->GetLong("sys/lifetime")->SetValue(0);
        return node;
    }
    KestSprite* StandLayer(const char* name) {
        for (const StandRecord& r : director->GetStandMng()->GetStands())
            if (r.name == name) return dynamic_cast<KestSprite*>(r.layer.get());
        return nullptr;
    }
    // A first page with the background and one stand, the window shown.
    void FirstPageWithAStand() {
        ClearTree(Page());
        Page()->GetLong("plane/bg/no")->SetValue(3);
        Stand(0, "a");
        director->RunPage();
        ASSERT_NE(StandLayer("a"), nullptr);
        ASSERT_TRUE(window->IsVisible());
        director->fades.clear();
    }
};

TEST_F(PageBranches, TransitionFirstHidesTheWindowAndEndsTheMovesBeforeTheFade) {
    FirstPageWithAStand();
    // A second stand comes and the background changes; "wa" makes the page
    // wait for its transition, and time 0 leaves the duration to the change.
    NewPage();
    Page()->GetLong("plane/bg/no")->SetValue(4);
    Stand(0, "a");
    Stand(1, "b");
    Page()->GetLong("page_setting/window/hide")->SetValue(1);
    Effect("effect/line/0", "s_fade", {{"type", "rotate"}, {"time", "0"}, {"wa", "true"}});
    struct Seen {
        int clock;
        float a_x, b_x;
        bool b_visible;
        int b_alpha;
        bool window_visible;
    };
    // The frames of the transition once the planes have changed (the new
    // stand's layer is there), the frozen old scene's first.
    std::vector<Seen> running;
    app->before_frame = [&](int) {
        KestSprite *a = StandLayer("a"), *b = StandLayer("b");
        if (!display->GetSceneFader()->IsRunning() || !b) return;
        running.push_back({clock->total_, a ? a->GetPositionVec()[0] : -1.0f, b ? b->GetPositionVec()[0] : -1.0f,
                           b && b->IsVisible(), b ? int(b->GetAlpha()) : -1, window->IsVisible()});
    };
    director->RunPage();
    app->before_frame = nullptr;
    // A stand joining moves in: no change of the stands for the transition.
    EXPECT_EQ(director->fades, std::vector<int32_t>{kPlaneChangeBg | kPlaneChangeWindow});
    EXPECT_EQ(Page()->FindDataLong("page_setting/scene_fade/nonwait")->GetValue(), 0);
    // The background changed: the transition takes its 800 ms (and the
    // scene fader's few frames before its clock runs), and the page waits
    // for it.
    ASSERT_FALSE(running.empty());
    EXPECT_GE(running.back().clock - running.front().clock, 800);
    EXPECT_LE(running.back().clock - running.front().clock, 800 + 112);
    // From its first frame the new scene beneath shows the stands where
    // their moves end, and no window.
    for (const Seen& s : running) {
        EXPECT_EQ(s.a_x, -200.0f) << "at " << s.clock;
        EXPECT_EQ(s.b_x, 200.0f) << "at " << s.clock;
        EXPECT_TRUE(s.b_visible) << "at " << s.clock;
        EXPECT_EQ(s.b_alpha, 255) << "at " << s.clock;
        EXPECT_FALSE(s.window_visible) << "at " << s.clock;
    }
    EXPECT_FALSE(director->GetStandMng()->IsMoving());
}

TEST_F(PageBranches, ALayerShakeMakesTheNextPageCrossFadeItsLayers) {
    FirstPageWithAStand();
    // A shake of the background layer issued on this page, carried on.
    NewPage();
    Page()->GetLong("plane/bg/no")->SetValue(3);
    Stand(0, "a");
    Effect("effect/continual/quake", "shake", {{"id", "quake"}, {"target", "bg"}, {"x", "4,100,0"}});
    director->RunPage();
    // The next page changes the background while the shake goes on.
    NewPage();
    Page()->GetLong("plane/bg/no")->SetValue(4);
    Stand(0, "a");
    Page()->GetLong("page_setting/window/hide")->SetValue(1);
    Effect("effect/continual/quake", "shake", {{"id", "quake"}, {"target", "bg"}, {"x", "4,100,0"}})
        ->GetLong("sys/lifetime")
        ->SetValue(1);
    auto* bg = dynamic_cast<KestScLayer*>(director->FindLayer("bg"));
    ASSERT_NE(bg, nullptr);
    int first = -1, last = -1, half_window = 0;
    bool fader_ran = false;
    app->before_frame = [&](int) {
        fader_ran = fader_ran || display->GetSceneFader()->IsRunning();
        if (bg->IsChanging()) {
            if (first < 0) first = clock->total_;
            last = clock->total_;
        }
        if (window->IsVisible() && window->GetAlpha() > 0 && window->GetAlpha() < 255) ++half_window;
    };
    director->RunPage();
    app->before_frame = nullptr;
    EXPECT_EQ(Page()->FindDataLong("page_setting/scene_fade/dynamic")->GetValue(), 1);
    // No scene transition: the background's layer cross-fades over 700 ms
    // and the window fades out over as long.
    EXPECT_TRUE(director->fades.empty());
    EXPECT_FALSE(fader_ran);
    EXPECT_GE(last - first, 700 - 32);
    EXPECT_LE(last - first, 700 + 48);
    EXPECT_GT(half_window, 700 / 16 - 4);
    EXPECT_FALSE(window->IsVisible());
    EXPECT_EQ(Shown("bg"), pictures->files["pic/bg/4.png"].get());
}

}  // namespace
