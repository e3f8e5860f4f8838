// The sprite's properties and the per-frame state it computes from them and
// its parent's state: inheritance, clips, the change report, the hit test,
// screen-to-local and Invalidate.
#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <limits>
#include <numbers>
#include <string>

#include "core/interface_mng.h"
#include "core/root_job.h"
#include "display/draw_target.h"
#include "sprite/support/solid_sprite.h"

namespace {

using State = KestSprite::DrawState;

constexpr float kNaN = std::numeric_limits<float>::quiet_NaN();

// Turns the flag and the four edges into one string, so a single comparison covers both. The edges
// are ignored when hasClip is 0, as they may hold old values.
std::string Clip(const State& s) {
    if (!s.hasClip) return "none";
    return std::to_string(s.clip[0]) + "," + std::to_string(s.clip[1]) + "," + std::to_string(s.clip[2]) + "," +
           std::to_string(s.clip[3]);
}

// A hand-made parent state, so inheritance can be tested without a tree of sprites. It is marked
// computed and placed; the other fields keep their defaults until a test sets them.
State Parent(float x, float y, float z = 0) {
    State p;
    p.computed = 1;
    p.position[0] = x;
    p.position[1] = y;
    p.position[2] = z;
    return p;
}

ref_ptr<SolidSprite> NewSprite() { return ref_ptr<SolidSprite>(new SolidSprite(0xFFFFFF)); }

// Compares x and y alone, within a thousandth, since the corners may have gone through a matrix
// product.
void ExpectCorner(const float c[3], float x, float y) {
    EXPECT_NEAR(c[0], x, 1e-3f);
    EXPECT_NEAR(c[1], y, 1e-3f);
}

TEST(SpriteProps, ConstructionAndSetters) {
    auto s = NewSprite();
    KestSprite plain;
    EXPECT_EQ(plain.GetFlags(), 0x1);
    // -1 has all bits set, so a new sprite inherits everything from its parent.
    EXPECT_EQ(s->Inherit(), -1);
    EXPECT_EQ(s->Current().computed, 1);
    EXPECT_EQ(s->GetPrevDrawState()->computed, 1);
    // Both state records start as computed, while props starts with 0.
    EXPECT_EQ(s->Props().computed, 0);
    EXPECT_EQ(s->Props().originMode, 0x22);
    EXPECT_TRUE(s->IsVisible());
    EXPECT_EQ(s->GetAlpha(), 255);
    EXPECT_EQ(s->GetMatrix(), nullptr);
    EXPECT_EQ(s->GetClipRect(), nullptr);

    s->SetPosition(3, -4, 5);
    EXPECT_EQ(s->GetPositionVec()[1], -4.0f);
    EXPECT_EQ(s->GetPositionVec()[2], 5.0f);
    const float pivot[3] = {-2.7f, 3.9f, 1};
    s->SetPivotVec(pivot);
    int32_t px = 0, py = 0;
    s->GetPivot(&px, &py);
    EXPECT_EQ(px, -2);  // toward zero
    EXPECT_EQ(py, 3);
    // The two-argument setter also clears z, which SetPivotVec had left at 1.
    s->SetPivot(7, 8);
    EXPECT_EQ(s->GetPivotVec()[2], 0.0f);

    const int32_t size[2] = {30, 40};
    s->SetSizePtr(size);
    int32_t w = 0, h = 0;
    s->GetSize(&w, &h);
    EXPECT_EQ(w, 30);
    EXPECT_EQ(s->GetSizePtr()[1], 40);

    float m[16];
    MakeTranslationMatrix(m, 1, 2, 3);
    s->SetMatrix(m);
    ASSERT_NE(s->GetMatrix(), nullptr);
    EXPECT_EQ(s->GetMatrix()[13], 2.0f);
    // Null takes the matrix away, and the getter then returns null, not an identity. The clip
    // below follows the same rule.
    s->SetMatrix(nullptr);
    EXPECT_EQ(s->GetMatrix(), nullptr);

    const int32_t clip[4] = {1, 2, 3, 4};
    s->SetClipRect(clip);
    ASSERT_NE(s->GetClipRect(), nullptr);
    EXPECT_EQ(s->GetClipRect()[3], 4);
    s->SetClipRect(nullptr);
    EXPECT_EQ(s->GetClipRect(), nullptr);

    // Setters touch props only.
    EXPECT_EQ(s->Current().position[0], 0.0f);
}

// The low hex digit of the mode picks x and the high one y: 1 is the near edge, 2 the middle, 4
// the far edge and 0 the explicit origin. When a digit has several bits the lowest wins: 0x07
// gives x = 0, and 0x06 gives 50 of 100.
TEST(SpriteProps, OriginResolvesFromModeAndSize) {
    struct Case {
        int32_t mode;
        float x, y;
    };
    // Size 100 x 50, explicit origin (7, 9, 3).
    const Case cases[] = {
        {0x22, 50, 25}, {0x11, 0, 0},  {0x44, 100, 50}, {0x00, 7, 9},   {0x02, 50, 9},
        {0x40, 7, 50},  {0x07, 0, 9},  {0x70, 7, 0},    {0x06, 50, 9},
    };
    for (const Case& c : cases) {
        auto s = NewSprite();
        s->SetSize(100, 50);
        // SetOrigin sets the mode to 0, so SetOriginMode has to come after it or the case would
        // test the explicit origin.
        s->SetOrigin(7, 9, 3);
        EXPECT_EQ(s->Props().originMode, 0);
        s->SetOriginMode(c.mode);
        const float* o = s->GetOrigin();
        EXPECT_EQ(o[0], c.x) << std::hex << c.mode;
        EXPECT_EQ(o[1], c.y) << std::hex << c.mode;
        // The mode has no say over z, which comes from the explicit origin in all cases.
        EXPECT_EQ(o[2], 3.0f);
    }
    auto s = NewSprite();
    s->SetOriginFloat(-1.5f, 2.5f, 9.9f);
    EXPECT_EQ(s->Props().originMode, 0);
    int32_t x = 0, y = 0, z = 0;
    s->GetOrigin3(&x, &y, &z);
    EXPECT_EQ(x, -1);
    EXPECT_EQ(y, 2);
    EXPECT_EQ(z, 9);
    s->SetOriginMode(0x22);  // the explicit origin stays
    // GetOrigin2 reads the stored -1.5, truncated to -1, whatever the mode says, whereas GetOrigin
    // above resolves the mode.
    s->GetOrigin2(&x, &y);
    EXPECT_EQ(x, -1);
}

TEST(SpriteState, OpacityUnderTheParent) {
    struct Case {
        uint8_t own, parent, expected;
        int32_t flags;
    };
    // The values fit (own + own / 128) * parent / 256 in whole numbers: 200 under 100 gives 201 *
    // 100 / 256 = 78. 255 under 255 stays 255, but 127 under 255 drops to 126. Flags 0x1B leave
    // out bit 0x4, the opacity bit, so the own 200 stands.
    const Case cases[] = {
        {127, 255, 126, -1}, {255, 128, 128, -1}, {128, 255, 128, -1}, {255, 255, 255, -1},
        {0, 255, 0, -1},     {255, 0, 0, -1},     {200, 100, 78, -1},  {200, 100, 200, 0x1B},
    };
    for (const Case& c : cases) {
        auto s = NewSprite();
        s->SetAlpha(c.own);
        s->SetInheritFlags(c.flags);
        State p = Parent(0, 0);
        p.alpha = c.parent;
        s->UpdateDrawState(&p, nullptr);
        EXPECT_EQ(s->Current().alpha, c.expected) << int(c.own) << " under " << int(c.parent);
    }
    // Checked while compiling as well, so KestCombineOpacity has to stay constexpr.
    static_assert(KestCombineOpacity(127, 255) == 126);
}

TEST(SpriteState, PositionWithoutMatricesAddsXAndYOnly) {
    struct Case {
        const char* what;
        int32_t flags;
        bool with_parent;
        float x, y, z;
    };
    // Bit 0x2 adds the parent's position and bit 0x8 lets its matrix in. The fraction is kept, 1 +
    // 10.5 = 11.5, while the parent's z of 30 is left out and z stays 3.
    const Case cases[] = {
        {"inherit all", -1, true, 11.5f, 22, 3},
        {"position only", 0x2, true, 11.5f, 22, 3},
        {"matrix bit alone adds nothing", 0x8, true, 1, 2, 3},
        {"no inheritance", 0, true, 1, 2, 3},
        {"no parent", -1, false, 1, 2, 3},
    };
    for (const Case& c : cases) {
        auto s = NewSprite();
        const float pos[3] = {1, 2, 3};
        s->SetPositionVec(pos);
        s->SetInheritFlags(c.flags);
        const State p = Parent(10.5f, 20, 30);
        s->UpdateDrawState(c.with_parent ? &p : nullptr, nullptr);
        const State& st = s->Current();
        EXPECT_EQ(st.position[0], c.x) << c.what;
        EXPECT_EQ(st.position[1], c.y) << c.what;
        EXPECT_EQ(st.position[2], c.z) << c.what;
        // Without a matrix on either side the state stays a plain position, even with the matrix
        // bit set.
        EXPECT_EQ(st.hasMatrix, 0) << c.what;
    }
}

TEST(SpriteState, MatricesComposeOwnThenPositionThenParent) {
    float scale2[16];
    MakeIdentityMatrix(scale2);
    scale2[0] = scale2[5] = 2;

    // Own matrix, no parent: O times T.
    auto a = NewSprite();
    a->SetPosition(100, 50, 0);
    a->SetSize(10, 10);
    // Set directly and not through the builder, so nothing shifts it about the centre: it scales
    // about the local zero point.
    a->SetMatrix(scale2);
    a->UpdateDrawState(nullptr, nullptr);
    ASSERT_EQ(a->Current().hasMatrix, 1);
    ExpectCorner(a->Current().corners[0], 100, 50);
    // (10, 10) doubles to (20, 20) and then moves by (100, 50). With the position applied first
    // the corner would land at (220, 120).
    ExpectCorner(a->Current().corners[3], 120, 70);
    EXPECT_EQ(a->Current().matrix[12], 100.0f);

    // The same with inheritFlags 0 under a parent: the parent is ignored.
    State far = Parent(1000, 1000);
    a->SetInheritFlags(0);
    // The flags live in props, so the same sprite can be updated again under another parent.
    a->UpdateDrawState(&far, nullptr);
    ExpectCorner(a->Current().corners[0], 100, 50);

    // Own matrix under a parent without one: O times T times T(parent).
    a->SetInheritFlags(-1);
    // The parent has a position but no matrix. It is applied as a last translation, so its (5, 6)
    // is added unscaled.
    State p = Parent(5, 6, 0);
    a->UpdateDrawState(&p, nullptr);
    ExpectCorner(a->Current().corners[0], 105, 56);
    ExpectCorner(a->Current().corners[3], 125, 76);

    // No own matrix under a parent with one: T times P; the pivot moves the
    // corners in local space.
    auto b = NewSprite();
    b->SetPosition(10, 0, 0);
    b->SetPivot(5, 5);
    b->SetSize(10, 10);
    State pm = Parent(0, 0);
    pm.hasMatrix = 1;
    MakeIdentityMatrix(pm.matrix);
    pm.matrix[0] = pm.matrix[5] = 3;
    pm.matrix[12] = 40;
    b->UpdateDrawState(&pm, nullptr);
    ASSERT_EQ(b->Current().hasMatrix, 1);
    // The pivot puts the local corner at (-5, -5). The position makes that (5, -5), and the
    // parent's matrix scales by 3 and adds 40, giving (55, -15).
    ExpectCorner(b->Current().corners[0], (10 - 5) * 3 + 40, -5 * 3);
    ExpectCorner(b->Current().corners[1], (20 - 5) * 3 + 40, -5 * 3);
    ExpectCorner(b->Current().corners[2], (10 - 5) * 3 + 40, 5 * 3);

    // A parent translation carries z when matrices are involved.
    auto c = NewSprite();
    c->SetMatrix(scale2);
    State pz = Parent(0, 0, 7);
    c->UpdateDrawState(&pz, nullptr);
    // Element 14 is the z translation. In the case without matrices the parent's z is dropped
    // instead.
    EXPECT_EQ(c->Current().matrix[14], 7.0f);
}

TEST(SpriteState, VisibilityAndInputBlock) {
    // A visible child of a hidden parent is hidden; a hidden sprite skips
    // opacity, matrix and clip.
    auto s = NewSprite();
    s->SetAlpha(100);
    State hidden = Parent(10, 10);
    hidden.visible = 0;
    hidden.alpha = 10;
    s->UpdateDrawState(&hidden, nullptr);
    EXPECT_EQ(s->Current().visible, 0);
    // The skipping depends on the sprite's own flag, not on the inherited result, so opacity is
    // still combined: 100 under 10 gives 3.
    EXPECT_EQ(s->Current().alpha, 3);  // own flag set: still computed

    s->SetVisible(false);
    const int32_t clip[4] = {0, 0, 5, 5};
    s->SetClipRect(clip);
    State shown = Parent(10, 10);
    shown.alpha = 10;
    s->UpdateDrawState(&shown, nullptr);
    EXPECT_EQ(s->Current().visible, 0);
    // With its own flag off the sprite keeps its plain values: alpha 100 instead of 3, and x stays
    // 0 instead of 10.
    EXPECT_EQ(s->Current().alpha, 100);
    EXPECT_EQ(s->Current().position[0], 0.0f);
    EXPECT_EQ(Clip(s->Current()), "0,0,5,5");  // not moved

    // Without the visible bit the parent's visibility is ignored.
    auto t = NewSprite();
    // 0x1E is all the inherit bits but 0x1, the visible bit.
    t->SetInheritFlags(0x1E);
    t->UpdateDrawState(&hidden, nullptr);
    EXPECT_EQ(t->Current().visible, 1);

    // The input block comes from the parent whenever the own one is 0, even
    // with no inheritance at all, and for a hidden sprite too.
    struct Case {
        int32_t own, parent, flags, expected;
    };
    // An own block that is not 0 wins even over a larger parent value: 1 under 2 stays 1. The two
    // are neither added nor compared.
    const Case cases[] = {{0, 2, 0, 2}, {0, 1, -1, 1}, {1, 2, 0, 1}, {0, 0, -1, 0}};
    for (const Case& c : cases) {
        for (bool own_visible : {true, false}) {
            // The derived class can write props directly, so block and visibility are in place
            // before the first update.
            struct Blocked : SolidSprite {
                Blocked(int32_t block, bool visible) : SolidSprite(0) {
                    props.inputBlock = block;
                    props.visible = visible;
                }
            };
            ref_ptr<Blocked> b(new Blocked(c.own, own_visible));
            b->SetInheritFlags(c.flags);
            State p = Parent(0, 0);
            p.inputBlock = c.parent;
            b->UpdateDrawState(&p, nullptr);
            EXPECT_EQ(b->Current().inputBlock, c.expected);
            // A second update without a parent has to return to the own value. The state is worked
            // out from props anew, so an inherited block must not linger.
            b->UpdateDrawState(nullptr, nullptr);
            EXPECT_EQ(b->Current().inputBlock, c.own);
        }
    }
}

// Clips are left, top, right, bottom. The parent's (10.7, -20.9) is truncated toward zero to (10,
// -20), so {0, 0, 50, 40} becomes 10,-20,60,20; rounding down would give -21. Meeting {5, 5, 30,
// 30} leaves 10,5,30,20. Bit 0x10 governs the meeting alone: the move happens even with flags 0.
TEST(SpriteState, ClipIsMovedByTheParentAndMetWithItsClip) {
    struct Case {
        const char* what;
        bool own;
        int32_t flags;
        bool parent_clip;
        bool parent_matrix;
        const char* expected;
    };
    // Own clip {0, 0, 50, 40}; parent at (10.7, -20.9), or with a matrix
    // whose top-left corner is (-3.9, 4.2); parent clip {5, 5, 30, 30}.
    const Case cases[] = {
        {"own clip moved by the truncated parent position", true, -1, false, false, "10,-20,60,20"},
        {"met with the parent's clip", true, -1, true, false, "10,5,30,20"},
        {"no own clip: the parent's", false, -1, true, false, "5,5,30,30"},
        {"no clip bit: moved only", true, 0x0F, true, false, "10,-20,60,20"},
        {"no clip bit, no own clip", false, 0x0F, true, false, "none"},
        {"no clip at all", false, -1, false, false, "none"},
        {"under a matrix: moved by its top-left corner", true, -1, false, true, "-3,4,47,44"},
        {"moved even without inheritance", true, 0, false, false, "10,-20,60,20"},
    };
    for (const Case& c : cases) {
        auto s = NewSprite();
        const int32_t own[4] = {0, 0, 50, 40};
        if (c.own) s->SetClipRect(own);
        s->SetInheritFlags(c.flags);
        State p = Parent(10.7f, -20.9f);
        if (c.parent_clip) {
            p.hasClip = 1;
            p.clip[0] = p.clip[1] = 5;
            p.clip[2] = p.clip[3] = 30;
        }
        if (c.parent_matrix) {
            p.hasMatrix = 1;
            MakeIdentityMatrix(p.matrix);
            // The corner is set apart from what the identity matrix would give, so the case shows
            // that the clip follows corners[0] and not the matrix.
            p.corners[0][0] = -3.9f;
            p.corners[0][1] = 4.2f;
            // Clears the position and matrix bits. The clip still moves, since its move does not
            // depend on them.
            s->SetInheritFlags(c.flags & ~0xA);  // keep the own state plain
        }
        s->UpdateDrawState(&p, nullptr);
        EXPECT_EQ(Clip(s->Current()), c.expected) << c.what;
    }

    // A child clip that misses its parent's becomes all zero and hits nothing.
    auto s = NewSprite();
    s->SetSize(100, 100);
    const int32_t own[4] = {200, 200, 300, 300};
    s->SetClipRect(own);
    State p = Parent(0, 0);
    p.hasClip = 1;
    p.clip[2] = p.clip[3] = 100;
    s->UpdateDrawState(&p, nullptr);
    // The clip stays present but empty. If it were dropped instead, the sprite would count as
    // unclipped and be hit outside its parent.
    EXPECT_EQ(Clip(s->Current()), "0,0,0,0");
    // (250, 250) lies in the own clip and (50, 50) in the parent's. (0, 0) misses too, because the
    // right and bottom edges are exclusive.
    for (POINT pt : {POINT{0, 0}, POINT{50, 50}, POINT{250, 250}}) EXPECT_FALSE(s->HitTest(&pt));

    // Far clips and positions saturate instead of overflowing.
    const int32_t wide[4] = {INT32_MIN, INT32_MIN, INT32_MAX, INT32_MAX};
    s->SetClipRect(wide);
    // 3e9 is beyond INT32_MAX, and C++ leaves such a float-to-int conversion undefined, so the
    // value has to be limited before it is converted, and the sum limited again.
    State huge = Parent(3e9f, -3e9f);
    // Without the clip bit the edges are moved and not met with another clip, so the limits show
    // directly.
    s->SetInheritFlags(0x0F);
    s->UpdateDrawState(&huge, nullptr);
    EXPECT_EQ(s->Current().clip[2], INT32_MAX);
    EXPECT_EQ(s->Current().clip[1], INT32_MIN);
}

TEST(SpriteState, ChangeReport) {
    // A made-up address that stands for a target. UpdateDrawState may store and compare it, but
    // reading through it would crash.
    IGDrawTarget* const t1 = reinterpret_cast<IGDrawTarget*>(uintptr_t{0x1000});
    struct Case {
        const char* what;
        std::function<void(KestSprite&)> change;
        bool reported;
    };
    // Declared before the cases because a lambda captures it by reference, so it must outlive
    // them.
    float m[16];
    MakeTranslationMatrix(m, 1, 2, 3);
    // Reported are the changes that alter the drawn state, plus an explicit mark. z is left out of
    // the comparison for position and pivot. Origin and origin mode report nothing by themselves:
    // without a Build they leave the sprite's matrix as it was.
    const Case cases[] = {
        {"nothing", [](KestSprite&) {}, false},
        {"x", [](KestSprite& s) { s.SetPosition(1, 0, 0); }, true},
        {"y", [](KestSprite& s) { s.SetPosition(0, 1, 0); }, true},
        {"z only", [](KestSprite& s) { s.SetPosition(0, 0, 9); }, false},
        {"pivot", [](KestSprite& s) { s.SetPivot(0, 1); }, true},
        {"pivot z only",
         [](KestSprite& s) {
             const float v[3] = {0, 0, 4};
             s.SetPivotVec(v);
         },
         false},
        {"size", [](KestSprite& s) { s.SetSize(10, 11); }, true},
        {"alpha", [](KestSprite& s) { s.SetAlpha(3); }, true},
        {"hidden", [](KestSprite& s) { s.SetVisible(false); }, true},
        {"origin", [](KestSprite& s) { s.SetOrigin(5, 5, 5); }, false},
        {"origin mode", [](KestSprite& s) { s.SetOriginMode(0x11); }, false},
        {"clip", [](KestSprite& s) {
             const int32_t c[4] = {0, 0, 1, 1};
             s.SetClipRect(c);
         }, true},
        {"matrix", [&m](KestSprite& s) { s.SetMatrix(m); }, true},
        {"marked dirty", [](KestSprite& s) { s.MarkDirty(0); }, true},
    };
    for (const Case& c : cases) {
        auto s = NewSprite();
        s->SetSize(10, 10);
        EXPECT_TRUE(s->UpdateDrawState(nullptr, t1)) << "a visible sprite reports its first state";
        // The second update is the baseline: with nothing changed it must be quiet, so that a
        // report after the change can come from the change alone.
        EXPECT_FALSE(s->UpdateDrawState(nullptr, t1));
        c.change(*s);
        EXPECT_EQ(s->UpdateDrawState(nullptr, t1), c.reported) << c.what;
        // The update that reports also stores the new state as the one to compare with, so the
        // same change does not come up again.
        EXPECT_FALSE(s->UpdateDrawState(nullptr, t1)) << c.what << ": reported once";
    }

    // Values under a cleared flag take no part; a different target does.
    auto s = NewSprite();
    s->UpdateDrawState(nullptr, t1);
    const int32_t clip[4] = {1, 2, 3, 4};
    s->SetClipRect(clip);
    s->UpdateDrawState(nullptr, t1);
    s->SetClipRect(nullptr);
    // Losing the clip flips hasClip, and that alone is a change.
    EXPECT_TRUE(s->UpdateDrawState(nullptr, t1));
    const int32_t other[4] = {9, 9, 9, 9};
    s->SetClipRect(other);
    s->SetClipRect(nullptr);
    // The clip was set and removed between two updates. With the flag off on both sides the edges
    // are not compared, so whatever is left in them makes no report.
    EXPECT_FALSE(s->UpdateDrawState(nullptr, t1));
    // The target is part of the compared state, so going from t1 to null reports although nothing
    // else changed.
    EXPECT_TRUE(s->UpdateDrawState(nullptr, nullptr));

    // Two hidden states are equal whatever they hold: a hidden sprite that
    // moves or is marked dirty reports nothing.
    s->SetVisible(false);
    // Going from visible to hidden is itself reported, once.
    EXPECT_TRUE(s->UpdateDrawState(nullptr, nullptr));
    s->SetPosition(50, 50, 0);
    s->MarkDirty(0);
    EXPECT_FALSE(s->UpdateDrawState(nullptr, nullptr));
    // The mark is used up by the update even though the sprite is hidden, so it does not wait for
    // the sprite to be shown again.
    EXPECT_EQ(s->Props().dirty, 0);

    // A NaN never equals: a sprite at NaN reports every frame.
    const float nan3[3] = {kNaN, 0, 0};
    s->SetVisible(true);
    s->SetPositionVec(nan3);
    // This update would report anyway, as the sprite has just become visible. The next one, with
    // nothing changed, is the real check. It needs a float comparison, since comparing bytes would
    // find the two NaN states equal.
    s->UpdateDrawState(nullptr, nullptr);
    EXPECT_TRUE(s->UpdateDrawState(nullptr, nullptr));
}

TEST(SpriteHitTest, RectangleEdgesAndLanding) {
    auto s = NewSprite();
    const float pos[3] = {10.5f, 20, 0};
    const float pivot[3] = {1, 0, 0};
    s->SetPositionVec(pos);
    s->SetPivotVec(pivot);
    s->SetSize(30, 10);
    s->UpdateDrawState(nullptr, nullptr);
    // trunc(10.5 - 1) = 9: the rectangle spans 9..38 and 20..29.
    struct Case {
        int32_t x, y;
        bool hit;
    };
    // The last point inside is (38, 29). x = 39 and y = 30 are already outside, as the right and
    // bottom edges are exclusive.
    const Case cases[] = {{9, 20, true},   {8, 20, false},  {38, 29, true}, {39, 25, false},
                          {20, 30, false}, {20, 19, false}, {20, 25, true}};
    for (const Case& c : cases) {
        const POINT p = {c.x, c.y};
        EXPECT_EQ(s->HitTest(&p), c.hit) << c.x << "," << c.y;
    }
    EXPECT_FALSE(s->HitTest(nullptr));

    const int32_t clip[4] = {0, 0, 20, 100};
    s->SetClipRect(clip);
    // HitTest reads the computed state, so a new clip counts after the next update and not before.
    // Its right edge of 20 is exclusive too: 19 hits, 20 does not.
    s->UpdateDrawState(nullptr, nullptr);
    const POINT in = {19, 25}, out = {20, 25};
    EXPECT_TRUE(s->HitTest(&in));
    EXPECT_FALSE(s->HitTest(&out));
}

TEST(SpriteHitTest, TransformedQuads) {
    // Scaled by 2 about the top-left at (100, 100): the quad spans 100..140.
    auto s = NewSprite();
    s->SetSize(20, 20);
    s->SetPosition(100, 100, 0);
    s->SetOriginMode(0x11);
    s->builder.SetScale(2, 2);
    // Size and origin mode have to be set before Build, which works them into the matrix;
    // UpdateDrawState then turns that matrix into the corners that HitTest uses.
    s->builder.Build(s.get());
    s->UpdateDrawState(nullptr, nullptr);
    struct Case {
        int32_t x, y;
        bool hit;
    };
    // Points on an edge of a transformed quad are inside, right and bottom too.
    const Case cases[] = {{100, 100, true}, {140, 140, true}, {120, 140, true},
                          {141, 120, false}, {99, 120, false}, {120, 120, true}};
    for (const Case& c : cases) {
        const POINT p = {c.x, c.y};
        EXPECT_EQ(s->HitTest(&p), c.hit) << c.x << "," << c.y;
    }

    // A rotated quad: a diamond around (200, 200).
    auto d = NewSprite();
    d->SetSize(20, 20);
    d->SetPosition(190, 190, 0);
    // The square's half side is 10, so its half diagonal is about 14.1. The tip, 14 above the
    // centre, is inside although it lies outside the unrotated box. (191, 191) is 9 + 9 = 18 away
    // along the axes, more than 14.1.
    d->builder.params.angles[2] = std::numbers::pi_v<float> / 4;
    d->builder.Build(d.get());
    d->UpdateDrawState(nullptr, nullptr);
    const POINT centre = {200, 200}, corner = {191, 191}, tip = {200, 186};
    EXPECT_TRUE(d->HitTest(&centre));
    EXPECT_FALSE(d->HitTest(&corner));  // inside the box, outside the diamond
    EXPECT_TRUE(d->HitTest(&tip));

    // Collapsed quads hit nothing, not even the point they collapse to.
    for (float sx : {0.0f, 1.0f}) {
        auto z = NewSprite();
        z->SetSize(20, 20);
        z->SetPosition(100, 100, 0);
        z->SetOriginMode(0x11);
        z->builder.SetScale(0, sx);
        z->builder.Build(z.get());
        z->UpdateDrawState(nullptr, nullptr);
        // Points far away are tried as well. Edges count as inside on a transformed quad, and with
        // no area a side test gives zero for points that are nowhere near it.
        for (POINT p : {POINT{100, 100}, POINT{100, 110}, POINT{500, 500}, POINT{-7, 3}})
            EXPECT_FALSE(z->HitTest(&p)) << sx << ": " << p.x << "," << p.y;
    }

    // A state that is not finite hits nothing.
    auto n = NewSprite();
    n->SetSize(20, 20);
    float m[16];
    MakeIdentityMatrix(m);
    // The perspective divide is then by zero, so the corners come out infinite or NaN.
    m[15] = 0;  // w = 0 everywhere in the plane z = 0
    n->SetMatrix(m);
    n->UpdateDrawState(nullptr, nullptr);
    // The extreme integers check that large coordinates do not slip through the comparisons with
    // such corners.
    for (POINT p : {POINT{0, 0}, POINT{10, 10}, POINT{INT32_MAX, INT32_MIN}}) EXPECT_FALSE(n->HitTest(&p));
    auto q = NewSprite();
    q->SetSize(20, 20);
    // Reaches the path without a matrix, where the rectangle is made of whole numbers. A NaN has
    // no integer value, so it has to be refused before the conversion.
    const float nan3[3] = {kNaN, 5, 0};
    q->SetPositionVec(nan3);
    q->UpdateDrawState(nullptr, nullptr);
    const POINT origin = {0, 5};
    EXPECT_FALSE(q->HitTest(&origin));
}

TEST(SpriteScreenToLocal, WithAndWithoutMatrix) {
    auto s = NewSprite();
    s->SetPosition(100, 50, 4);
    s->UpdateDrawState(nullptr, nullptr);
    const float in[3] = {130, 60, 5};
    float out[3];
    // Returns the out pointer, so the call can be used inside an expression.
    EXPECT_EQ(s->ScreenToLocal(out, in), out);
    // Without a matrix the sprite's position is subtracted on all three axes: (130, 60, 5) less
    // (100, 50, 4) is (30, 10, 1).
    EXPECT_EQ(out[0], 30.0f);
    EXPECT_EQ(out[1], 10.0f);
    EXPECT_EQ(out[2], 1.0f);

    // A translated, scaled sprite: its top-left corner maps to minus the pivot.
    auto t = NewSprite();
    t->SetSize(100, 50);
    t->SetPosition(200, 100, 0);
    t->SetPivot(10, 20);
    t->builder.SetScale(2, 3);
    t->builder.Build(t.get());
    t->UpdateDrawState(nullptr, nullptr);
    // Makes sure the matrix path is the one tested below; without a matrix ScreenToLocal would
    // just subtract the position.
    ASSERT_EQ(t->Current().hasMatrix, 1);
    float local[3];
    t->ScreenToLocal(local, t->Current().corners[0]);
    EXPECT_NEAR(local[0], -10, 1e-3);
    EXPECT_NEAR(local[1], -20, 1e-3);
    t->ScreenToLocal(local, t->Current().corners[3]);
    // The result is in unscaled sprite units: the far corner is the size less the pivot, (100 -
    // 10, 50 - 20), although the sprite is drawn at 2 x 3 scale.
    EXPECT_NEAR(local[0], 90, 1e-3);
    EXPECT_NEAR(local[1], 30, 1e-3);
}

// Gives each test a root job with a 200 x 100 draw target and a pointer to its dirty rectangles,
// where Invalidate leaves its mark.
class SpriteInvalidate : public ::testing::Test {
protected:
    void SetUp() override {
        root = ref_ptr<KestRootJob>(new KestRootJob);
        const SIZE size = {200, 100};
        // A failed ASSERT in SetUp keeps the test body from running, so dirty is not used without
        // a target.
        ASSERT_EQ(root->InitDrawTarget(&size), S_OK);
        dirty = root->GetDrawTarget()->GetDirtyRects();
    }
    // Runs three frames so that pending reports are handled and the dirty rectangles are empty
    // again. The test checks that before relying on it.
    void Settle() {
        for (int i = 0; i < 3; ++i) root->RunFrame();
    }
    // Declared first, so it is built before the root job and destroyed after it.
    KestInterfaceMng registry;
    ref_ptr<KestRootJob> root;
    // Borrowed from the root's draw target and not released here; it must not be used once root is
    // gone.
    IGMultiRects* dirty = nullptr;
};

TEST_F(SpriteInvalidate, ActsOnlyOnAVisibleAttachedSprite) {
    auto s = NewSprite();
    s->SetSize(20, 10);
    s->SetPosition(30, 40, 0);
    // Detached: nothing, not even the reset.
    s->UpdateDrawState(nullptr, root->GetDrawTarget());
    s->Invalidate(true);
    EXPECT_EQ(s->Current().computed, 1);
    EXPECT_EQ(s->Current().target, root->GetDrawTarget());

    root->AddChild(s.get(), 0);
    Settle();
    // The empty start matters: the bounds seen after the next call can then come from Invalidate
    // alone.
    ASSERT_EQ(dirty->GetBounds(), nullptr);
    s->Invalidate(false);
    ASSERT_NE(dirty->GetBounds(), nullptr);
    // The dirty area is the sprite's own rectangle, from x = 30 to 30 + 20 = 50.
    EXPECT_EQ(dirty->GetBounds()->left, 30);
    EXPECT_EQ(dirty->GetBounds()->right, 50);
    EXPECT_EQ(s->Current().computed, 1);
    // With true both state records are reset besides marking the area, and the target is
    // forgotten. With false the state was left as computed.
    s->Invalidate(true);
    EXPECT_EQ(s->Current().computed, 0);
    EXPECT_EQ(s->Current().target, nullptr);
    EXPECT_EQ(s->GetPrevDrawState()->computed, 0);
    // The next frame compares against the reset record and reports again.
    Settle();
    EXPECT_EQ(s->Current().computed, 1);

    // Hidden: nothing.
    s->SetVisible(false);
    Settle();
    // Hiding the sprite marks its old area, so the rectangles are cleared to leave nothing but
    // what the next call adds.
    dirty->Clear();
    s->Invalidate(true);
    EXPECT_EQ(dirty->GetBounds(), nullptr);
    // A hidden sprite is not reset either, even though true was passed.
    EXPECT_EQ(s->Current().computed, 1);
}

}  // namespace
