// The scenario's sound effects through the page's effect lines and
// continual nodes: looping and one-shot sounds faded in and out on the hand
// clock, their handles in the nodes, and the fader that lowers a sound
// while a speaker talks.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <string>
#include <utility>
#include <vector>

#include "core/sjis.h"
#include "staging/effect_se.h"
#include "staging/se_auto_fader.h"
#include "staging/support/director_stage.h"
#include "staging/support/hand_se_mng.h"
#include "store/cdb_node.h"

namespace {

using namespace director_stage;
using Log = std::vector<std::string>;
using Params = std::vector<std::pair<std::string, std::string>>;

// The curves as written down, apart from the code.
int RiseFrom7000(int volume, int t, int ms) {
    const double k = 1 - std::cos(3.141592 / 2 * t / ms);
    return static_cast<int>(volume * k - 7000 * (1 - k));
}
int FallTo7000(int current, int t, int ms) {
    const double k = 1 - std::cos(3.141592 / 2 * t / ms);
    return static_cast<int>(current * (1 - k) - 7000 * k);
}
int Ease(int from, int to, int t) {
    const double k = (1 + std::cos(3.141592 - 3.141592 * t / 1000)) / 2;
    return static_cast<int>(from * (1 - k) + to * k);
}

class SoundEffects : public DirectorStage {
protected:
    void SetUp() override {
        DirectorStage::SetUp();
        se = ref_ptr<HandSeMng>(new HandSeMng(clock.get()));
        GetInterfaceManager()->SetInterface(KEY_SeMng, se.get());
        director = ref_ptr<StageDirector>(new StageDirector());
        director->Open();
        director->SetPlayer(player.get());
    }
    void TearDown() override {
        director->ClearPlayer();
        director->Close();
        Frames(1);
        director.reset();
        GetInterfaceManager()->SetInterface(KEY_SeMng, nullptr);
        se.reset();
        DirectorStage::TearDown();
    }
    IGCDBNode* Page() { return player->GetPageCDB(); }
    // A new page: the continual nodes grow a page older and the lines go,
    // as the player prepares the next page.
    void NextPage(const char* speakers = nullptr) {
        Page()->RemoveNode("effect/line");
        Page()->RemoveData("text/true_name");
        if (speakers) Page()->GetString("text/true_name")->SetValue(speakers);
        IGCDBNode* all = Page()->CreateNode("effect/continual");
        KestCDBIter* it = all->BeginChildren();
        while (IGCDBNode* node = all->NextChild(it)) {
            IGCDBDataLong* life = node->GetLong("sys/lifetime");
            life->SetValue(life->GetValue() + 1);
        }
        all->EndChildren(it);
        lines = 0;
    }
    void Line(const std::string& name, const Params& params) {
        IGCDBNode* line = Page()->CreateNode(("effect/line/" + std::to_string(lines++)).c_str());
        line->GetString("command")->SetValue(name.c_str());
        IGCDBNode* param = line->CreateNode("param");
        for (const auto& [key, value] : params) param->GetString(key.c_str())->SetValue(value.c_str());
        line->GetLong("sys/lifetime")->SetValue(0);
    }
    void RunEffects() { ASSERT_EQ(director->RunPageEffects(Page()), S_OK); }
    int CtrlId(const char* id) {
        IGCDBNode* node = Page()->FindNode((std::string("effect/continual/") + id).c_str());
        IGCDBDataLong* v = node ? node->FindDataLong("usr/ctrl_id") : nullptr;
        return v ? v->GetValue() : -99;
    }
    Effect_Se* Sound(const char* id) { return dynamic_cast<Effect_Se*>(director->FindContinualEffect(id)); }
    // Frames until the handle is stopped (at most limit ms); the time that took.
    int UntilStopped(int handle, int limit = 10000) {
        const int start = clock->total_;
        while (!se->sounds[handle].stopped && clock->total_ - start < limit) Frames(1);
        return clock->total_ - start;
    }
    // Each volume a handle was given from the start of its latest change,
    // against the curve, with the time from that start.
    void ExpectCurve(int handle, size_t from, int start_at, const std::function<int(int)>& curve) {
        const std::vector<int>& v = se->volumes[handle];
        const std::vector<int>& at = se->volume_times[handle];
        ASSERT_LT(from, v.size());
        for (size_t i = from; i < v.size(); ++i) EXPECT_EQ(v[i], curve(at[i] - start_at)) << "t=" << at[i] - start_at;
    }

