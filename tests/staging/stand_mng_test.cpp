// The stand manager: which stands come, stay and leave, the automatic moves
// between pages, explicit paths, and the motion along them frame by frame.
#include "staging/stand_mng.h"

#include <gtest/gtest.h>

#include <climits>

#include "sprite/support/solid_sprite.h"
#include "staging/mv_bspline.h"
#include "staging/sc_layer.h"
#include "staging/support/frame_fixture.h"
#include "store/cdb_node.h"

namespace {

class TestStandMng final : public KestStandMng {
public:
    bool transition = false;

protected:
    bool IsSceneTransitionRunning() override { return transition; }
};

class StandTest : public FrameFixture {
protected:
    void SetUp() override {
        FrameFixture::SetUp();
        base = ref_ptr<KestSprite>(new KestSprite());
        root_->AddChild(base.get(), 0);
        mng = ref_ptr<TestStandMng>(new TestStandMng());
        mng->Reset();
        base->AddChild(mng.get(), 0);
        page = NewCDBNode();
    }
    void TearDown() override {
        mng.reset();
        base.reset();
        page.reset();
        pictures.clear();
        FrameFixture::TearDown();
    }
    IGCDBNode* Slot(int n, const char* name, int x = 0) {
        IGCDBNode* s = page->CreateNode(("plane/stand/" + std::to_string(n)).c_str());
        s->GetString("name")->SetValue(name);
        s->GetString("cloth")->SetValue("a");
        s->GetLongArray("plane_info/pos")->SetValue(x, 0);
        return s;
    }
    // One page naming the given stands in slots 0, 1, ...: the plane
    // update's steps, then the automatic moves.
    void Page(std::vector<const char*> names) {
        page = NewCDBNode();
        mng->ClearTouched();
        for (size_t i = 0; i < names.size(); ++i) {
            ref_ptr<SolidSprite> picture(new SolidSprite(0xFF0000));
            picture->SetSize(10, 10);
            pictures.push_back(picture);
            mng->SetStand(picture.get(), int32_t(i), 0, Slot(int(i), names[i]));
            mng->MarkTouched(names[i]);
        }
        mng->CollectRemovedStands();
        mng->BuildAutoMoves();
    }
    struct Path {
        int num;
        std::vector<std::pair<int, int>> points;
        int time;
        int level;
        int fade;
    };
    Path PathOf(const char* name) {
        StandMove* m = mng->FindMove(name);
        Path p{};
        if (!m) return p;
        p.num = m->path->GetLong("move/num")->GetValue();
        for (int i = 0; i < p.num; ++i) {
            IGCDBDataLongArray* pos = m->path->GetLongArray(("move/" + std::to_string(i) + "/pos").c_str());
            p.points.push_back({pos->GetValue(0), pos->GetValue(1)});
        }
        p.time = m->path->GetLong("move/0/time")->GetValue();
        p.level = m->level;
        p.fade = m->fadeKind;
        return p;
    }
    IGScLayer* LayerOf(const char* name) {
        for (const StandRecord& r : mng->GetStands())
            if (r.name == name) return r.layer.get();
        return nullptr;
    }
    int X(const char* name) { return int(LayerOf(name)->GetPositionVec()[0]); }
    void RunMs(int ms) {
        for (int t = 0; t < ms; t += 20) Frame(20);
    }

