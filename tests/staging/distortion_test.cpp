// The distortion: its plug-in's grid and quads over a recording picture,
// and Effect_Yugami's fades, refreshes and end on the hand clock.
#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "core/instance_mng.h"
#include "staging/effect_distortion.h"
#include "staging/effect_shake_layer.h"
#include "staging/effect_yugami.h"
#include "staging/support/director_stage.h"
#include "store/cdb_node.h"
#include "support/recording_bg.h"

namespace {

using namespace director_stage;
using Plugin = KestEffectDistortion::DistortionPlugin;
using YugamiParams = std::map<std::string, std::string>;

// A seeded sequence of 0..32767, like the C library's.
std::function<int()> Seeded(uint32_t seed) {
    // The state lives inside the returned callable, so two sources made from one seed run
    // independently and give the same numbers. The lambda is mutable because a call advances that
    // state, and the unsigned arithmetic wraps at 2^32 without undefined behaviour.
    return [state = seed]() mutable {
        state = state * 1103515245u + 12345u;
        // The low 16 bits of such a generator repeat soonest, so they are dropped; the mask then
        // leaves 15 bits, at most 0x7FFF = 32767.
        return int((state >> 16) & 0x7FFF);
    };
}

ref_ptr<KestBg> FilledPicture(int w, int h, uint32_t argb = 0xFF336699u) {
    ref_ptr<KestBg> bg(new KestBg());
    // EXPECT is used because ASSERT returns without a value and does not compile in a function
    // that returns one.
    EXPECT_EQ(bg->Create(w, h, false, false), S_OK);
    bg->Fill(argb, nullptr);
    return bg;
}

class DistortionTest : public DirectorStage {
protected:
    void TearDown() override {
        // Both references go before the base takes the stage down, so the fixture keeps neither
        // object alive past that.
        yugami.reset();
        sprite.reset();
        DirectorStage::TearDown();
    }
    // A distortion sprite with its plug-in attached, out of any tree.
    Plugin* MakeSprite(int lx, int ly, float rad = 1.0f, float spd = 1.0f) {
        sprite = ref_ptr<KestEffectDistortion>(new KestEffectDistortion(lx, ly, rad, spd));
        Plugin* p = sprite->GetDistortionPlugin();
        // The seed is set before Attach, so numbers drawn from the attachment on are the same in
        // each run.
        p->SetRandomSource(Seeded(7));
        p->Attach(sprite.get());
        return p;
    }
    // The plug-in's step at t ms after it was attached.
    void UpdateAt(Plugin* p, IGBg* source, int t) {
        // The time is absolute, not a step: the clock jumps straight to t and one Update is made
        // there, with none for the time between.
        clock->total_ = t;
        EXPECT_TRUE(p->Update(source));
    }
    ref_ptr<IGCDBNode> Node(const YugamiParams& params) {
        ref_ptr<IGCDBNode> node = NewCDBNode();
        node->GetString("command")->SetValue("yugami");
        const YugamiParams defaults = {{"lx", "100"},        {"ly", "100"},         {"rad_rate", "100"},
                                       {"spd_rate", "100"},  {"fadein_time", "0"}, {"fadeout_time", "0"}};
        // The defaults go in first and the test's own values over them, so {"lx", "50"} alone
        // gives lx 50 and leaves ly at 100.
        for (const auto& [k, v] : defaults) node->GetString(("param/" + k).c_str())->SetValue(v.c_str());
        for (const auto& [k, v] : params) node->GetString(("param/" + k).c_str())->SetValue(v.c_str());
        return node;
    }
    // A yugami effect under the root, set up from params at hand-clock 0.
    Effect_Yugami* StartYugami(const YugamiParams& params) {
        // The clock is put back before the effect exists, so a fade started by the command below
        // counts from 0 and frame times can be read as elapsed time.
        clock->total_ = 0;
        yugami = ref_ptr<Effect_Yugami>(new Effect_Yugami());
        yugami->SetRandomSource(Seeded(3));
        yugami->Init("yugami", nullptr);
        // The command comes before the effect joins the tree, so its state can be checked before a
        // frame has run.
        yugami->SetCommand(Node(params).get(), nullptr);
        root_->AddChild(yugami.get(), 0);
        return yugami.get();
    }
    void FrameAt(int t) {
        // One frame is run at exactly t. Tests that wait for a change to show in the following
        // frame therefore have to call this again with a later time.
        clock->total_ = t;
        root_->RunFrame();
    }
    // Distortion sprites hanging under the root now.
    int DistortionsUnderRoot() {
        int n = 0;
        // The enumeration is opened and closed as a pair around the loop. A job of another class
        // fails the cast and adds 0.
        KestJobEnumHandle* h = root_->BeginEnum();
        while (KestJob* j = root_->EnumNext(h)) n += dynamic_cast<KestEffectDistortion*>(j) != nullptr;
        root_->EndEnum(h);
        return n;
    }