    ref_ptr<HandSeMng> se;
    ref_ptr<StageDirector> director;
    int lines = 0;
};

TEST_F(SoundEffects, ALoopFadesInFromTheFloorAndPublishesItsHandle) {
    Line("se_loop", {{"id", "rain"}, {"file", "rain.wav"}, {"vol", "-1000"}, {"fadein", "2000"}});
    RunEffects();
    ASSERT_NE(Sound("rain"), nullptr);
    Frames(2);
    EXPECT_EQ(se->log, Log{"play:se/rain.wav,loop=1"});
    EXPECT_EQ(CtrlId("rain"), 1);
    const int start = se->volume_times[1][0];
    EXPECT_EQ(se->volumes[1][0], -7000);
    Frames(140);
    EXPECT_EQ(Sound("rain")->GetState(), Effect_Se::kPlaying);
    const std::vector<int>& v = se->volumes[1];
    EXPECT_EQ(v.back(), -1000);
    EXPECT_TRUE(std::is_sorted(v.begin(), v.end())) << "rises all the way";
    // The frame that reaches the time sets the level; every frame before
    // it follows the curve, slowly at first.
    ASSERT_GT(v.size(), 2u);
    ExpectCurve(1, 1, start, [](int t) { return t >= 2000 ? -1000 : RiseFrom7000(-1000, t, 2000); });
    EXPECT_LT(v[1] - v[0], v[v.size() - 2] - v[v.size() - 3]);
    EXPECT_GE(se->volume_times[1].back() - start, 2000);
    EXPECT_LE(se->volume_times[1].back() - start, 2016);

    // Refreshed while it plays: nothing changes.
    NextPage();
    const size_t calls = v.size();
    RunEffects();
    Frames(5);
    EXPECT_EQ(se->log, Log{"play:se/rain.wav,loop=1"});
    EXPECT_EQ(se->volumes[1].size(), calls);
    EXPECT_EQ(CtrlId("rain"), 1);

    // Stopped behind its back: the next page starts it again, faded in.
    se->sounds[1].stopped = true;
    NextPage();
    RunEffects();
    Frames(3);
    EXPECT_EQ(se->log, (Log{"play:se/rain.wav,loop=1", "play:se/rain.wav,loop=2"}));
    EXPECT_EQ(se->volumes[2].front(), -7000);
    EXPECT_EQ(CtrlId("rain"), 2);
}

// An id issued again: the old sound fades out while the new one starts,
// and the old effect leaves the new handle in the node.
TEST_F(SoundEffects, AReissuedIdFadesTheOldWhileTheNewStarts) {
    Line("se_loop", {{"id", "rain"}, {"file", "a.wav"}});
    RunEffects();
    Frames(3);
    ASSERT_EQ(CtrlId("rain"), 1);
    KestScEffect* old = director->FindContinualEffect("rain");
    ref_ptr<KestScEffect> held(old);

    NextPage();
    Line("se_loop", {{"id", "rain"}, {"file", "b.wav"}, {"fadein", "300"}});
    RunEffects();
    EXPECT_NE(director->FindContinualEffect("rain"), old);
    EXPECT_TRUE(old->HasParent()) << "it stays until its fade-out is over";
    const int took = UntilStopped(1);
    EXPECT_GE(took, 700);
    EXPECT_LE(took, 700 + 64);
    EXPECT_EQ(se->log, (Log{"play:se/a.wav,loop=1", "play:se/b.wav,loop=2", "stop:1"}));
    Frames(2);
    EXPECT_FALSE(old->HasParent());
    EXPECT_EQ(CtrlId("rain"), 2);
    EXPECT_FALSE(se->sounds[2].stopped);
    // Fell from 0 along the curve while the new one rose.
    EXPECT_EQ(se->volumes[1].back(), -7000);
    EXPECT_EQ(se->volumes[2].back(), 0);
}

TEST_F(SoundEffects, FadeOutTimes) {
    struct Case {
        const char* name;
        Params loop;
        Params stop;  // "se_stop" parameters; none: the page drops every node
        int fade_ms;
    } cases[] = {
        {"default of the table", {{"file", "a"}}, {{"id", "s"}}, 1500},
        {"from se_stop", {{"file", "a"}, {"fadeout", "200"}}, {{"id", "s"}, {"fadeout", "3000"}}, 3000},
        {"not a number", {{"file", "a"}}, {{"id", "s"}, {"fadeout", "abc"}}, 0},
        {"the loop's own", {{"file", "a"}, {"fadeout", "400"}}, {}, 400},
        {"the loop's default", {{"file", "a"}}, {}, 700},
        {"none", {{"file", "a"}, {"fadeout", "0"}}, {}, 0},
    };
    int handle = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Params loop = c.loop;
        loop.push_back({"id", "s"});
        NextPage();
        Line("se_loop", loop);
        RunEffects();
        Frames(3);
        ++handle;
        ASSERT_EQ(CtrlId("s"), handle);
        NextPage();
        if (c.stop.empty()) {
            Page()->RemoveNode("effect/continual");
        } else {
            Line("se_stop", c.stop);
        }
        ref_ptr<KestScEffect> effect(director->FindContinualEffect("s"));
        RunEffects();
        EXPECT_EQ(director->FindContinualEffect("s"), nullptr) << "ended in the same call";
        EXPECT_EQ(dynamic_cast<Effect_Se*>(effect.get())->GetFadeOutTime(), c.fade_ms);
        const int took = UntilStopped(handle);
        EXPECT_GE(took, c.fade_ms);
        EXPECT_LE(took, c.fade_ms + 64);
        EXPECT_EQ(se->volumes[handle].back(), -7000);
        Frames(1);
        EXPECT_FALSE(effect->HasParent());
        // Up to 0 at once, then down to the floor.
        const std::vector<int>& v = se->volumes[handle];
        EXPECT_EQ(v[1], 0);
        EXPECT_TRUE(std::is_sorted(v.rbegin(), v.rend() - 1));
    }
}

