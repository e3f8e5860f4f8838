// Sprites as the reader sees them: trees of solid sprites drawn by the real
// root job into its draw target, compared with golden pictures.
#include <gtest/gtest.h>

#include <limits>
#include <numbers>
#include <vector>

#include "core/interface_mng.h"
#include "core/root_job.h"
#include "display/draw_target.h"
#include "sprite/support/solid_sprite.h"
#include "support/golden_png.h"

namespace {

class SpriteDraw : public ::testing::Test {
protected:
    void SetUp() override { root = NewRoot(); }
    void TearDown() override {
        sprites.clear();
        root.reset();
    }

    static ref_ptr<KestRootJob> NewRoot() {
        ref_ptr<KestRootJob> r(new KestRootJob);
        const SIZE size = {160, 120};
        EXPECT_EQ(r->InitDrawTarget(&size), S_OK);
        return r;
    }
    // A solid sprite under parent.
    SolidSprite* Add(KestJob* parent, uint32_t rgb, float x, float y, int w, int h, int priority = 0) {
        ref_ptr<SolidSprite> s(new SolidSprite(rgb));
        const float pos[3] = {x, y, 0};
        s->SetPositionVec(pos);
        s->SetSize(w, h);
        parent->AddChild(s.get(), priority);
        sprites.push_back(s);
        return s.get();
    }
    static IGBg* Frame(KestRootJob* r) { return r->GetDrawTarget()->GetBg(); }
    uint32_t At(int x, int y) { return Frame(root.get())->GetRows()[y][x] & 0xFFFFFF; }
    static void Frames(KestRootJob* r, int n) {
        for (int i = 0; i < n; ++i) r->RunFrame();
    }

