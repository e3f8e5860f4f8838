/*
 * Pins exact results of small value helpers: float-to-integer points, rectangle union and
 * intersection, curve interpolation, big-endian storing, font sets and font styles. The tests
 * share no state; they feed literal inputs and compare with literal results, so a change in
 * rounding, edge handling or field layout shows up as a changed number. Several of them fill the
 * output with other values first, so that a missing write is noticed.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>

#include "core/byte_order.h"
#include "core/curve.h"
#include "core/font_style.h"
#include "core/geometry.h"
#include "core/sjis.h"
#include "core/text_font_sets.h"

namespace {

// RECT is a plain struct without an equality operator, so the four edges are compared one by one.
bool Same(const RECT& a, const RECT& b) {
    return a.left == b.left && a.top == b.top && a.right == b.right && a.bottom == b.bottom;
}

TEST(ToIntPoint, TruncatesTowardZero) {
    // Rounding down would turn -2.9 into -3; dropping the fraction gives -2.
    POINT p = ToIntPoint(KestPointF{2.9f, -2.9f});
    EXPECT_EQ(p.x, 2);
    EXPECT_EQ(p.y, -2);
    p = ToIntPoint(-0.5f, 0.99f);
    EXPECT_EQ(p.x, 0);
    EXPECT_EQ(p.y, 0);
}

TEST(ToIntPoint, UnrepresentableGivesIntMinNotUndefined) {
    const float nan = std::numeric_limits<float>::quiet_NaN();
    // NaN has no integer value and 3e9 is above INT32_MAX (2147483647), so a plain cast would be
    // undefined for both.
    POINT p = ToIntPoint(nan, 3e9f);
    EXPECT_EQ(p.x, INT32_MIN);
    EXPECT_EQ(p.y, INT32_MIN);
    // The y value is exactly INT32_MIN and converts normally; -3e9 is out of range and ends at the
    // same number.
    p = ToIntPoint(-3e9f, -2147483648.0f);
    EXPECT_EQ(p.x, INT32_MIN);
    EXPECT_EQ(p.y, INT32_MIN);
}

TEST(Rects, UnionHasNoSpecialCaseForEmpty) {
    RECT out{};
    const RECT a{10, 20, 30, 40};
    const RECT zero{0, 0, 0, 0};
    EXPECT_EQ(UnionRect(out, a, zero), &out);
    // The union takes the smaller left and top and the larger right and bottom: min(10, 0) = 0,
    // max(30, 0) = 30. An empty rectangle at the origin thus still stretches the result to the
    // origin.
    EXPECT_TRUE(Same(out, RECT{0, 0, 30, 40}));
    // Inverted inputs are taken as they are.
    UnionRect(out, RECT{5, 5, 1, 1}, RECT{3, 7, 4, 8});
    EXPECT_TRUE(Same(out, RECT{3, 5, 4, 8}));
}

TEST(Rects, IntersectOverlapAndEdgeContact) {
    RECT out{1, 2, 3, 4};
    EXPECT_TRUE(IntersectRect(out, RECT{0, 0, 10, 10}, RECT{5, -5, 20, 6}));
    // Left is max(0, 5) = 5, top max(0, -5) = 0, right min(10, 20) = 10 and bottom min(10, 6) = 6.
    EXPECT_TRUE(Same(out, RECT{5, 0, 10, 6}));
    // Sharing only an edge is empty and zeroes out.
    out = RECT{1, 2, 3, 4};
    EXPECT_FALSE(IntersectRect(out, RECT{0, 0, 10, 10}, RECT{10, 0, 20, 10}));
    EXPECT_TRUE(Same(out, RECT{0, 0, 0, 0}));
    out = RECT{1, 2, 3, 4};
    EXPECT_FALSE(IntersectRect(out, RECT{0, 0, 10, 10}, RECT{0, 10, 10, 20}));
    EXPECT_TRUE(Same(out, RECT{0, 0, 0, 0}));
}

TEST(Rects, PointerFormsAllowOutToBeAnInput) {
    RECT a{0, 0, 10, 10};
    const RECT b{5, 5, 20, 20};
    // The output is the first input here and the second one in the intersection below, so neither
    // function may clear its output before it has read both inputs.
    EXPECT_EQ(UnionRect(&a, &a, &b), &a);
    EXPECT_TRUE(Same(a, RECT{0, 0, 20, 20}));
    RECT c{0, 0, 10, 10};
    const RECT d{5, 5, 20, 20};
    EXPECT_TRUE(IntersectRect(&c, &d, &c));
    EXPECT_TRUE(Same(c, RECT{5, 5, 10, 10}));
    // A null output is reported through the return value, not written to.
    EXPECT_FALSE(IntersectRect(nullptr, &c, &d));
    EXPECT_EQ(UnionRect(nullptr, &c, &d), nullptr);
}

TEST(InterpolateByCurve, TableOverDuration100From0To255) {
    // Time 99 shows how close each curve gets before the end, and time 100 that the end value is
    // hit exactly. Fractions are cut: linear at 25 is 63.75, giving 63, and row 1 is 255 * (1 -
    // 0.75 * 0.75) = 111.56, giving 111.
    const int ts[] = {0, 25, 50, 75, 99, 100};
    const int expected[6][6] = {
        {0, 63, 127, 191, 252, 255},  // linear
        {0, 111, 191, 239, 254, 255},
        {0, 97, 180, 235, 254, 255},
        {0, 19, 74, 157, 250, 255},
        {0, 37, 127, 217, 254, 255},
        {0, 0, 0, 0, 0, 255},  // unknown curve: from until the end
    };
    for (int curve = 0; curve < 6; ++curve)
        for (int i = 0; i < 6; ++i)
            EXPECT_EQ(InterpolateByCurve(curve, 100, ts[i], 0, 255), expected[curve][i])
                << "curve " << curve << " t " << ts[i];
}

TEST(InterpolateByCurve, NegativeResultTruncatesTowardZero) {
    // The weight at half time is about 0.2929, so the value is -100 + 200 * 0.2929 = -41.42. The
    // cut must come after the addition: cutting 58.58 to 58 first would give -42.
    EXPECT_EQ(InterpolateByCurve(3, 100, 50, -100, 100), -41);
}

// From and to unsigned: a value that bends time up to the duration itself.
TEST(InterpolateByCurveU, UnsignedEnds) {
    // 4000000000 does not fit a signed 32-bit integer, so this form must not pass its ends through
    // int.
    EXPECT_EQ(InterpolateByCurveU(kCurveLinear, 100, 50, 0, 4000000000u), 2000000000u);
    EXPECT_EQ(InterpolateByCurveU(kCurveSineIn, 100, 100, 0, 4000000000u), 4000000000u);
    EXPECT_EQ(InterpolateByCurveU(kCurveLinear, 100, -1, 7, 9), 7u);
    // An unknown curve stays at the start value before the end, as in the signed form.
    EXPECT_EQ(InterpolateByCurveU(9, 100, 50, 7, 9), 7u);
    EXPECT_EQ(InterpolateByCurveU(kCurveLinear, 0, 0, 7, 7), 7u);
}

TEST(InterpolateByCurve, BoundsAreTestedBeforeDividing) {
    // With a duration of 0, t = 0 already counts as the end (t >= duration) and gives 9, while t =
    // -1 is before the start and gives 3. Neither case may reach the division by the duration.
    EXPECT_EQ(InterpolateByCurve(0, 0, 0, 3, 9), 9);
    EXPECT_EQ(InterpolateByCurve(0, 0, -1, 3, 9), 3);
    EXPECT_EQ(InterpolateByCurve(4, -10, -5, 3, 9), 9);  // t >= duration first
    EXPECT_EQ(InterpolateByCurve(4, -10, -20, 3, 9), 3);
    EXPECT_EQ(InterpolateByCurve(2, 100, 500, 3, 9), 9);
    EXPECT_EQ(InterpolateByCurve(-1, 100, 50, 3, 9), 3);
    for (int curve : {0, 1, 4, 99}) EXPECT_EQ(InterpolateByCurve(curve, 0, 7, 42, 42), 42);
}

// The weights are rounded to single precision between steps; computing them
// in double alone gives other results for these rows.
TEST(InterpolateByCurve, SinglePrecisionSteps) {
    // In the first row 1/100 as a float is slightly below 0.01, so times 1000 it is just under 10
    // and is cut to 9. That product must not itself be rounded to float, which would bring it back
    // to 10.
    struct Row {
        int curve, duration, t, from, to, expected;
    } rows[] = {
        {0, 100, 1, 0, 1000, 9},  // double: 10
        {1, 100, 1, 0, 10000, 198},  // double: 199
        {1, 100, 5, 0, 1000000, 97499},
        {2, 100, 48, 0, 1000000, 684547},  // double: 684546
        {2, 100, 68, -255, 1000000, 876274},
        {3, 1000, 47, 0, 1000000, 2723},  // double: 2724
        {3, 100, 12, -1000, -1000000, -18694},
        {4, 1000, 153, 0, 1000000, 56655},  // double: 56656
        {4, 100, 75, -1000, 1000000, 853406},
    };
    for (const Row& r : rows)
        EXPECT_EQ(InterpolateByCurve(r.curve, r.duration, r.t, r.from, r.to), r.expected)
            << "curve " << r.curve << " t " << r.t << "/" << r.duration << " " << r.from << "->" << r.to;
}

TEST(InterpolateByCurve, FullIntRangeStaysDefined) {
    // The distance between the ends is 4294967295, too large for int. Half of it added to
    // INT32_MIN is -0.5, which is cut to 0.
    EXPECT_EQ(InterpolateByCurve(0, 2, 1, INT32_MIN, INT32_MAX), 0);
    EXPECT_EQ(InterpolateByCurve(4, 1000, 999, INT32_MIN, INT32_MAX), 2147472895);
}

TEST(StoreBigEndian32, MostSignificantByteFirst) {
    uint8_t bytes[6] = {9, 9, 9, 9, 9, 9};
    // Starting at an odd offset shows that the target needs no alignment, and the 9 on either side
    // that exactly four bytes are written.
    EXPECT_EQ(StoreBigEndian32(bytes + 1, 0x11223344u), bytes + 1);
    const uint8_t want[6] = {9, 0x11, 0x22, 0x33, 0x44, 9};
    EXPECT_EQ(std::memcmp(bytes, want, 6), 0);
    uint32_t colour = 0;
    StoreBigEndian32(&colour, 0xA0B0C0D0u);  // R, G, B, A in memory order
    const uint8_t* p = reinterpret_cast<const uint8_t*>(&colour);
    EXPECT_EQ(p[0], 0xA0);
    EXPECT_EQ(p[3], 0xD0);
}

TEST(TextFontSets, DefaultsAndSet) {
    KestTextFontSets fs;
    EXPECT_EQ(fs.fixed_pitch, 0);
    EXPECT_EQ(fs.line_gap, 10);
    EXPECT_TRUE(fs.font_set.id == MakeGUID("{583F21A5-7F69-4ECB-A57D-B6EB6EC4EC6C}"));
    EXPECT_TRUE(fs.ruby_font_set.id == MakeGUID("{9DC84D2E-3D74-4B61-ACA5-3227AF9A97E1}"));
    // "ＭＳ Ｐ明朝" in Shift-JIS: full-width M, S, an ASCII space, full-width P.
    const char face[] = "\x82\x6c\x82\x72\x20\x82\x6f\x96\xbe\x92\xa9";
    EXPECT_EQ(fs.face, face);
    EXPECT_EQ(fs.ruby_face, face);

    const GUID a = MakeGUID("{00000001-0002-0003-0405-060708090A0B}");
    const GUID b = MakeGUID("{10000001-0002-0003-0405-060708090A0B}");
    // Both names are changed first, because Set takes no names and has to put the default face
    // back itself.
    fs.face = "x";
    fs.ruby_face = "y";
    EXPECT_EQ(fs.Set(a, b, 24, -3), S_OK);
    EXPECT_TRUE(fs.font_set.id == a);
    // The hash has to follow the new id, or the set would carry one that belongs to its old id.
    EXPECT_EQ(fs.font_set.hash, KestGUID(a).hash);
    EXPECT_TRUE(fs.ruby_font_set.id == b);
    EXPECT_EQ(fs.fixed_pitch, 24);
    EXPECT_EQ(fs.line_gap, -3);
    EXPECT_EQ(fs.face, face);
    EXPECT_EQ(fs.ruby_face, face);
}

TEST(FontStyle, NewStyleDecoratesNothing) {
    KestFontStyle s;
    // Values other than zero go in first, so that the comparison below proves the assignment
    // clears them.
    s.flags = 0xFFFFFFFFu;
    s.blur_y = 7;
    s = KestFontStyle();
    const uint8_t zero[sizeof(KestFontStyle)] = {};
    EXPECT_EQ(std::memcmp(&s, zero, sizeof s), 0);
    // These byte offsets, 44 and 60, fix the layout: adding or reordering fields before them fails
    // here.
    EXPECT_EQ(offsetof(KestFontStyle, edge_width), 11 * 4u);
    EXPECT_EQ(offsetof(KestFontStyle, blur_y), 15 * 4u);
}

}  // namespace