TEST_F(SoundEffects, TheFadeOutFollowsItsCurve) {
    Line("se_loop", {{"id", "s"}, {"file", "a"}, {"vol", "-500"}, {"fadeout", "1000"}});
    RunEffects();
    Frames(3);
    NextPage();
    Page()->RemoveNode("effect/continual");
    RunEffects();
    Frames(2);  // the end asked, then the fade-out's clock starts
    const int start = clock->total_;
    const size_t before = se->volumes[1].size();
    UntilStopped(1);
    ExpectCurve(1, before, start, [](int t) { return t >= 1000 ? -7000 : FallTo7000(-500, t, 1000); });
    EXPECT_GT(se->volumes[1][before], -520) << "starts from the level reached";
}

// A one-shot sound with an id plays once and waits in its playing state
// for its node to go; its fade-out then runs on a silent handle.
TEST_F(SoundEffects, AOneShotSoundWithAnIdPlaysOnce) {
    se->length_ms = 300;
    Line("se", {{"id", "one"}, {"file", "a.wav"}});
    RunEffects();
    Frames(40);
    EXPECT_FALSE(se->IsPlaying(1));
    EXPECT_EQ(Sound("one")->GetState(), Effect_Se::kPlaying);
    NextPage();
    RunEffects();
    Frames(5);
    EXPECT_EQ(se->log, Log{"play:se/a.wav=1"});
    NextPage();
    Page()->RemoveNode("effect/continual/one");
    RunEffects();
    EXPECT_LE(UntilStopped(1), 700 + 64);
    EXPECT_EQ(se->log, (Log{"play:se/a.wav=1", "stop:1"}));
}

// A continuing node met by a new director (a loaded save): a loop starts
// again, a one-shot sound does not and publishes no handle.
TEST_F(SoundEffects, RestoredNodesByKind) {
    for (const char* id : {"loop", "once"}) {
        IGCDBNode* node = Page()->CreateNode((std::string("effect/continual/") + id).c_str());
        node->GetString("command")->SetValue(std::string(id) == "loop" ? "se_loop" : "se");
        node->GetString("param/file")->SetValue(id);
        node->GetLong("sys/lifetime")->SetValue(4);
        node->GetLong("usr/ctrl_id")->SetValue(7);
    }
    RunEffects();
    Frames(3);
    EXPECT_EQ(se->log, Log{"play:se/loop,loop=1"});
    EXPECT_EQ(CtrlId("loop"), 1);
    EXPECT_EQ(CtrlId("once"), -1);
    EXPECT_EQ(Sound("once")->GetState(), Effect_Se::kWaiting);
    // Ended while waiting: it goes at once.
    ref_ptr<KestScEffect> once(director->FindContinualEffect("once"));
    Page()->RemoveNode("effect/continual/once");
    RunEffects();
    Frames(1);
    EXPECT_FALSE(once->HasParent());
}

// A sound that cannot start leaves no handle, whatever the manager left
// in it: another sound is not stopped on its behalf, and its node says it
// has none.
TEST_F(SoundEffects, ASoundThatCannotStartHasNoHandle) {
    se->fail_file = "se/missing";
    Line("se_loop", {{"id", "other"}, {"file", "other"}});
    RunEffects();
    Frames(2);
    NextPage();
    Line("se_loop", {{"id", "m"}, {"file", "missing"}, {"fadein", "100"}});
    RunEffects();
    Frames(20);
    EXPECT_EQ(Sound("m")->GetHandle(), -1);
    EXPECT_EQ(CtrlId("m"), -1);
    ref_ptr<KestScEffect> effect(director->FindContinualEffect("m"));
    NextPage();
    Page()->RemoveNode("effect/continual/m");
    RunEffects();
    Frames(60);
    EXPECT_EQ(se->log[1], "fail:se/missing");
    EXPECT_EQ(CtrlId("other"), 1);
    for (const std::string& call : se->log) EXPECT_EQ(call.rfind("stop:", 0), std::string::npos) << call;
    EXPECT_EQ(se->log.back(), "vol:-1,-7000");
    EXPECT_FALSE(effect->HasParent());
}