    // The fixture shares ownership of both objects, so the raw pointers that the helpers return
    // stay valid while these are set.
    ref_ptr<KestEffectDistortion> sprite;
    ref_ptr<Effect_Yugami> yugami;
};

// The expected sizes follow from the cell of 100: 800 / 100 + 1 = 9 columns and 600 / 100 + 1 = 7
// rows make 63 points, and the 8 by 6 cells between them make 48 quads.
TEST_F(DistortionTest, An800By600PictureGetsNineBySevenPointsAnd48QuadsWithAFixedBorder) {
    Plugin* p = MakeSprite(100, 100);
    ref_ptr<KestBg> scene = FilledPicture(800, 600);
    RecordingBg target;
    ASSERT_EQ(target.Create(800, 600, false, false), S_OK);
    const RECT clip{0, 0, 800, 600};
    // A grid that stood still would meet all the bounds below, so at least one inner point has to
    // leave its rest at one of the times.
    bool inner_moved = false;
    for (int t : {0, 333, 1250, 4000, 20000}) {
        UpdateAt(p, scene.get(), t);
        ASSERT_EQ(p->GetColumns(), 9);
        ASSERT_EQ(p->GetRows(), 7);
        const auto& pts = p->GetPoints();
        ASSERT_EQ(pts.size(), 63u);
        for (int r = 0; r < 7; ++r) {
            for (int c = 0; c < 9; ++c) {
                // Points are stored row by row: row 2, column 3 is at 2 * 9 + 3 = 21.
                const auto& q = pts[size_t(r * 9 + c)];
                EXPECT_EQ(q.restX, c * 100);
                EXPECT_EQ(q.restY, r * 100);
                const bool edge_col = c == 0 || c == 8, edge_row = r == 0 || r == 6;
                // The left and right borders hold x and the top and bottom ones hold y, so a
                // border point may still slide along its edge and the four corners are held both
                // ways.
                if (edge_col) {
                    EXPECT_EQ(q.x, q.restX) << r << "," << c << " at " << t;
                }
                if (edge_row) {
                    EXPECT_EQ(q.y, q.restY) << r << "," << c << " at " << t;
                }
                // Half a cell is the limit. Neighbours resting at 100 and 200 can at most meet at
                // 150, so cells do not fold over each other.
                EXPECT_LE(std::abs(q.x - q.restX), 50);
                EXPECT_LE(std::abs(q.y - q.restY), 50);
                if (!edge_col && !edge_row && (q.x != q.restX || q.y != q.restY)) inner_moved = true;
            }
        }
        // Without this the quads of the earlier times would still be counted, 96 at the second
        // one.
        target.ClearRecord();
        p->Draw(&target, &clip, scene.get());
        ASSERT_EQ(target.quads.size(), 48u);
        EXPECT_TRUE(target.blt_opacities.empty()) << "alpha 255 adds no unwarped copy";
        // Cell (r, c) is the (r * 8 + c)-th quad, corners (r,c) (r,c+1) (r+1,c) (r+1,c+1).
        for (int r = 0; r < 6; ++r) {
            for (int c = 0; c < 8; ++c) {
                const auto& quad = target.quads[size_t(r * 8 + c)];
                // For cell (1, 2), which is quad 10, these are points 11, 12, 20 and 21.
                const int corner[4] = {r * 9 + c, r * 9 + c + 1, (r + 1) * 9 + c, (r + 1) * 9 + c + 1};
                for (int i = 0; i < 4; ++i) {
                    const auto& pt = pts[size_t(corner[i])];
                    // The moved points say where the picture is read and the resting ones where it
                    // is drawn. The target is thus covered by the same regular grid at each time,
                    // and no gaps open however far the points move.
                    EXPECT_EQ(quad.source[size_t(i)].x, pt.x);
                    EXPECT_EQ(quad.source[size_t(i)].y, pt.y);
                    EXPECT_EQ(quad.destination[size_t(i)].x, pt.restX);
                    EXPECT_EQ(quad.destination[size_t(i)].y, pt.restY);
                }
                EXPECT_EQ(quad.opacity, 255);
            }
        }
    }
    EXPECT_TRUE(inner_moved);
    // Below full alpha the unwarped picture goes over at what is left.
    sprite->SetAlpha(100);
    target.ClearRecord();
    p->Draw(&target, &clip, scene.get());
    EXPECT_EQ(target.quads.size(), 48u);
    // The rest of the opacity is 255 - 100 = 155. No Update was made since the last step, so the
    // quads come from the same grid.
    EXPECT_EQ(target.blt_opacities, std::vector<int32_t>{155});
}

TEST_F(DistortionTest, ALastColumnShortOfACellRestsOnTheEdge) {
    Plugin* p = MakeSprite(100, 100);
    ref_ptr<KestBg> scene = FilledPicture(810, 600);
    UpdateAt(p, scene.get(), 0);
    // The 810 pixels need eight whole cells and one of 10, so there are 9 cells and 10 columns.
    // The last column would lie at 900 but is held to the picture's edge at 810.
    ASSERT_EQ(p->GetColumns(), 10);
    EXPECT_EQ(p->GetPoints()[8].restX, 800);
    EXPECT_EQ(p->GetPoints()[9].restX, 810);
    // Being the last column is what fixes a point, so the one at 800, the last whole multiple of
    // the cell, stays free.
    EXPECT_TRUE(p->GetPoints()[9].fixedX);
    EXPECT_FALSE(p->GetPoints()[8].fixedX);
}

TEST_F(DistortionTest, WithoutARadiusRateEachPointOnlyPulsesDownward) {
    Plugin* p = MakeSprite(100, 100, 0.0f, 1.0f);
    ref_ptr<KestBg> scene = FilledPicture(800, 600);
    bool pulsed = false;
    for (int t : {0, 700, 2100, 9000, 31000}) {
        UpdateAt(p, scene.get(), t);
        for (const auto& q : p->GetPoints()) {
            EXPECT_EQ(q.phase, 0.0f);
            EXPECT_EQ(q.angularSpeed, 0.0f);
            EXPECT_EQ(q.x, q.restX);
            // Top and bottom rows keep their y whatever their radius is, so the formula below does
            // not hold for them.
            if (q.fixedY) continue;
            // The sum is made in float and then truncated, as the plug-in's result must be: a
            // radius of 12.7 at rest 100 gives 112.
            EXPECT_EQ(q.y, int(q.radius + float(q.restY)));
            EXPECT_GE(q.y - q.restY, 0);
            EXPECT_LE(q.y - q.restY, 50);
            pulsed = pulsed || q.y != q.restY;
        }
    }
    EXPECT_TRUE(pulsed);
}

TEST_F(DistortionTest, CellSizesBelowEightBecomeEight) {
    // Text without a number counts as 0 and is raised to 8 like the other small values. 4294967304
    // is 2^32 + 8, so wrapping to 32 bits would give 8 instead of the largest int and show up
    // here.
    const std::vector<std::pair<const char*, int>> cases = {{"0", 8},  {"abc", 8}, {"-5", 8}, {"-2147483648", 8},
                                                            {"7", 8},  {"8", 8},   {"9", 9},  {"2147483647", 2147483647},
                                                            // Past the range: held at the end, not wrapped.
                                                            {"4294967304", 2147483647}, {"-4294967304", 8}};
    ref_ptr<KestBg> scene = FilledPicture(64, 48);
    RecordingBg target;
    ASSERT_EQ(target.Create(64, 48, false, false), S_OK);
    const RECT clip{0, 0, 64, 48};
    for (auto [text, cell] : cases) {
        StartYugami({{"lx", text}, {"ly", text}});
        Plugin* p = yugami->GetSprite()->GetDistortionPlugin();
        EXPECT_EQ(p->GetCellWidth(), cell) << text;
        EXPECT_EQ(p->GetCellHeight(), cell) << text;
        EXPECT_TRUE(p->Update(scene.get()));
        // This is the cell count rounded up, plus one. Cell 9 gives (64 + 8) / 9 + 1 = 9 columns.
        // The 64-bit sum is needed for the largest cell, where 64 + 2147483646 passes the int
        // range; that case gives 2 columns, 2 rows and one quad.
        const int cols = int((64 + int64_t(cell) - 1) / cell + 1), rows = int((48 + int64_t(cell) - 1) / cell + 1);
        EXPECT_EQ(p->GetColumns(), cols) << text;
        EXPECT_EQ(p->GetRows(), rows) << text;
        target.ClearRecord();
        p->Draw(&target, &clip, scene.get());
        EXPECT_EQ(int(target.quads.size()), (cols - 1) * (rows - 1)) << text;
        // The effect leaves the tree and a frame runs before the next case replaces the fixture's
        // reference, so one effect at a time is under the root.
        yugami->Detach();
        root_->RunFrame();
    }
}

TEST_F(DistortionTest, TheWarpFadesInLinearlyAndBlendsWithTheUnwarpedScene) {
    StartYugami({{"fadein_time", "1000"}});
    KestEffectDistortion* s = yugami->GetSprite();
    ASSERT_NE(s, nullptr);
    EXPECT_EQ(yugami->GetState(), Effect_Yugami::kFadingIn);
    EXPECT_EQ(s->GetAlpha(), 0);
    // The sprite's place in the tree is checked after a frame has run, still at time 0, so the
    // fade has not advanced.
    root_->RunFrame();
    EXPECT_EQ(s->GetParent(), root_.get());
    EXPECT_EQ(s->GetPriority(), 10001);

    ref_ptr<KestBg> scene = FilledPicture(800, 600);
    RecordingBg target;
    ASSERT_EQ(target.Create(800, 600, false, false), S_OK);
    const RECT clip{0, 0, 800, 600};
    Plugin* p = s->GetDistortionPlugin();
    // Alpha is 255 * t / 1000 with the fraction dropped: 250 ms gives 63.75, so 63, and 750 ms
    // gives 191.25, so 191.
    for (auto [t, alpha] : std::vector<std::pair<int, int>>{{0, 0}, {250, 63}, {500, 127}, {750, 191}, {1000, 255}}) {
        FrameAt(t);
        EXPECT_EQ(s->GetAlpha(), alpha) << t;
        // Even at 1000, with alpha at 255, the state is still fading in; it changes on a frame
        // later than the fade time, which is why 1001 follows below.
        EXPECT_EQ(yugami->GetState(), Effect_Yugami::kFadingIn) << t;
        p->Update(scene.get());
        target.ClearRecord();
        p->Draw(&target, &clip, scene.get());
        EXPECT_EQ(target.quads.size(), 48u);
        // At 63 the unwarped picture goes over at 192. At 255 the list has to be empty, not hold a
        // copy of opacity 0.
        const std::vector<int32_t> unwarped = alpha == 255 ? std::vector<int32_t>{} : std::vector<int32_t>{255 - alpha};
        EXPECT_EQ(target.blt_opacities, unwarped) << t;
    }
    FrameAt(1001);
    EXPECT_EQ(yugami->GetState(), Effect_Yugami::kShown);
    FrameAt(5000);
    EXPECT_EQ(s->GetAlpha(), 255);
}

TEST_F(DistortionTest, ARefreshTakesTheNumbersButKeepsTheGrid) {
    StartYugami({{"lx", "100"}, {"ly", "100"}});
    Plugin* p = yugami->GetSprite()->GetDistortionPlugin();
    ref_ptr<KestBg> scene = FilledPicture(800, 600);
    // This first Update lays out the grid from the starting cell size, so the refresh below meets
    // a grid already in use.
    p->Update(scene.get());
    FrameAt(100);
    KestEffectDistortion* first = yugami->GetSprite();

    ref_ptr<IGCDBNode> again = Node({{"lx", "50"}, {"ly", "20"}, {"fadeout_time", "300"}});
    // The refresh carries a lifetime of 1, a value that the starting node does not set.
    again->GetLong("sys/lifetime")->SetValue(1);
    yugami->SetCommand(again.get(), nullptr);
    EXPECT_EQ(yugami->GetCellWidth(), 50);
    EXPECT_EQ(yugami->GetFadeOutTime(), 300);
    EXPECT_EQ(yugami->GetSprite(), first);
    p->Update(scene.get());
    // The effect reports the new 50 while the plug-in keeps 100. Had the grid followed the number,
    // 800 / 50 + 1 = 17 columns would come out instead of 9.
    EXPECT_EQ(p->GetCellWidth(), 100);
    EXPECT_EQ(p->GetColumns(), 9);
    EXPECT_EQ(p->GetRows(), 7);
}

TEST_F(DistortionTest, AFadeOutOfZeroShowsTheSceneUnwarpedAndTheSpriteLeaves) {
    StartYugami({});
    FrameAt(0);
    // With fade times of 0 the change still waits for a frame past 0, so the frame at 16 is the
    // one that reaches the shown state.
    FrameAt(16);
    EXPECT_EQ(yugami->GetState(), Effect_Yugami::kShown);
    KestEffectDistortion* s = yugami->GetSprite();
    ref_ptr<KestBg> scene = FilledPicture(800, 600);
    Plugin* p = s->GetDistortionPlugin();
    p->Update(scene.get());
    ASSERT_EQ(DistortionsUnderRoot(), 1);

    // A null command is the end. The clock stands at 16, so the next frame at 16 has elapsed time
    // 0 and the one at 32 is the first past it.
    yugami->SetCommand(nullptr, nullptr);
    EXPECT_EQ(yugami->GetState(), Effect_Yugami::kFadingOut);
    FrameAt(16);
    EXPECT_EQ(yugami->GetState(), Effect_Yugami::kFadingOut) << "ends on the first frame past 0";
    FrameAt(32);
    EXPECT_EQ(yugami->GetState(), Effect_Yugami::kFadedOut);
    EXPECT_EQ(s->GetAlpha(), 0);
    RecordingBg target;
    ASSERT_EQ(target.Create(800, 600, false, false), S_OK);
    const RECT clip{0, 0, 800, 600};
    // The sprite is still there for this frame at alpha 0, so the scene stays covered by the
    // unwarped copy until the sprite goes.
    p->Draw(&target, &clip, scene.get());
    EXPECT_EQ(target.blt_opacities, std::vector<int32_t>{255}) << "the unwarped scene over all of it";

    // The sprite leaves a frame after the fade ends and the effect a frame after that. The
    // pointers s and p are not used from here on.
    FrameAt(48);
    EXPECT_EQ(yugami->GetSprite(), nullptr);
    FrameAt(64);
    EXPECT_FALSE(yugami->HasParent());
    EXPECT_EQ(DistortionsUnderRoot(), 0);
    // A second end after the fade-out detaches; between, it changes nothing.
    yugami->SetCommand(nullptr, nullptr);
    EXPECT_EQ(yugami->GetState(), Effect_Yugami::kFadedOut);
}

TEST_F(DistortionTest, AnEndBeforeTheStartFadesOutWithoutASprite) {
    // The effect gets neither Init nor a starting command here, so the end has to work with no
    // sprite to fade.
    yugami = ref_ptr<Effect_Yugami>(new Effect_Yugami());
    EXPECT_TRUE(yugami->IsKeep());
    root_->AddChild(yugami.get(), 0);
    yugami->SetCommand(nullptr, nullptr);
    EXPECT_EQ(yugami->GetState(), Effect_Yugami::kFadingOut);
    FrameAt(16);
    FrameAt(32);
    FrameAt(48);
    EXPECT_FALSE(yugami->HasParent());
}

TEST_F(DistortionTest, TheDirectorMakesTheShakeAndTheDistortionByName) {
    ref_ptr<StageDirector> director(new StageDirector());
    for (auto [name, kind] : std::vector<std::pair<const char*, int>>{
             {"shake", 1}, {"yugami", 2}, {"Shake", 0}, {"yugami ", 0}, {"", 0}, {"se_stop", 0}}) {
        ref_ptr<IGCDBNode> node = NewCDBNode();
        node->GetString("command")->SetValue(name);
        ref_ptr<KestScEffect> made = director->CreateEffect(node.get());
        // The cast of a null pointer is null, so a name that makes nothing falls through to 0. The
        // names with 0 differ by a capital or a trailing space, or have no effect class.
        const int got = dynamic_cast<Effect_ShakeLayer*>(made.get()) ? 1 : dynamic_cast<Effect_Yugami*>(made.get()) ? 2 : 0;
        EXPECT_EQ(got, kind) << "'" << name << "'";
        // Kind 0 alone would also fit an effect of a third class, so the result has to be null as
        // well.
        if (!kind) {
            EXPECT_FALSE(made) << name;
        }
    }
}

}  // namespace
