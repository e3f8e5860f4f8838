// The screen and layer shake: the view rectangle or the layers moved each
// frame by the hand clock, the decay, the edged wave, the rest positions,
// requests, refreshes and the end.
#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

#include "core/instance_mng.h"
#include "staging/effect_shake_layer.h"
#include "staging/support/same_rect.h"
#include "staging/support/shake_stage.h"

namespace {

using namespace director_stage;

class ShakeLayerTest : public ShakeStage {
protected:
    void TearDown() override {
        shake.reset();
        ShakeStage::TearDown();
    }
    // Set up from params under the base sprite; the next frame starts its
    // clock at the hand clock's time then.
    Effect_ShakeLayer* Start(const Params& params) {
        shake = ref_ptr<Effect_ShakeLayer>(new Effect_ShakeLayer());
        shake->Init("shake", director.get());
        node = ShakeNode(params);
        shake->SetCommand(node.get(), player->GetPageCDB());
        director->GetBaseSprite()->AddChild(shake.get(), 0);
        root_->RunFrame();
        start = clock->total_;
        return shake.get();
    }
    // One frame at t ms of the shake's clock.
    void At(int t) {
        clock->total_ = start + t;
        root_->RunFrame();
    }
    // The frame after a detach request: the parent lets the shake go.
    void Settle() { root_->RunFrame(); }
    RECT View() { return view->views.empty() ? RECT{-999, -999, -999, -999} : view->views.back(); }
    // Stand slot `slot` with a layer at (x, y).
    IGScLayer* Stand(int slot, int x, int y) {
        ref_ptr<IGCDBNode> page = NewCDBNode();
        page->GetString("s/name")->SetValue(("c" + std::to_string(slot)).c_str());
        ref_ptr<KestSprite> picture(new KestSprite());
        director->GetStandMng()->SetStand(picture.get(), slot, 0, page->FindNode("s"));
        IGScLayer* layer = director->FindLayer(("st" + std::to_string(slot)).c_str());
        EXPECT_NE(layer, nullptr);
        if (layer) layer->SetPosition(x, y, 0);
        return layer;
    }