// Ended before its first frame: the sound starts, falls from the floor at
// once and stops; the attach does not undo the end.
TEST_F(SoundEffects, AnEndBeforeTheFirstFrameStillEnds) {
    Line("se_loop", {{"id", "s"}, {"file", "a"}, {"fadein", "2000"}, {"fadeout", "300"}});
    RunEffects();
    ref_ptr<KestScEffect> effect(director->FindContinualEffect("s"));
    NextPage();
    Page()->RemoveNode("effect/continual");
    RunEffects();
    EXPECT_LE(UntilStopped(1, 2000), 300 + 80);
    for (int level : se->volumes[1]) EXPECT_EQ(level, -7000);
    Frames(1);
    EXPECT_FALSE(effect->HasParent());
}

TEST_F(SoundEffects, TheFaderLowersASoundWhileItsSpeakerTalks) {
    const std::string at = SJIS("＠");
    Line("se_loop", {{"file", "wind"}});
    Line("se_auto_mute", {{"target_id", "env_se"}, {"true_name", "A"}});
    Page()->GetString("text/true_name")->SetValue(("A" + at + "B").c_str());
    RunEffects();
    auto* fader = dynamic_cast<SEAutoFader*>(director->FindContinualEffect("se_auto_mute"));
    ASSERT_NE(fader, nullptr);
    EXPECT_EQ(fader->GetPending(), SEAutoFader::kLower);
    // The first frame starts the sound and the change; the sound's own
    // level is set on the second, the fader's alone from the third.
    Frames(3);
    EXPECT_EQ(fader->GetState(), SEAutoFader::kLowered);
    const size_t lowering = se->volumes[1].size() - 1;
    const int start = se->sounds[1].start;
    Frames(70);
    EXPECT_EQ(se->volumes[1].back(), -7000);
    ExpectCurve(1, lowering, start, [](int t) { return t >= 1000 ? -7000 : Ease(0, -7000, t); });
    EXPECT_EQ(Page()->FindDataLong("effect/continual/se_auto_mute/usr/start_vol")->GetValue(), 0);

    // Still speaking: stays down, set every frame.
    NextPage(("C" + at + "A").c_str());
    RunEffects();
    const size_t held = se->volumes[1].size();
    Frames(10);
    EXPECT_EQ(se->volumes[1].size(), held + 10);
    EXPECT_EQ(se->volumes[1].back(), -7000);

    // A page without the speaker, or without any: back up over 1000 ms.
    NextPage(nullptr);
    RunEffects();
    EXPECT_EQ(fader->GetPending(), SEAutoFader::kRaise);
    Frames(2);
    const size_t raising = se->volumes[1].size() - 1;
    const int up = se->volume_times[1][raising - 1];
    EXPECT_EQ(se->volumes[1][raising - 1], -7000);
    Frames(70);
    ExpectCurve(1, raising, up, [](int t) { return t >= 1000 ? 0 : Ease(-7000, 0, t); });
    EXPECT_EQ(fader->GetState(), SEAutoFader::kNormal);

    // A name is matched whole: "AB" is not "A".
    NextPage("AB");
    RunEffects();
    EXPECT_EQ(fader->GetPending(), SEAutoFader::kNone);

    // Lowered again, then the fader's node goes: the sound is back at 0.
    NextPage("A");
    RunEffects();
    Frames(30);
    ASSERT_LT(se->volumes[1].back(), -1000);
    NextPage("A");
    Page()->RemoveNode("effect/continual/se_auto_mute");
    RunEffects();
    Frames(1);
    EXPECT_EQ(se->volumes[1].back(), 0);
    EXPECT_EQ(director->FindContinualEffect("se_auto_mute"), nullptr);
}

TEST_F(SoundEffects, AFaderWaitsForItsTargetToPlay) {
    Line("se_auto_mute", {{"target_id", "later"}, {"true_name", "A"}});
    Page()->GetString("text/true_name")->SetValue("A");
    RunEffects();
    Frames(20);
    EXPECT_TRUE(se->volumes.empty());
    auto* fader = dynamic_cast<SEAutoFader*>(director->FindContinualEffect("se_auto_mute"));
    EXPECT_EQ(fader->GetPending(), SEAutoFader::kLower);

    NextPage("A");
    Line("se_loop", {{"id", "later"}, {"file", "x"}});
    RunEffects();
    Frames(80);
    EXPECT_EQ(fader->GetState(), SEAutoFader::kLowered);
    EXPECT_EQ(se->volumes[1].back(), -7000);
}

}  // namespace
