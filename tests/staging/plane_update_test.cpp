// The planes from the page: change flags, the rebuilt background, event
// picture, stands and overlap, the picture rule and the letterbox.
#include <gtest/gtest.h>

#include "sprite/sprite_box.h"
#include "staging/sepia_sprite.h"
#include "staging/plane_update.h"
#include "staging/support/page_stage.h"

using namespace director_stage;

namespace {

class Planes : public PageStage {
protected:
    void SetUp() override {
        PageStage::SetUp();
        AddPicture("bg", 3, 0xFF204060);
        AddPicture("bg", 4, 0xFF604020);
        AddPicture("cg", 5, 0xFF808080);
    }
    static ref_ptr<IGCDBNode> PlanePage(int bg, int cg = 0) {
        ref_ptr<IGCDBNode> p = NewCDBNode();
        p->GetLong("plane/bg/no")->SetValue(bg);
        p->GetLong("plane/cg/no")->SetValue(cg);
        return p;
    }
    static void Stand(IGCDBNode* page, int slot, const char* name) {
        page->GetString(("plane/stand/" + std::to_string(slot) + "/name").c_str())->SetValue(name);
    }
};

TEST_F(Planes, FirstPageFlags) {
    struct Case {
        const char* what;
        int bg, cg;
        bool stand;
        const char* overlap;
        int32_t want;
    } cases[] = {
        {"bg 3", 3, 0, false, nullptr, 1 | 2},
        {"with a stand", 3, 0, true, nullptr, 1 | 2 | 4},
        {"overlap #sep", 3, 0, true, "#sep", 1 | 2 | 4 | 0x10},
        {"event picture", 3, 5, true, nullptr, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ref_ptr<IGCDBNode> page = PlanePage(c.bg, c.cg);
        if (c.stand) Stand(page.get(), 0, "a");
        if (c.overlap) page->GetString("plane/overlap/name")->SetValue(c.overlap);
        EXPECT_EQ(director->UpdatePlanes(page.get(), nullptr, 0), c.want);
        director->SetPlayer(player.get());  // stands start afresh
    }
}

TEST_F(Planes, AnEventPictureCoversTheBackgroundAndSendsTheStandsAway) {
    ref_ptr<IGCDBNode> first = PlanePage(3);
    Stand(first.get(), 0, "a");
    Stand(first.get(), 1, "b");
    director->UpdatePlanes(first.get(), nullptr, 0);
    EXPECT_EQ(director->GetStandMng()->GetStands().size(), 2u);
    ref_ptr<IGCDBNode> second = PlanePage(3, 5);
    Stand(second.get(), 0, "a");
    Stand(second.get(), 1, "b");
    // Background and stand tests are skipped under an event picture.
    EXPECT_EQ(director->ComputeSceneChange(second.get(), first.get()), 1);
    EXPECT_EQ(director->UpdatePlanes(second.get(), first.get(), 0), 1);
    EXPECT_EQ(Shown("bg"), nullptr);
    EXPECT_EQ(Shown("cg"), pictures->files["pic/cg/5.png"].get());
    EXPECT_EQ(director->GetStandMng()->GetRemovedNames(), (std::vector<std::string>{"a", "b"}));

    // Back to background 3: rebuilt, since the page before had an event
    // picture.
    ref_ptr<IGCDBNode> third = PlanePage(3);
    EXPECT_EQ(director->ComputeSceneChange(third.get(), second.get()) & 3, 3);
    // The stands of the first page are gone from this one's slots.
    EXPECT_EQ(director->UpdatePlanes(third.get(), second.get(), 0), 1 | 2 | 4);
    EXPECT_EQ(Shown("bg"), pictures->files["pic/bg/3.png"].get());
    EXPECT_EQ(ShownSprite("cg"), nullptr);
}

TEST_F(Planes, SameBackgroundNewOpacityIsANewSprite) {
    ref_ptr<IGCDBNode> first = PlanePage(3);
    director->UpdatePlanes(first.get(), nullptr, 0);
    KestSprite* before = ShownSprite("bg");
    ref_ptr<IGCDBNode> second = PlanePage(3);
    EXPECT_EQ(director->UpdatePlanes(second.get(), first.get(), 0), 0) << "nothing changed";
    EXPECT_EQ(ShownSprite("bg"), before);
    ref_ptr<IGCDBNode> third = PlanePage(3);
    third->GetLong("plane/bg/plane_info/alpha")->SetValue(128);
    EXPECT_EQ(director->UpdatePlanes(third.get(), second.get(), 0), 2);
    ASSERT_NE(ShownSprite("bg"), before);
    EXPECT_EQ(ShownSprite("bg")->GetAlpha(), 128);
}

TEST_F(Planes, StandSlots) {
    ref_ptr<IGCDBNode> first = PlanePage(3);
    Stand(first.get(), 0, "a");
    Stand(first.get(), 2, "b");
    director->UpdatePlanes(first.get(), nullptr, 0);
    // b moves from slot 2 to slot 4; a stays.
    ref_ptr<IGCDBNode> second = PlanePage(3);
    Stand(second.get(), 0, "a");
    Stand(second.get(), 4, "b");
    EXPECT_EQ(director->UpdatePlanes(second.get(), first.get(), 0), 4);
    EXPECT_TRUE(director->GetStandMng()->GetRemovedNames().empty());
    EXPECT_EQ(director->GetStandMng()->GetPlaneIndex("b"), 4);
    // a only on the previous page: a leaves.
    ref_ptr<IGCDBNode> third = PlanePage(3);
    Stand(third.get(), 4, "b");
    EXPECT_EQ(director->UpdatePlanes(third.get(), second.get(), 0), 4);
    EXPECT_EQ(director->GetStandMng()->GetRemovedNames(), std::vector<std::string>{"a"});
}

TEST_F(Planes, OverlapPlanes) {
    pictures->files["pic/sys/sep.pgx"] = NewBg(16, 16, false, false);
    pictures->files["pic/ov.png"] = NewBg(101, 50, true, false);
    struct Case {
        const char* name;
        int x, y, alpha;  // for a picture cell; x < 0: no picture sprite
    } cases[] = {
        {"ov.png", 350, 275, 255},
        {"ov.png, 10, -20, 128", 360, 255, 128},
        {"ov.png,7", 357, 275, 255},
    };
    ref_ptr<IGCDBNode> page = PlanePage(3);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        page->GetString("plane/overlap/name")->SetValue(c.name);
        director->UpdatePlanes(page.get(), nullptr, 0);
        KestSprite* s = ShownSprite("ov");
        ASSERT_NE(s, nullptr);
        EXPECT_EQ(int(s->GetPositionVec()[0]), c.x);
        EXPECT_EQ(int(s->GetPositionVec()[1]), c.y);
        EXPECT_EQ(s->GetAlpha(), c.alpha);
    }
    // A position far off the screen stays off it on that side.
    page->GetString("plane/overlap/name")->SetValue("ov.png,2147483647,-2147483648");
    director->UpdatePlanes(page.get(), nullptr, 0);
    ASSERT_NE(ShownSprite("ov"), nullptr);
    EXPECT_GT(ShownSprite("ov")->GetPositionVec()[0], 2e9f);
    EXPECT_LT(ShownSprite("ov")->GetPositionVec()[1], -2e9f);
    // Rebuilt on every call.
    KestSprite* last = ShownSprite("ov");
    director->UpdatePlanes(page.get(), page.get(), 0);
    EXPECT_NE(ShownSprite("ov"), last);

    page->GetString("plane/overlap/name")->SetValue("#sep");
    director->UpdatePlanes(page.get(), nullptr, 0);
    ASSERT_NE(dynamic_cast<KestScSepiaSprite*>(ShownSprite("ov")), nullptr);
    EXPECT_EQ(ShownSprite("ov")->GetSizePtr()[0], 800);
    page->GetString("plane/overlap/name")->SetValue("");
    director->UpdatePlanes(page.get(), nullptr, 0);
    EXPECT_EQ(ShownSprite("ov"), nullptr);
}

TEST_F(Planes, OverlapPictureFields) {
    struct Case {
        const char* text;
        const char* file;
        int x, y, alpha;
    } cases[] = {
        {"", "", 0, 0, 255},
        {"a.png", "a.png", 0, 0, 255},
        {"a.png,  5,6", "a.png", 5, 6, 255},
        {"a.png,1,2,3,4", "a.png", 1, 2, 3},  // the last field runs on: atoi("3,4")
        {"a.png,x,,300", "a.png", 0, 0, 300 & 0xFF},
        {"a.png,0,0,0.5", "a.png", 0, 0, 0},  // an opacity as a fraction hides the picture
        {"a.png,0,0,-1", "a.png", 0, 0, 255},
        {",1", "", 1, 0, 255},
    };
    for (const Case& c : cases) {
        const OverlapPicture s = ParseOverlapPicture(c.text);
        EXPECT_EQ(s.file, c.file) << c.text;
        EXPECT_EQ(s.x, c.x) << c.text;
        EXPECT_EQ(s.y, c.y) << c.text;
        EXPECT_EQ(s.alpha, c.alpha) << c.text;
    }
}

TEST_F(Planes, PictureRuleAndDefaultZoom) {
    // A missing, empty or non-positive default zoom counts as 1: the
    // picture is shown as it is.
    for (const char* defzoom : {static_cast<const char*>(nullptr), "", "0", "-2", "abc"}) {
        SCOPED_TRACE(defzoom ? defzoom : "(missing)");
        if (defzoom)
            player->GetTableCDB()->GetString("bg/3/defzoom")->SetValue(defzoom);
        ref_ptr<IGCDBNode> page = PlanePage(3);
        director->UpdatePlanes(page.get(), nullptr, 0);
        EXPECT_EQ(Shown("bg"), pictures->files["pic/bg/3.png"].get());
    }
    // Zoom 2 about the centre moved by (100, 0): the picture is redrawn at
    // the sprite's own size.
    player->GetTableCDB()->GetString("bg/4/defzoom")->SetValue("2");
    ref_ptr<IGCDBNode> page = PlanePage(4);
    page->GetLongArray("plane/bg/plane_info/pos")->SetValue(100, 0);
    director->UpdatePlanes(page.get(), nullptr, 0);
    IGBg* zoomed = Shown("bg");
    ASSERT_NE(zoomed, nullptr);
    EXPECT_NE(zoomed, pictures->files["pic/bg/4.png"].get());
    int w = 0, h = 0;
    zoomed->GetSize(&w, &h);
    EXPECT_EQ(w, 800);
    EXPECT_EQ(h, 600);
    EXPECT_EQ(zoomed->GetRows()[300][400] & 0xFFFFFF, 0x604020u);

    // Zooms are scenario data: far too large or negative ones are kept in
    // bounds.
    EXPECT_EQ(ZoomedLength(800, 1.0, 0x7FFFFFFF), 16384);
    EXPECT_EQ(ZoomedLength(800, 1.0, -4096), 0);
    EXPECT_EQ(ZoomedLength(800, 0.5, 4096), 400);
    page->GetLongArray("plane/bg/plane_info/zoom")->SetValue(0x7FFFFFFF, 0);
    director->UpdatePlanes(page.get(), nullptr, 0);
    EXPECT_NE(Shown("bg"), nullptr);

    // So are positions: one far off the screen draws the zoomed picture
    // nowhere on it, rather than wrapping round.
    for (const int32_t far : {INT32_MAX, INT32_MIN}) {
        SCOPED_TRACE(far);
        page->GetLongArray("plane/bg/plane_info/zoom")->SetValue(8192, 0);
        page->GetLongArray("plane/bg/plane_info/zoom")->SetValue(8192, 1);
        page->GetLongArray("plane/bg/plane_info/pos")->SetValue(far, 0);
        page->GetLongArray("plane/bg/plane_info/pos")->SetValue(far, 1);
        director->UpdatePlanes(page.get(), nullptr, 0);
        IGBg* off = Shown("bg");
        ASSERT_NE(off, nullptr);
        EXPECT_NE(off->GetRows()[300][400] & 0xFFFFFF, 0x604020u);
    }
}

// The bars' last positions while the transition ran.
class Letterbox : public Planes {
protected:
    void Track() {
        app->before_frame = [this](int) {
            std::vector<KestSpriteBox*> bars;
            KestJobEnumHandle* h = root_->BeginEnum();
            while (KestJob* j = root_->EnumNext(h))
                if (auto* b = dynamic_cast<KestSpriteBox*>(j); b && j->GetPriority() == 10001) bars.push_back(b);
            root_->EndEnum(h);
            if (bars.size() != 2) return;
            top = int(bars[0]->GetPositionVec()[1]);
            bottom = int(bars[1]->GetPositionVec()[1]);
            ++seen;
        };
    }
    int top = 1, bottom = 1, seen = 0;
};

TEST_F(Letterbox, ZoomOnBlursTheBackgroundKeepsStandZeroAndSlidesTheBarsIn) {
    Page()->GetLong("plane/bg/no")->SetValue(3);
    Stand(Page(), 0, "a");
    Stand(Page(), 1, "b");
    director->RunPage();
    NewPage();
    Page()->GetLong("plane/bg/no")->SetValue(3);
    Stand(Page(), 0, "a");
    Stand(Page(), 1, "b");
    Page()->GetLong("plane/zoom/mode")->SetValue(1);
    Page()->GetLong("plane/zoom/time")->SetValue(200);
    director->fade_ms = 400;
    Track();
    director->RunPage();
    app->before_frame = nullptr;
    EXPECT_GT(seen, 5);
    EXPECT_EQ(top, 0);
    EXPECT_EQ(bottom, 525);
    EXPECT_EQ(Shown("bg"), pictures->cache["boke_bg:3:1"].get());
    // b has left: its exit move finished with the page.
    ASSERT_EQ(director->GetStandMng()->GetStands().size(), 1u);
    EXPECT_EQ(director->GetStandMng()->GetStands().front().name, "a");
    EXPECT_STREQ(Page()->FindDataString("plane/overlap/name")->GetValue(), "#obi");
    EXPECT_EQ(window->GetParent(), director->GetBaseSprite());

    // And off again.
    NewPage();
    Page()->GetLong("plane/bg/no")->SetValue(3);
    Stand(Page(), 0, "a");
    // The leaving page's own time (0 would be 1800 ms, longer than the
    // transition that the bars move with).
    Page()->GetLong("plane/zoom/time")->SetValue(200);
    seen = 0;
    Track();
    director->RunPage();
    app->before_frame = nullptr;
    EXPECT_GT(seen, 5);
    EXPECT_EQ(top, -75);
    EXPECT_EQ(bottom, 600);
    EXPECT_EQ(Shown("bg"), pictures->files["pic/bg/3.png"].get());
    EXPECT_EQ(Shown("ov"), nullptr);
}

}  // namespace