    ref_ptr<Effect_ShakeLayer> shake;
    ref_ptr<IGCDBNode> node;
    int start = 0;
};

using staging_test::Same;

TEST_F(ShakeLayerTest, AScreenShakeWithoutIdSwingsTheViewForOneSecondThenPutsItBack) {
    Start({{"target", "sc"}, {"x", "8,100,0"}});
    EXPECT_EQ(shake->GetTotalTime(), 1000);
    EXPECT_TRUE(view->views.empty()) << "the first frame only starts the clock";
    // 8 sin(2 pi t / 100) in floats (the crest comes out as 8), truncated.
    for (auto [t, left] : std::vector<std::pair<int, int>>{{0, 0}, {10, 4}, {25, 8}, {50, 0}, {75, -8}, {90, -4}, {525, 8}}) {
        At(t);
        EXPECT_TRUE(Same(View(), RECT{left, 0, left + 800, 600})) << t << ": " << View().left;
    }
    // Every frame of the second stays within the amplitude.
    for (int t = 530; t <= 1000; t += 16) {
        At(t);
        EXPECT_LE(std::abs(View().left), 8) << t;
        EXPECT_EQ(View().top, 0);
    }
    At(1000);
    EXPECT_TRUE(shake->HasParent());
    At(1001);
    Settle();
    EXPECT_FALSE(shake->HasParent());
    EXPECT_TRUE(Same(View(), RECT{0, 0, 800, 600}));
}

TEST_F(ShakeLayerTest, TheTotalTimeAndWhenTheShakeEnds) {
    struct Case {
        Params params;
        int total;
    };
    const std::vector<Case> cases = {
        {{{"target", "sc"}, {"time", "2000,2000,1"}}, 2000},
        {{{"target", "sc"}, {"time", "5000,1000"}}, 1000},  // cut to the decay time
        {{{"target", "sc"}, {"time", "300"}}, 300},
        {{{"target", "sc"}, {"time", "abc"}}, 1000},   // unreadable: 0, then the no-id second
        {{{"target", "sc"}, {"time", "0,250"}}, 1000},  // min(0, 250), and no id
        {{{"target", "sc"}, {"time", "0,250"}, {"id", "q"}}, 0},  // endless
        {{{"target", "sc"}, {"time", "-5"}, {"id", "q"}}, -5},
    };
    for (const Case& c : cases) {
        Start(c.params);
        EXPECT_EQ(shake->GetTotalTime(), c.total) << c.params.at("time");
        if (c.total > 0) {
            At(c.total);
            EXPECT_TRUE(shake->HasParent()) << c.total;
            At(c.total + 1);
        } else {
            At(5000);
        }
        Settle();
        EXPECT_EQ(shake->HasParent(), c.total == 0) << c.params.at("time");
        shake->Detach();
        root_->RunFrame();
    }
}

TEST_F(ShakeLayerTest, TheAmplitudeDecaysAlongItsCurve) {
    // Phase a quarter period: every 400 ms the wave is at its crest, so the
    // view shows the envelope: curve 1 is (1 - t/2000)^2.
    Start({{"target", "sc"}, {"x", "100,400,100"}, {"time", "2000,2000,1"}});
    for (auto [t, left] : std::vector<std::pair<int, int>>{{0, 100}, {400, 64}, {800, 36}, {1200, 16}, {1600, 4}}) {
        At(t);
        EXPECT_NEAR(View().left, left, 1) << t;
    }
    At(2000);
    EXPECT_EQ(View().left, 0);
    At(2001);
    Settle();
    EXPECT_FALSE(shake->HasParent());
}

TEST_F(ShakeLayerTest, TheEdgedWaveRunsInFourNearlyStraightQuarters) {
    Start({{"target", "sc"}, {"x", "100,400,0"}, {"edge", "2"}, {"id", "e"}});
    // A sine would be at 70 at 50 ms; the edged wave is nearly linear.
    const std::vector<std::pair<int, int>> want = {{0, 0},    {25, 25},  {50, 50},   {100, 100}, {150, 50},
                                                   {200, 0},  {250, -50}, {300, -100}, {350, -50}, {400, 0}};
    for (auto [t, left] : want) {
        At(t);
        EXPECT_EQ(View().left, left) << t;
    }
}

TEST_F(ShakeLayerTest, AnEdgePastTheRangeIsHeldAtItsEndNotWrapped) {
    struct Case {
        const char* edge;
        int left;  // at 50 ms: 70 on the sine, 50 on the edged wave
    };
    const std::vector<Case> cases = {{"0", 70}, {"2", 50}, {"4294967296", 50}, {"-4294967296", 50}};
    for (const Case& c : cases) {
        Start({{"target", "sc"}, {"x", "100,400,0"}, {"edge", c.edge}, {"id", "e"}});
        At(50);
        EXPECT_EQ(View().left, c.left) << c.edge;
        shake->Detach();
        Settle();
    }
}

TEST_F(ShakeLayerTest, EdgedAxesWithPeriodsBelowFourStayStill) {
    struct Case {
        int period, phase, t;
        float want;
    };
    // Periods 1-3 have quarters of no length; negative ones are below 4 too.
    const std::vector<Case> cases = {
        {2, 0, 37, 0}, {3, 1, 5, 0}, {1, 0, 0, 0}, {-1, 0, 9, 0}, {-400, 0, 150, 0}, {0, 0, 50, 0},
        // Phases put the wave before its start: still until u > -q.
        {400, -250, 0, 0}, {400, -100, 0, 0},
        // Working ones beside them.
        {4, 0, 1, 100}, {400, -50, 0, -50.157f},
    };
    for (const Case& c : cases)
        EXPECT_NEAR(Effect_ShakeLayer::Displacement(100, c.period, c.phase, 2, c.t, 1.0f), c.want, 0.01f)
            << c.period << "," << c.phase << "," << c.t;

    // Through the effect: the view stays put frame after frame.
    Start({{"target", "sc"}, {"x", "50,2,0"}, {"y", "50,-3,0"}, {"edge", "3"}});
    for (int t = 0; t < 200; t += 7) {
        At(t);
        EXPECT_TRUE(Same(View(), RECT{0, 0, 800, 600})) << t;
    }
}

TEST_F(ShakeLayerTest, StandsShakeAroundTheirSavedXAtHeightZeroAndGoBack) {
    IGScLayer* st0 = Stand(0, 100, 50);
    IGScLayer* st3 = Stand(3, 300, 70);
    Start({{"target", "st"}, {"x", "10,400,0"}, {"time", "300"}});
    ASSERT_EQ(shake->GetSavedPositions().size(), 2u);
    EXPECT_EQ(shake->GetSavedPositions().at("st3")[0], 300.0f);
    EXPECT_EQ(shake->GetSavedPositions().at("st3")[1], 0.0f);

    At(50);  // +7.07
    EXPECT_EQ(st0->GetPositionVec()[0], 107.0f);
    EXPECT_EQ(st0->GetPositionVec()[1], 0.0f);
    EXPECT_EQ(st3->GetPositionVec()[0], 307.0f);
    ASSERT_NE(st3->GetMatrix(), nullptr);
    EXPECT_EQ(st3->GetMatrix()[0], 1.0f);
    EXPECT_EQ(st3->GetMatrix()[12], 0.0f);
    // A stand that comes on later shakes around 0, 0.
    IGScLayer* st5 = Stand(5, 500, 80);
    At(250);  // -7.07
    EXPECT_EQ(st0->GetPositionVec()[0], 92.0f);
    EXPECT_EQ(st5->GetPositionVec()[0], -7.0f);

    At(301);
    Settle();
    EXPECT_FALSE(shake->HasParent());
    EXPECT_EQ(st0->GetPositionVec()[0], 100.0f);
    EXPECT_EQ(st0->GetPositionVec()[1], 0.0f);
    EXPECT_EQ(st3->GetPositionVec()[0], 300.0f);
    EXPECT_EQ(st5->GetPositionVec()[0], 0.0f);
    EXPECT_TRUE(shake->GetSavedPositions().empty());
    EXPECT_TRUE(view->views.empty()) << "a layer shake leaves the view alone";
}

TEST_F(ShakeLayerTest, ARunningRequestHoldsTheTargetsAtRestAndTheClockGoesOn) {
    IGScLayer* bg = director->FindLayer("bg");
    bg->SetPosition(20, 30, 0);
    Start({{"target", "sc"}, {"x", "8,100,0"}});
    player->running = true;
    At(25);
    EXPECT_TRUE(Same(View(), RECT{0, 0, 800, 600}));
    player->running = false;
    At(75);
    EXPECT_EQ(View().left, -8);
    At(1001);
    Settle();
    EXPECT_FALSE(shake->HasParent()) << "the request did not hold the clock";

    Start({{"target", "bg"}, {"x", "8,100,0"}, {"y", "8,100,25"}});
    player->running = true;
    At(25);
    EXPECT_EQ(bg->GetPositionVec()[0], 20.0f);
    EXPECT_EQ(bg->GetPositionVec()[1], 0.0f);
    player->running = false;
    At(25);
    EXPECT_EQ(bg->GetPositionVec()[0], 28.0f);
    EXPECT_EQ(bg->GetPositionVec()[1], 0.0f);  // 8 sin(pi) in floats: a hair above 0
}

TEST_F(ShakeLayerTest, AContinualLayerShakeMarksLaterPagesDynamicAndRestartsNothing) {
    IGCDBNode* page = player->GetPageCDB();
    IGScLayer* bg = director->FindLayer("bg");
    bg->SetPosition(40, 0, 0);
    auto issue = [&](const char* id, const char* target) {
        IGCDBNode* n = page->CreateNode((std::string("effect/continual/") + id).c_str());
        n->GetString("command")->SetValue("shake");
        n->GetString("param/id")->SetValue(id);
        n->GetString("param/target")->SetValue(target);
        n->GetString("param/x")->SetValue("4,100,0");
        n->GetLong("sys/lifetime")->SetValue(0);
    };
    auto next_page = [&] {
        page->RemoveNode("page_setting");
        for (const char* id : {"quake", "screen"}) {
            if (IGCDBNode* n = page->FindNode((std::string("effect/continual/") + id).c_str()))
                n->GetLong("sys/lifetime")->SetValue(n->GetLong("sys/lifetime")->GetValue() + 1);
        }
        EXPECT_EQ(director->RunPageEffects(page), S_OK);
    };
    auto dynamic = [&] { return page->FindDataLong("page_setting/scene_fade/dynamic") != nullptr; };

    issue("quake", "bg");
    issue("screen", "sc");
    EXPECT_EQ(director->RunPageEffects(page), S_OK);
    auto* quake = dynamic_cast<Effect_ShakeLayer*>(director->FindContinualEffect("quake"));
    ASSERT_NE(quake, nullptr);
    EXPECT_EQ(quake->GetTotalTime(), 0) << "an id keeps it endless";
    EXPECT_FALSE(dynamic()) << "not on the page that issued it";
    Frames(10);

    next_page();
    EXPECT_TRUE(dynamic());
    EXPECT_EQ(page->FindDataLong("page_setting/scene_fade/dynamic")->GetValue(), 1);
    EXPECT_EQ(quake->GetClockState(), 1) << "a refresh restarts nothing";
    EXPECT_EQ(director->FindContinualEffect("quake"), quake);

    // Only the screen shake left: no page of it is dynamic.
    page->RemoveNode("effect/continual/quake");
    next_page();
    EXPECT_FALSE(dynamic());
    Frames(1);
    EXPECT_EQ(bg->GetPositionVec()[0], 40.0f) << "ended: back at rest";
    next_page();
    EXPECT_FALSE(dynamic());

    // The node gone: the view comes back.
    page->RemoveNode("effect/continual/screen");
    next_page();
    Frames(1);
    EXPECT_TRUE(Same(View(), RECT{0, 0, 800, 600}));
    EXPECT_TRUE(director->GetContinualEffects().empty());
}

TEST_F(ShakeLayerTest, ListsReadAsSscanfWould) {
    struct Case {
        const char* x;
        int left;  // the view at t = 25: the crest when the period is 100
    };
    const std::vector<Case> cases = {
        {"8,100", 8}, {" 8, 100", 8}, {"8 ,100", 0}, {"+8,+100,-0", 8}, {"8,100,50", -8},
        {"8;100", 0}, {"", 0}, {"x", 0}, {",100", 0},
    };
    for (const Case& c : cases) {
        Start({{"target", "sc"}, {"x", c.x}});
        At(25);
        EXPECT_EQ(View().left, c.left) << c.x;
        shake->Detach();
        Settle();
    }
}

TEST_F(ShakeLayerTest, NumbersAtTheEndsOfTheRangeKeepTheViewDefined) {
    for (const char* x : {"2147483647,100", "-2147483648,100", "99999999999,100", "2147483647,1,2147483647"}) {
        for (const char* edge : {"0", "1", "2147483647", "-2147483648"}) {
            clock->total_ = 0;
            Start({{"target", "sc"}, {"x", x}, {"y", x}, {"edge", edge}, {"time", "2147483647,2147483647,4"}});
            for (int t : {0, 25, 2000000000}) {
                At(t);
                if (!view->views.empty()) {
                    EXPECT_LE(View().left, View().right) << x << " " << edge;
                    EXPECT_LE(View().top, View().bottom) << x << " " << edge;
                }
            }
            shake->Detach();
            Settle();
        }
    }
}

TEST_F(ShakeLayerTest, ADirectorGoneBeforeTheRootLetsItsSpriteGoIsNotReachedAgain) {
    // The base sprite leaves the root only at the root's next flush, after
    // the director has been released; the shakes end then without it.
    IGCDBNode* page = player->GetPageCDB();
    IGCDBNode* n = page->CreateNode("effect/continual/quake");
    n->GetString("command")->SetValue("shake");
    n->GetString("param/target")->SetValue("st");
    n->GetString("param/x")->SetValue("4,100,0");
    n->GetLong("sys/lifetime")->SetValue(0);
    Stand(2, 100, 0);
    EXPECT_EQ(director->RunPageEffects(page), S_OK);
    Start({{"target", "sc"}, {"x", "30,100,0"}});
    At(25);
    EXPECT_EQ(View().left, 30);

    director->ClearPlayer();
    director->Close();
    director.reset();
    EXPECT_EQ(shake->GetDirector(), nullptr);
    root_->RunFrame();
    EXPECT_FALSE(shake->HasParent());
    EXPECT_TRUE(Same(View(), RECT{0, 0, 800, 600}));
}

}  // namespace
