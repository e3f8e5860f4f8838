// The matrix functions and the transform builder.
#include <gtest/gtest.h>

#include <cmath>
#include <numbers>
#include <string>

#include "sprite/support/solid_sprite.h"

namespace {

constexpr float kPi = std::numbers::pi_v<float>;

// Writes four numbers to a line, ending the line where i % 4 is 3, so a failure prints each matrix
// as its four rows.
std::string Show(const float m[16]) {
    std::string s;
    for (int i = 0; i < 16; ++i) s += std::to_string(m[i]) + (i % 4 == 3 ? "\n" : " ");
    return s;
}

// Stops at the first element that differs by more than eps, yet prints both matrices whole. The
// failure is non-fatal, so the calling test goes on. An eps of 0 asks for equal values and is used
// where no rounding is expected.
void ExpectMatrixNear(const float a[16], const float b[16], float eps = 1e-5f) {
    for (int i = 0; i < 16; ++i)
        if (std::fabs(a[i] - b[i]) > eps) {
            ADD_FAILURE() << "element " << i << "\n" << Show(a) << "vs\n" << Show(b);
            return;
        }
}

// Starts from the identity and multiplies each factor on the right, so the leftmost factor acts on
// a point first. out is the left factor and the target at once, which relies on MultiplyMatrix4x4
// allowing the alias.
void Product(float out[16], std::initializer_list<const float*> factors) {
    MakeIdentityMatrix(out);
    for (const float* f : factors) MultiplyMatrix4x4(out, out, f);
}

// Owns its array and converts to a pointer into it, so a rotation can be written inline in a
// Product list. A temporary lives until the end of the full expression, which covers the call; the
// pointer must not be kept longer.
struct Axis {
    float m[16];
    Axis(char axis, float angle) { MakeAxisRotation(m, axis, angle); }
    operator const float*() const { return m; }
};

struct Translation {
    float m[16];
    Translation(float x, float y, float z) { MakeTranslationMatrix(m, x, y, z); }
    operator const float*() const { return m; }
};

// The size matters even though nothing is drawn, because the default origin is the centre and is
// worked out from it.
ref_ptr<SolidSprite> Sized(int w, int h) {
    ref_ptr<SolidSprite> s(new SolidSprite(0));
    s->SetSize(w, h);
    return s;
}

TEST(SpriteMatrixMath, RotationsMatchTheirDefinitions) {
    const float a = 0.3f, c = std::cos(a), s = std::sin(a);
    // Points are row vectors, so the rows are the images of the axes: in rz, x goes to (c, s, 0).
    // A column-vector convention would swap the signs of s.
    const float rx[16] = {1, 0, 0, 0, 0, c, s, 0, 0, -s, c, 0, 0, 0, 0, 1};
    const float ry[16] = {c, 0, -s, 0, 0, 1, 0, 0, s, 0, c, 0, 0, 0, 0, 1};
    const float rz[16] = {c, s, 0, 0, -s, c, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
    ExpectMatrixNear(Axis('x', a), rx, 0);
    ExpectMatrixNear(Axis('y', a), ry, 0);
    ExpectMatrixNear(Axis('z', a), rz, 0);
    const KestRotationBlock b = MakeRotation2D(a), bi = MakeRotation2DInverse(a);
    // The inverse block is the same rotation with the signs of its two sines exchanged, that is,
    // its transpose.
    EXPECT_EQ(b.b[1], -s);
    EXPECT_EQ(b.b[2], s);
    EXPECT_EQ(bi.b[1], s);
    EXPECT_EQ(bi.b[2], -s);
}

TEST(SpriteMatrixMath, ProductTransformAndInverse) {
    // A times B applies A first, and out may alias either factor.
    const Translation t(5, -3, 0);
    const Axis r('z', kPi / 2);
    float tr[16];
    MultiplyMatrix4x4(tr, t, r);
    const float p[3] = {1, 0, 0};
    float q[3];
    // (1, 0) moves by (5, -3) to (6, -3), and the quarter turn takes (x, y) to (-y, x), giving (3,
    // 6). The opposite order would give (5, -2).
    TransformPoint(q, tr, p);  // (6, -3) rotated a quarter turn
    EXPECT_NEAR(q[0], 3, 1e-5);
    EXPECT_NEAR(q[1], 6, 1e-5);
    float alias[16];
    MultiplyMatrix4x4(alias, t, r);
    // Here out is both factors, so a multiply that wrote straight into out would read elements it
    // had already replaced. The exact comparison with the product of separate arrays catches that.
    MultiplyMatrix4x4(alias, alias, alias);
    float twice[16];
    MultiplyMatrix4x4(twice, tr, tr);
    ExpectMatrixNear(alias, twice, 0);

    // The perspective divide.
    float persp[16];
    MakeIdentityMatrix(persp);
    // Element 11 feeds z into w: w = 2 * 0.5 + 1 = 2, so (4, 6, 2) becomes (2, 3, 1).
    persp[11] = 0.5f;
    const float deep[3] = {4, 6, 2};
    TransformPoint(q, persp, deep);
    EXPECT_FLOAT_EQ(q[0], 2);
    EXPECT_FLOAT_EQ(q[1], 3);
    EXPECT_FLOAT_EQ(q[2], 1);

    // The inverse of a translation is the opposite translation.
    float inv[16];
    EXPECT_EQ(InvertMatrix(inv, t), inv);
    ExpectMatrixNear(inv, Translation(-5, 3, 0), 0);

    // Matrices that need row exchanges, and a general one.
    const float swap[16] = {0, 1, 0, 0, 1, 0, 0, 0, 0, 0, 0, 2, 0, 0, 4, 0};
    const float general[16] = {2, -1, 0, 3, 0.5f, 4, 1, 0, 0, 0, 3, 1, 1, 2, -2, 5};
    // The casts give the list one element type; tr is not const and would otherwise decay to
    // float*.
    for (const float* m : {static_cast<const float*>(swap), general, static_cast<const float*>(tr)}) {
        InvertMatrix(inv, m);
        float id[16], expected[16];
        // Checking that m times its inverse is the identity avoids writing out the inverses by
        // hand.
        MultiplyMatrix4x4(id, m, inv);
        MakeIdentityMatrix(expected);
        ExpectMatrixNear(id, expected, 1e-5f);
    }

    // A singular matrix is not reported; its inverse is huge or not finite.
    const float zero_row[16] = {1, 2, 3, 4, 0, 0, 0, 0, 5, 6, 7, 8, 1, 1, 1, 1};
    InvertMatrix(inv, zero_row);
    float biggest = 0;
    bool finite = true;
    for (float v : inv) {
        // Rounding decides whether the elimination meets a zero or a tiny pivot, so both outcomes
        // are accepted: an element that is not finite, or a finite one above 1e10.
        finite = finite && std::isfinite(v);
        if (std::isfinite(v)) biggest = std::fmax(biggest, std::fabs(v));
    }
    EXPECT_TRUE(!finite || biggest > 1e10f);
}

TEST(SpriteMatrixBuild, FreshBuilderHandsTheIdentity) {
    auto s = Sized(100, 50);
    KestSpriteMatrix b;
    float id[16];
    MakeIdentityMatrix(id);
    ExpectMatrixNear(b.result, id, 0);
    EXPECT_EQ(b.Build(s.get()), 0);
    // Build sets a matrix on the sprite even when it is the identity, so GetMatrix is not null
    // afterwards.
    ASSERT_NE(s->GetMatrix(), nullptr);
    ExpectMatrixNear(s->GetMatrix(), id, 0);
    // A fresh builder replaces a configured one.
    s->builder.SetScale(3, 3);
    s->builder = KestSpriteMatrix();
    // If the scale of 3 had survived the assignment, this Build would hand it to the sprite.
    s->builder.Build(s.get());
    ExpectMatrixNear(s->GetMatrix(), id, 0);
}

TEST(SpriteMatrixBuild, ScaleAboutTheCentreKeepsTheCentre) {
    auto s = Sized(100, 50);
    s->SetPosition(200, 100, 0);
    s->builder.SetScale(2, 2);
    s->builder.Build(s.get());
    // Build has to come first: it sets the sprite's matrix, and UpdateDrawState then computes the
    // corners from it. The centre is (250, 125), and the half size 50 x 25 doubles to 100 x 50, so
    // x runs from 150 to 350 and y from 75 to 175.
    s->UpdateDrawState(nullptr, nullptr);
    const auto& c = s->Current().corners;
    EXPECT_NEAR(c[0][0], 150, 1e-3);
    EXPECT_NEAR(c[0][1], 75, 1e-3);
    EXPECT_NEAR(c[3][0], 350, 1e-3);
    EXPECT_NEAR(c[3][1], 175, 1e-3);
    EXPECT_NEAR(c[1][0], 350, 1e-3);
    EXPECT_NEAR(c[2][1], 175, 1e-3);
}

TEST(SpriteMatrixBuild, FactorsInOrder) {
    // Origin (0, 0, 0) so that no shift is added.
    const float a0 = 0.4f, a1 = -0.7f, a2 = 1.1f;
    struct Case {
        const char* order;
        float expected[16];
    };
    Case cases[4] = {{"zx", {}}, {"xq", {}}, {"", {}}, {"q", {}}};
    // With an order string, angles go by place and not by axis: z, the first letter, takes
    // angles[0] and x takes angles[1].
    Product(cases[0].expected, {Axis('z', a0), Axis('x', a1)});  // angles[2] unused
    // The unknown letter ends the reading, and the x turn before it stays.
    Product(cases[1].expected, {Axis('x', a0)});
    // Here angles go by axis: 0 turns about x, 1 about y and 2 about z, applied in the order z, x,
    // y.
    Product(cases[2].expected, {Axis('z', a2), Axis('x', a0), Axis('y', a1)});
    MakeIdentityMatrix(cases[3].expected);  // starts with another letter: no rotation
    for (const Case& c : cases) {
        auto s = Sized(40, 40);
        s->SetOriginMode(0x11);
        KestSpriteMatrix& b = s->builder;
        b.params.order = c.order;
        b.params.angles[0] = a0;
        b.params.angles[1] = a1;
        b.params.angles[2] = a2;
        b.Build(s.get());
        // ExpectMatrixNear reports its own line, so the trace is what tells which order failed.
        SCOPED_TRACE(c.order);
        ExpectMatrixNear(s->GetMatrix(), c.expected);
    }

    // "xyzx": three letters at most.
    auto s = Sized(40, 40);
    s->SetOriginMode(0x11);
    s->builder.params.order = "xyzx";
    s->builder.params.angles[0] = a0;
    s->builder.params.angles[1] = a1;
    s->builder.params.angles[2] = a2;
    s->builder.Build(s.get());
    float xyz[16];
    Product(xyz, {Axis('x', a0), Axis('y', a1), Axis('z', a2)});
    ExpectMatrixNear(s->GetMatrix(), xyz);

    // Scale, skew, rotation, second scale and perspective, each on the right.
    auto all = Sized(40, 40);
    all->SetOriginMode(0x11);
    KestSpriteMatrix::Params& p = all->builder.params;
    p.scale[0] = 2;
    p.scale[1] = 3;
    p.skew[0] = 0.5f;
    p.skew[1] = 0.25f;
    p.angles[2] = a2;
    p.scale2[0] = -1;
    p.perspective = 1;
    all->builder.Build(all.get());
    float scale[16], skew[16], scale2[16], persp[16], expected[16];
    MakeIdentityMatrix(scale);
    scale[0] = 2;
    scale[5] = 3;
    MakeIdentityMatrix(skew);
    skew[1] = 0.25f;
    skew[4] = 0.5f;
    // The skew is two shears in turn, x by 0.5 y and then y by 0.25 of the new x. That leaves 0.5
    // * 0.25 + 1 = 1.125 here and a determinant of 1.
    skew[5] = 0.5f * 0.25f + 1;
    MakeIdentityMatrix(scale2);
    // The mirror comes after the rotation. It does not commute with it, so merging it into the
    // first scale would give another matrix.
    scale2[0] = -1;
    MakeIdentityMatrix(persp);
    // w becomes 1 + 0.001 z, so a point at z = 1000 is drawn at half size.
    persp[11] = 0.001f;
    Product(expected, {scale, skew, Axis('z', a2), scale2, persp});
    ExpectMatrixNear(all->GetMatrix(), expected);
    // result keeps the same matrix that Build hands to the sprite.
    ExpectMatrixNear(all->builder.result, expected);
}

TEST(SpriteMatrixBuild, PerspectiveAndTheOriginShift) {
    // Perspective 1 alone still shifts about the origin (centre 20, 10).
    auto s = Sized(40, 20);
    s->builder.params.perspective = 1;
    s->builder.Build(s.get());
    float persp[16], expected[16];
    MakeIdentityMatrix(persp);
    persp[11] = 0.001f;
    Product(expected, {Translation(-20, -10, 0), persp, Translation(20, 10, 0)});
    ExpectMatrixNear(s->GetMatrix(), expected);

    // Perspective 0 with nothing set: no shift, the identity.
    auto n = Sized(40, 20);
    n->builder.Build(n.get());
    MakeIdentityMatrix(expected);
    ExpectMatrixNear(n->GetMatrix(), expected, 0);

    // Perspective 2 is centred on the screen (400, 300), after the shift.
    auto c = Sized(40, 20);
    c->SetPosition(100, 50, 7);
    c->builder.params.perspective = 2;
    c->builder.params.angles[0] = 0.5f;
    c->builder.Build(c.get());
    // The offset from the screen centre is (-300, -250, 7). It is added before the perspective and
    // taken off after it, because UpdateDrawState applies the sprite's position itself.
    Product(expected, {Translation(-20, -10, 0), Axis('x', 0.5f), Translation(20, 10, 0),
                       Translation(100 - 400, 50 - 300, 7), persp, Translation(400 - 100, 300 - 50, -7)});
    ExpectMatrixNear(c->GetMatrix(), expected);

    // An explicit origin.
    auto e = Sized(40, 20);
    e->SetOrigin(3, 4, 5);
    e->builder.params.angles[2] = 0.25f;
    e->builder.Build(e.get());
    // The z of an explicit origin takes part in the shift as well.
    Product(expected, {Translation(-3, -4, -5), Axis('z', 0.25f), Translation(3, 4, 5)});
    ExpectMatrixNear(e->GetMatrix(), expected);
}

}  // namespace