    KestInterfaceMng registry;
    ref_ptr<KestRootJob> root;
    std::vector<ref_ptr<SolidSprite>> sprites;
};

constexpr uint32_t kGrey = 0x404040;

TEST_F(SpriteDraw, TreeOfSpritesWithOpacityClipsAndMatrices) {
    KestJob* top = root.get();
    Add(top, kGrey, 0, 0, 160, 120);
    // Position and opacity come from the parent.
    SolidSprite* a = Add(top, 0xE04040, 10, 10, 60, 40, 1);
    SolidSprite* b = Add(a, 0x40E040, 10, 10, 30, 20);
    b->SetAlpha(128);
    // A pivot, and an own clip in the parent's coordinates.
    SolidSprite* b2 = Add(a, 0x4040E0, 50, 35, 20, 20, 1);
    b2->SetPivot(5, 5);
    const int32_t b2_clip[4] = {0, 0, 55, 45};
    b2->SetClipRect(b2_clip);
    // A child limited by its parent's clip.
    SolidSprite* c = Add(top, 0xC0C0C0, 90, 10, 60, 50, 2);
    const int32_t c_clip[4] = {95, 15, 145, 55};
    c->SetClipRect(c_clip);
    Add(c, 0xE09020, -10, 20, 80, 20);
    // Rotated about its centre; the child turns with it.
    SolidSprite* e = Add(top, 0xE0E040, 30, 70, 40, 20, 3);
    e->builder.params.angles[2] = std::numbers::pi_v<float> / 6;
    e->builder.Build(e);
    Add(e, 0x40E0E0, 10, 5, 10, 10);
    // Hidden with its child.
    SolidSprite* g = Add(top, 0xE040E0, 80, 90, 25, 25, 4);
    g->SetVisible(false);
    Add(g, 0xFFFFFF, 5, 5, 10, 10);
    // A quarter-opaque parent; its opaque child takes its opacity.
    SolidSprite* i = Add(top, 0x8040C0, 110, 80, 40, 30, 5);
    i->SetAlpha(64);
    Add(i, 0xFFFFFF, 10, 10, 10, 10);

    Frames(root.get(), 2);
    EXPECT_TRUE(golden::MatchesGolden(Frame(root.get()), "sprite_tree"));
    // Anchors that the golden must show.
    EXPECT_EQ(At(15, 15), 0xE04040u);
    EXPECT_LE(golden::ChannelDistance(At(25, 25), 0x909040u), 2);  // green at 128 over red
    EXPECT_EQ(At(56, 41), 0x4040E0u);  // b2 lands at (55, 40)...
    EXPECT_EQ(At(66, 41), 0xE04040u);  // ...and stops at its clip
    EXPECT_EQ(At(92, 35), kGrey);      // outside c's clip
    EXPECT_EQ(At(96, 35), 0xE09020u);
    EXPECT_EQ(At(50, 80), 0xE0E040u);  // the rotated sprite's centre
    EXPECT_EQ(At(90, 100), kGrey);     // hidden
    EXPECT_LE(golden::ChannelDistance(At(125, 95), 0x7B7088u), 2) << std::hex << At(125, 95);  // white at 64 over purple at 64
}

// A sprite whose position has a fraction, moved back and forth, leaves no
// pixel behind: the last frame equals a fresh drawing of the final state.
TEST_F(SpriteDraw, FractionalPositionsLeaveNoStalePixels) {
    // s: a fraction and a pivot of one half; t: near the left edge, with a
    // pivot larger than the fraction; u: under a parent whose position has
    // a fraction too.
    struct Scene {
        SolidSprite *s, *t, *u;
    };
    auto build = [this](KestRootJob* r) {
        Add(r, kGrey, 0, 0, 160, 120);
        Scene sc;
        sc.s = Add(r, 0xFFFFFF, 40.5f, 30.5f, 20, 10, 1);
        const float half[3] = {0.5f, 0.5f, 0};
        sc.s->SetPivotVec(half);
        sc.t = Add(r, 0xE04040, 2.5f, 60, 20, 10, 2);
        sc.t->SetPivot(1, 0);
        SolidSprite* p = Add(r, 0x202020, 80.25f, 80.75f, 1, 1, 3);
        sc.u = Add(p, 0x40E040, 0.5f, 0.5f, 12, 12);
        return sc;
    };
    auto place = [](const Scene& sc, float sx, float tx) {
        const float sp[3] = {sx, 30.5f, 0};
        sc.s->SetPositionVec(sp);
        const float tp[3] = {tx, 60, 0};
        sc.t->SetPositionVec(tp);
        const float up[3] = {0.5f - tx, 0.5f, 0};
        sc.u->SetPositionVec(up);
    };

    const Scene moving = build(root.get());
    Frames(root.get(), 2);
    const float xs[] = {41.5f, 40.5f, 39.5f, 39.0f, 38.7f, 40.5f, 39.5f};
    const float ts[] = {1.5f, 0.5f, -0.5f, 0.5f, -0.25f, 0.75f, 0.5f};
    for (size_t k = 0; k < std::size(xs); ++k) {
        place(moving, xs[k], ts[k]);
        Frames(root.get(), 1);
    }

    ref_ptr<KestRootJob> fresh = NewRoot();
    place(build(fresh.get()), xs[6], ts[6]);
    Frames(fresh.get(), 2);

    int w = 0, h = 0;
    EXPECT_TRUE(golden::Rgb(Frame(root.get()), w, h) == golden::Rgb(Frame(fresh.get()), w, h))
        << "the moved scene differs from a fresh drawing";
    EXPECT_TRUE(golden::MatchesGolden(Frame(root.get()), "moved_sprites", 0));
    sprites.clear();
    fresh.reset();
}

// States that are not finite draw and dirty nothing, and the frame goes on.
TEST_F(SpriteDraw, NonFiniteStatesDrawNothing) {
    Add(root.get(), kGrey, 0, 0, 160, 120);
    SolidSprite* flat = Add(root.get(), 0xFFFFFF, 20, 20, 40, 40, 1);
    float m[16];
    MakeIdentityMatrix(m);
    m[15] = 0;
    flat->SetMatrix(m);
    SolidSprite* lost = Add(root.get(), 0xFFFFFF, 0, 0, 40, 40, 2);
    const float nan3[3] = {std::numeric_limits<float>::quiet_NaN(), 10, 0};
    lost->SetPositionVec(nan3);
    Frames(root.get(), 3);
    for (int y = 0; y < 120; y += 7)
        for (int x = 0; x < 160; x += 7) ASSERT_EQ(At(x, y), kGrey) << x << "," << y;
    EXPECT_EQ(root->GetDrawTarget()->GetDirtyRects()->GetBounds(), nullptr);
}

}  // namespace