    ref_ptr<KestSprite> base;
    ref_ptr<TestStandMng> mng;
    ref_ptr<IGCDBNode> page;
    std::vector<ref_ptr<SolidSprite>> pictures;
};

using Points = std::vector<std::pair<int, int>>;

TEST(MvBspline, EndsAtTheFirstAndLastValuesAndEasesBetweenTwo) {
    const float two[] = {0, 1};
    mv_bspline curve(two, 2);
    struct {
        float x, want;
    } cases[] = {{0, 0}, {0.25f, 0.0703125f}, {0.5f, 0.5f}, {1, 1}};
    for (auto c : cases) EXPECT_NEAR(curve.evaluate(c.x), c.want, 1e-6) << c.x;
    const float three[] = {4, -2, 9};
    mv_bspline c3(three, 3);
    EXPECT_NEAR(c3.evaluate(0), 4, 1e-5);
    EXPECT_NEAR(c3.evaluate(1), 9, 1e-5);
    mv_bspline none(nullptr, 0);
    EXPECT_EQ(none.evaluate(0.5f), 0);
}

TEST_F(StandTest, AutomaticMovesFromPageToPage) {
    // Four stands come onto the stage, then stay: evenly spread.
    Page({"a", "b", "c", "d"});
    EXPECT_EQ(PathOf("a").points, (Points{{-500, 0}, {-200, 0}}));  // in from the nearer side
    EXPECT_EQ(PathOf("d").points, (Points{{500, 0}, {199, 0}}));
    EXPECT_EQ(PathOf("a").fade, KestStandMng::kFadeIn);
    EXPECT_EQ(PathOf("a").time, 700);
    EXPECT_EQ(PathOf("a").level, 1);
    EXPECT_FALSE(LayerOf("a")->IsVisible());  // until its move shows it
    RunMs(800);
    EXPECT_FALSE(mng->IsMoving());
    const int want[] = {-200, -67, 66, 199};
    const char* names[] = {"a", "b", "c", "d"};
    for (int i = 0; i < 4; ++i) {
        EXPECT_EQ(X(names[i]), want[i]) << names[i];
        EXPECT_TRUE(LayerOf(names[i])->IsVisible());
        EXPECT_EQ(LayerOf(names[i])->GetAlpha(), 255);
    }

    // One stays and one enters: the stayer glides to -200, the newcomer
    // slides in from 500 to 200 while fading in.
    Page({"a", "e"});
    EXPECT_EQ(PathOf("a").points, (Points{{-200, 0}, {-200, 0}}));
    EXPECT_EQ(PathOf("e").points, (Points{{500, 0}, {200, 0}}));
    EXPECT_EQ(PathOf("e").fade, KestStandMng::kFadeIn);
    // The other three leave to their nearer sides.
    EXPECT_EQ(PathOf("b").points, (Points{{-67, 0}, {-500, 0}}));
    EXPECT_EQ(PathOf("d").points, (Points{{199, 0}, {500, 0}}));
    EXPECT_EQ(PathOf("d").fade, KestStandMng::kFadeOut);
    Frame(20);
    Frame(350);
    EXPECT_GT(X("e"), 200);
    EXPECT_LT(X("e"), 500);
    EXPECT_GT(LayerOf("e")->GetAlpha(), 0);
    EXPECT_LT(LayerOf("e")->GetAlpha(), 255);
    RunMs(400);
    EXPECT_EQ(X("e"), 200);
    EXPECT_EQ(mng->GetStands().size(), 2u);  // the leavers' records went with their moves
    EXPECT_TRUE(mng->GetRemovedNames().empty());

    // One of two leaves sideways; the other glides to the middle.
    Page({"e"});
    EXPECT_EQ(PathOf("a").points, (Points{{-200, 0}, {-500, 0}}));
    EXPECT_EQ(PathOf("a").fade, KestStandMng::kFadeOut);
    EXPECT_EQ(PathOf("e").points, (Points{{200, 0}, {0, 0}}));
    RunMs(800);
    EXPECT_EQ(X("e"), 0);
    ASSERT_EQ(mng->GetStands().size(), 1u);

    // The only stand replaced: both at (0, 0) over 700 ms, one fading out,
    // one in; the old record goes when its move ends.
    Page({"f"});
    EXPECT_EQ(PathOf("e").points, (Points{{0, 0}, {0, 0}}));
    EXPECT_EQ(PathOf("e").fade, KestStandMng::kFadeOut);
    EXPECT_EQ(PathOf("f").points, (Points{{0, 0}, {0, 0}}));
    EXPECT_EQ(PathOf("f").fade, KestStandMng::kFadeIn);
    Frame(20);
    Frame(350);
    EXPECT_NEAR(LayerOf("f")->GetAlpha(), 127, 2);
    EXPECT_NEAR(LayerOf("e")->GetAlpha(), 127, 2);
    RunMs(400);
    ASSERT_EQ(mng->GetStands().size(), 1u);
    EXPECT_EQ(mng->GetStands().front().name, "f");
}

TEST_F(StandTest, SceneAndHistoryModesPlaceAtOnce) {
    // Stands onto an empty stage: the scene transition shows them.
    ref_ptr<IGCDBNode> empty = NewCDBNode();
    page = NewCDBNode();
    Slot(0, "a");
    mng->CheckStandPresence(page.get(), empty.get());
    EXPECT_EQ(mng->GetMode(), KestStandMng::kModeScene);
    mng->ClearMode();
    mng->CheckStandPresence(page.get(), page.get());
    EXPECT_EQ(mng->GetMode(), KestStandMng::kModeStMove);
    mng->CheckStandPresence(nullptr, page.get());
    EXPECT_EQ(mng->GetMode(), KestStandMng::kModeScene);

    Page({"a", "b"});
    EXPECT_EQ(PathOf("b").points, (Points{{200, 0}}));
    EXPECT_EQ(X("b"), 200);  // put there at once
    EXPECT_TRUE(LayerOf("b")->IsVisible());
    Frame(20);  // starts the single-point moves
    Frame(20);  // and ends them
    EXPECT_FALSE(mng->IsMoving());

    EXPECT_EQ(mng->SetMode("history"), 0);
    EXPECT_NE(mng->SetMode("fast"), 0);
    EXPECT_EQ(mng->GetMode(), KestStandMng::kModeHistory);
    Page({"a"});
    EXPECT_EQ(PathOf("b").points, (Points{{500, 0}}));
    EXPECT_EQ(PathOf("b").time, 300);
    EXPECT_EQ(LayerOf("b")->GetAlpha(), 0);

    // A path of several points in this mode ends at its last point at once
    // (not at a point past it).
    mng->AddMove("a", "0,0|100,50|300,80", "500", 2, 0);
    Frame(20);
    EXPECT_EQ(X("a"), 300);
    EXPECT_EQ(int(LayerOf("a")->GetPositionVec()[1]), 80);
    EXPECT_EQ(mng->FindMove("a"), nullptr);
}

TEST_F(StandTest, ExplicitPathsAndFinishingByLevel) {
    Page({"a", "b"});
    RunMs(800);
    struct {
        const char* points;
        int num;
        Points defined;
    } cases[] = {
        {"100,0|", 2, {{100, 0}, {0, 0}}},  // an empty token counts; its point reads (0, 0)
        {"", 1, {{0, 0}}},
        {"5,6,7|x|-3,4", 3, {{5, 6}, {0, 0}, {-3, 4}}},
        {"99999999999,-99999999999", 1, {{INT_MAX, INT_MIN}}},  // held to 32 bits
    };
    for (auto c : cases) {
        mng->AddMove("a", c.points, "250", 2, 0);
        EXPECT_EQ(PathOf("a").num, c.num) << c.points;
        EXPECT_EQ(PathOf("a").points, c.defined) << c.points;
    }
    // An explicit move is kept by the automatic ones.
    mng->AddMove("a", "10,0|20,0|30,0", "100", 2, 0);
    mng->ClearTouched();
    mng->MarkTouched("a");
    mng->MarkTouched("b");
    mng->BuildAutoMoves();
    EXPECT_EQ(PathOf("a").num, 3);
    EXPECT_EQ(PathOf("b").level, 1);

    // Level 1 completes the automatic moves only.
    mng->FinishMoves(1);
    Frame(20);
    EXPECT_EQ(mng->FindMove("b"), nullptr);
    ASSERT_NE(mng->FindMove("a"), nullptr);
    mng->FinishMoves(2);
    EXPECT_EQ(X("a"), 30);
    Frame(20);
    EXPECT_FALSE(mng->IsMoving());

    // A move for a name without a stand waits until replaced or cleared.
    mng->AddMove("nobody", "1,1", "10", 2, 0);
    RunMs(100);
    EXPECT_TRUE(mng->IsMoving());
    mng->ClearMoves();
    EXPECT_FALSE(mng->IsMoving());
}

TEST_F(StandTest, MovesWaitForTheTransitionAndFollowOneCurve) {
    Page({"a"});
    RunMs(800);
    mng->transition = true;
    mng->AddMove("a", "0,0|100,0|200,0", "400", 2, 0);
    RunMs(1000);
    EXPECT_EQ(X("a"), 0);
    EXPECT_EQ(mng->FindMove("a")->clock.GetState(), -1);
    mng->transition = false;
    Frame(20);  // starts the clock
    Frame(400);  // the first segment's end: half the curve
    EXPECT_EQ(X("a"), 100);
    Frame(100);
    EXPECT_GT(X("a"), 100);
    EXPECT_LT(X("a"), 200);
    Frame(400);
    EXPECT_EQ(X("a"), 200);
    EXPECT_FALSE(mng->IsMoving());

    // Segments long enough that seg x w passes 2^31 ms.
    mng->AddMove("a", "0,0|1000,0|2000,0", "2000000000", 2, 0);
    Frame(20);
    Frame(1000);
    EXPECT_GE(X("a"), 0);
    EXPECT_LT(X("a"), 10);
}

TEST_F(StandTest, ChangeTestAndRecords) {
    Page({"a", "b"});
    EXPECT_EQ(mng->GetPlaneIndex("b"), 1);
    EXPECT_EQ(mng->GetPlaneIndex("zz"), -1);
    EXPECT_EQ(mng->FindLayerByPlane(1), LayerOf("b"));
    EXPECT_EQ(mng->FindLayerByPlane(5), nullptr);
    EXPECT_EQ(LayerOf("a")->GetParent(), base.get());

    struct {
        const char* what;
        void (*edit)(IGCDBNode*);
        bool changed;
    } cases[] = {
        {"same", [](IGCDBNode*) {}, false},
        {"cloth", [](IGCDBNode* s) { s->GetString("cloth")->SetValue("b"); }, true},
        {"face", [](IGCDBNode* s) { s->GetLong("face")->SetValue(2); }, true},
        {"alpha", [](IGCDBNode* s) { s->GetLong("plane_info/alpha")->SetValue(10); }, true},
        {"zoom", [](IGCDBNode* s) { s->GetLongArray("plane_info/zoom")->SetValue(4000, 0); }, true},
    };
    for (auto c : cases) {
        page = NewCDBNode();
        IGCDBNode* s = Slot(0, "a");
        c.edit(s);
        mng->ClearChanged();
        mng->NoteStand(s);
        mng->NoteStand(nullptr);
        EXPECT_EQ(mng->IsChanged(), c.changed) << c.what;
    }
    // A name without a record changes the scene only in the fast mode; so
    // does a record the page does not name.
    page = NewCDBNode();
    mng->ClearChanged();
    mng->NoteStand(Slot(0, "new"));
    EXPECT_FALSE(mng->IsChanged());
    mng->SetMode("history");
    EXPECT_TRUE(mng->IsChanged());
    mng->SetMode("scene");
    mng->ClearChanged();
    EXPECT_TRUE(mng->IsChanged());

    mng->HideStands(true);
    EXPECT_FALSE(LayerOf("a")->IsVisible());
    mng->HideStands(false);
    EXPECT_TRUE(LayerOf("b")->IsVisible());
}

}  // namespace
