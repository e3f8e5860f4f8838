/*
 * Checks scaled and mirrored blits, from the ScaleBlt call down to the row kernels and per-pixel
 * rules beneath it. The kernel tests pick a routine by its member and a plain or MMX choice, while
 * the closing test changes the global kernel slots and compares clipped random blits with
 * unclipped ones. Positions and steps are 16.16 fixed point: the high part picks the source pixel,
 * and in bilinear work the next eight bits are the mixing weight.
 */
#include "pixel/scale_blt.h"

#include <gtest/gtest.h>

#include <random>

#include "pixel/blend_blt.h"
#include "pixel/blend_modes_low.h"
#include "pixel/kernel_slots.h"
#include "pixel/kernel_tables.h"
#include "pixel/scale_drivers.h"
#include "pixel/scale_kernels.h"
#include "pixel/support/installed_forms.h"
#include "pixel/support/test_picture.h"

namespace {

using pixel_test::Picture;

Picture RandomPicture(std::mt19937& rng, int32_t w, int32_t h) {
    Picture p(w, h);
    for (auto& v : p.px) v = rng();
    return p;
}

// The slots are global and InstallUnder overwrites them, so SetUp saves a copy that TearDown
// writes back; otherwise the word chosen by one test would decide which kernels the next one runs.
class ScaleBltTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() { EnsureKernelsInstalled(); }
    void SetUp() override { saved_ = std::make_unique<KernelSlotSet>(PixelKernelSlots); }
    void TearDown() override { PixelKernelSlots = *saved_; }
    // The slots as the installer fills them under a feature word.
    static void InstallUnder(uint32_t word) {
        // Plain forms go in first so that a word with fewer features does not leave the SIMD forms
        // of an earlier word behind.
        InstallPlainForms(PixelKernelSlots);
        InstallSimdForms(PixelKernelSlots, word);
    }
    std::unique_ptr<KernelSlotSet> saved_;
};

// The defaults ask for mode 0, full opacity and nearest sampling; bit 0 of flags turns on
// bilinear. The source view is a local, so its address is good only until ScaleBlt returns.
bool Blit(Picture& d, PixelRect clip, PixelRect dst, Picture& s, PixelRect src, int32_t mode = 0, int32_t op = 255,
          bool keep = false, uint32_t flags = 0) {
    const PixelView sv = s.View();
    return ScaleBlt(d.View(), clip, dst, &sv, src, mode, op, keep, flags);
}

const PixelRect kAll = {-1000, -1000, 1000, 1000};

TEST_F(ScaleBltTest, ResultsAndRefusals) {
    std::mt19937 rng(1);
    Picture s = RandomPicture(rng, 100, 50);
    struct Case {
        const char* name;
        PixelRect clip, dst, src;
        int32_t mode;
        bool result, draws;
    };
    // The return value and the drawing are checked apart: a scaled blit in a mode with no path
    // returns true and draws nothing. Rects that are both reversed are refused when their extents
    // are equal, but with differing extents the mirrorings cancel and the blit draws, as
    // NearestColumns shows.
    const Case cases[] = {
        {"equal extents", kAll, {0, 0, 100, 50}, {0, 0, 100, 50}, 0, true, true},
        {"both reversed: equal, nothing", kAll, {100, 0, 0, 50}, {100, 0, 0, 50}, 0, false, false},
        {"zero extent", kAll, {0, 0, 0, 50}, {0, 0, 10, 10}, 0, false, false},
        {"clip leaves no column", {60, 0, 70, 60}, {0, 0, 50, 20}, {0, 0, 10, 10}, 0, false, false},
        {"clip leaves no row", {0, 30, 70, 60}, {0, 0, 50, 20}, {0, 0, 10, 10}, 0, false, false},
        {"mode 5 scaled: no path", kAll, {0, 0, 20, 20}, {0, 0, 10, 10}, 5, true, false},
        {"mode 21 scaled: no path", kAll, {0, 0, 20, 20}, {0, 0, 10, 10}, 21, true, false},
        {"extent 32768", kAll, {0, 0, 32768, 20}, {0, 0, 10, 10}, 0, false, false},
        {"source rect past the source", kAll, {0, 0, 20, 20}, {95, 0, 105, 10}, 0, false, false},
        {"source rect before the source", kAll, {0, 0, 20, 20}, {0, -1, 10, 10}, 0, false, false},
    };
    for (const Case& c : cases) {
        Picture d(64, 64, 0x12345678);
        EXPECT_EQ(Blit(d, c.clip, c.dst, s, c.src, c.mode), c.result) << c.name;
        bool drawn = false;
        for (uint32_t v : d.px) drawn |= v != 0x12345678;
        EXPECT_EQ(drawn, c.draws) << c.name;
    }
}

TEST_F(ScaleBltTest, NearestColumns) {
    Picture s(3, 1);
    s.px = {0xA0, 0xB0, 0xC0};
    Picture wide(4, 1);
    wide.px = {0xA0, 0xB0, 0xC0, 0xD0};
    struct Case {
        const char* name;
        PixelRect dst, src;
        Picture* from;
        std::vector<uint32_t> want;
    };
    // Three columns onto two step by 0x18000, so positions 0 and 0x18000 read columns 0 and 1.
    // Mirrored, the walk starts in the last column and goes back by the same step, reading 2 and
    // 1, which is not the plain result reversed.
    const Case cases[] = {
        {"3 to 2", {0, 0, 2, 1}, {0, 0, 3, 1}, &s, {0xA0, 0xB0}},
        {"3 to 2 mirrored", {2, 0, 0, 1}, {0, 0, 3, 1}, &s, {0xC0, 0xB0}},
        {"3 to 2 source mirrored", {0, 0, 2, 1}, {3, 0, 0, 1}, &s, {0xC0, 0xB0}},
        {"both mirrored cancel", {2, 0, 0, 1}, {3, 0, 0, 1}, &s, {0xA0, 0xB0}},
        {"2x", {0, 0, 6, 1}, {0, 0, 3, 1}, &s, {0xA0, 0xA0, 0xB0, 0xB0, 0xC0, 0xC0}},
        {"1:1 mirrored through the scaled path", {4, 0, 0, 1}, {0, 0, 4, 1}, &wide, {0xD0, 0xC0, 0xB0, 0xA0}},
    };
    for (const Case& c : cases) {
        Picture d(int32_t(c.want.size()), 1, 0xEEEEEEEE);
        EXPECT_TRUE(Blit(d, kAll, c.dst, *c.from, c.src)) << c.name;
        EXPECT_EQ(d.px, c.want) << c.name;
    }
}

// w weighs q in 256ths: 64 gives three quarters of p and one quarter of q.
uint32_t MixPixels(uint32_t p, uint32_t q, uint32_t w) { return LerpPixel(p, q, w); }

TEST_F(ScaleBltTest, BilinearGridAndEdges) {
    const uint32_t P = 0x20406080, Q = 0xE0C0A010;
    Picture s(2, 1);
    s.px = {P, Q};
    Picture d(4, 1);
    // Positions -0x4000, 0x4000, 0xC000, 0x14000: edge P, fx 64, fx 192, edge Q.
    EXPECT_TRUE(Blit(d, kAll, {0, 0, 4, 1}, s, {0, 0, 2, 1}, 0, 255, false, 1));
    EXPECT_EQ(d.px, std::vector<uint32_t>({P, MixPixels(P, Q, 64), MixPixels(P, Q, 192), Q}));
    // Mirrored: from 0x1FFFF the start moves by the step less half of V:
    // 0x1BFFF, 0x13FFF (both past the last column), 0xBFFF, 0x3FFF.
    EXPECT_TRUE(Blit(d, kAll, {4, 0, 0, 1}, s, {0, 0, 2, 1}, 0, 255, false, 1));
    // Because the walk begins one unit below 2.0, the weights are 0xBF and 0x3F, not the 192 and
    // 64 of the unmirrored blit, so the two results are not exact mirror images.
    EXPECT_EQ(d.px, std::vector<uint32_t>({Q, Q, MixPixels(P, Q, 0xBF), MixPixels(P, Q, 0x3F)}));

    // One column wide without the whole source: every pixel an edge pixel,
    // mixing its column only.
    Picture t(3, 2);
    // The rect takes column 1 only, 0x80 above 0x90; the values beside it must not show in the
    // output. The first and last output rows lie beyond the outer row centres, so they come out
    // unmixed.
    t.px = {0x10, 0x80, 0x30, 0x50, 0x90, 0x70};
    Picture e(3, 4, 0);
    EXPECT_TRUE(Blit(e, kAll, {0, 0, 3, 4}, t, {1, 0, 2, 2}, 0, 255, false, 1));
    for (int y = 0; y < 4; ++y)
        for (int x = 1; x < 3; ++x) EXPECT_EQ(e.At(x, y), e.At(0, y)) << x << "," << y;
    EXPECT_EQ(e.At(0, 0), 0x80u);
    EXPECT_EQ(e.At(0, 3), 0x90u);

    // With the whole source the left neighbour outside the rect is used.
    Picture u(4, 1);
    // The rect covers columns 1 and 2. The first sample sits at 0.75, so with the flag it mixes
    // 0x00 and 0x40 at weight 0xC0; without it the rect's edge column stands alone. The last
    // sample, at 2.25, does the same with 0x80 and 0xC0.
    u.px = {0x00, 0x40, 0x80, 0xC0};
    Picture off(4, 1), on(4, 1);
    Blit(off, kAll, {0, 0, 4, 1}, u, {1, 0, 3, 1}, 0, 255, false, 1);
    Blit(on, kAll, {0, 0, 4, 1}, u, {1, 0, 3, 1}, 0, 255, false, 1 | kScaleSampleWholeSource);
    EXPECT_EQ(off.px[0], 0x40u);
    EXPECT_EQ(on.px[0], MixPixels(0x00, 0x40, 0xC0));
    EXPECT_EQ(off.px[3], 0x80u);
    EXPECT_EQ(on.px[3], MixPixels(0x80, 0xC0, 0x40));
}

TEST_F(ScaleBltTest, VerticalFraction255) {
    // Kernel samples raise fy 255 to 256 (the lower row whole); edge pixels
    // mix with 255.
    const uint32_t top[2] = {0x00000000, 0x00000000}, bottom[2] = {0xFFFFFFFF, 0xFFFFFFFF};
    EXPECT_EQ(BilinearSample(top, bottom, 255, 0), 0xFFFFFFFFu);
    const uint32_t src[4] = {0, 0, 0xFFFFFFFF, 0xFFFFFFFF};
    uint32_t dst[2] = {};
    // The walk starts at y 0xFF00, fraction 255, and takes two pixels. The first has a right
    // neighbour and goes through the kernel; the second is the last column and mixes as an edge,
    // giving 255 * 255 / 256 = 254, or 0xFE.
    const ScaleWalk w{0, 0xFF00, 2, 1, dst, 8, 65536, 65536, src, 8};
    ScaleRowsBilinear(BilinearRowKernel(ScaleMember::Bilinear0Plain, false), {2, 2, 2, 2, {0, 0, 2, 2}}, w);
    EXPECT_EQ(dst[0], 0xFFFFFFFFu);
    EXPECT_EQ(dst[1], 0xFEFEFEFEu);
}

TEST_F(ScaleBltTest, OpacityZeroAndKeepAlpha) {
    const uint32_t d0 = 0x80102030, s0 = 0xFF405060;
    for (bool mmx : {false, true}) {
        uint32_t d[1] = {d0};
        const uint32_t s[1] = {s0};
        // At opacity 0 the colour stays, but the plain nearest form clears the alpha byte while
        // its MMX form leaves the whole pixel, so the two forms are not interchangeable for alpha.
        NearestRowKernel(ScaleMember::Nearest0Opacity, mmx)(d, 1, s, 0, 65536, 0);
        EXPECT_EQ(d[0], mmx ? d0 : 0x00102030u);
        uint32_t b[1] = {d0};
        const uint32_t pair[2] = {s0, s0};
        BilinearRowKernel(ScaleMember::Bilinear0Opacity, mmx)(b, 1, pair, pair, 0, 0, 65536, 0);
        EXPECT_EQ(b[0], d0);
    }
    std::vector<uint32_t> d(7), s(7);
    for (int i = 0; i < 7; ++i) d[i] = uint32_t(i * 0x21) << 24 | 0x111111, s[i] = 0xFF000000 | uint32_t(i * 0x10101);
    NearestRowKernel(ScaleMember::Nearest0KeepAlpha, false)(d.data(), 7, s.data(), 0, 65536, 255);
    for (int i = 0; i < 7; ++i) EXPECT_EQ(d[i], uint32_t(i * 0x21) << 24 | uint32_t(i * 0x10101)) << i;
}

TEST_F(ScaleBltTest, MemberArithmetic) {
    // Nearest 1 Opacity raises the opacity only above 128; the MMX forms of
    // mode 2 and mode 11 mix the alpha lane too.
    struct Case {
        const char* name;
        ScaleMember m;
        bool mmx;
        uint32_t d, s, o, want;
    };
    const uint32_t d = 0x80406080, s = 0x80A0C0E0;
    // In mode 2 a source alpha of 0x80 takes half the difference: 0x40 + 0x60 / 2 = 0x70. In mode
    // 11 Plain, 255 * 127 / 256 is 126, and the source's 64 makes it 190, or 0xBE; the MMX value
    // 0xC0 is 64 + 128. In the last two cases 255 * 128 / 256 is 0x7F, while 0x80 fits an opacity
    // raised to 129.
    const Case cases[] = {
        {"1 Opacity at 128", ScaleMember::Nearest1Opacity, false, d, s, 128, ScaleMemberPixel(ScaleMember::Nearest3Opacity, false, d, s, 128)},
        {"1 Opacity at 129", ScaleMember::Nearest1Opacity, false, d, s, 129, ScaleMemberPixel(ScaleMember::Nearest3Opacity, false, d, s, 130)},
        {"2 Plain", ScaleMember::Nearest2Plain, false, d, s, 255, 0x007090B0},
        {"2 Plain mmx", ScaleMember::Nearest2Plain, true, d, s, 255, 0x807090B0},
        {"11 Plain", ScaleMember::Nearest11Plain, false, 0xFFFFFFFF, 0x80404040, 255, 0x80BEBEBE},
        {"11 Plain mmx", ScaleMember::Nearest11Plain, true, 0xFFFFFFFF, 0x80404040, 255, 0xFFC0C0C0},
        {"11 Opacity bilinear mmx", ScaleMember::Bilinear11Opacity, true, 0, 0xFF808080, 128, 0x80404040},
        {"11 Opacity bilinear", ScaleMember::Bilinear11Opacity, false, 0, 0xFF808080, 128, 0x7F404040},
    };
    for (const Case& c : cases) EXPECT_EQ(ScaleMemberPixel(c.m, c.mmx, c.d, c.s, c.o), c.want) << c.name;
}

TEST_F(ScaleBltTest, RowDoublingAndAveraging) {
    const uint32_t a = 0x10203040, b = 0x30405061, c = 0xFF000001;
    const std::vector<uint32_t> src = {a, b, c};
    for (bool mmx : {false, true}) {
        // Even outputs copy a source pixel and odd ones average it with the next, each byte
        // rounded down: 0x40 and 0x61 give 0x50. With an even count the last output repeats its
        // pixel, so four outputs end in b, b although src goes on to c.
        std::vector<uint32_t> out(5);
        (mmx ? DoubleRowMmx : DoubleRow)(out.data(), 5, src.data());
        EXPECT_EQ(out, std::vector<uint32_t>({a, 0x20304050, b, 0x97202831, c}));
        std::vector<uint32_t> four(4), two(2);
        (mmx ? DoubleRowMmx : DoubleRow)(four.data(), 4, src.data());
        EXPECT_EQ(four, std::vector<uint32_t>({a, 0x20304050, b, b}));
        (mmx ? DoubleRowMmx : DoubleRow)(two.data(), 2, src.data());
        EXPECT_EQ(two, std::vector<uint32_t>({a, a}));
        (mmx ? DoubleRowReverseMmx : DoubleRowReverse)(out.data(), 5, src.data() + 2);
        EXPECT_EQ(out, std::vector<uint32_t>({c, 0x97202831, b, 0x20304050, a}));
        std::vector<uint32_t> avg(3);
        (mmx ? AverageRowsMmx : AverageRows)(avg.data(), 3, src.data(), std::vector<uint32_t>({b, c, a}).data());
        EXPECT_EQ(avg, std::vector<uint32_t>({0x20304050, 0x97202831, 0x87101820}));
    }
}

// Runs the mode 1 blend row over a single pixel; d is a copy, so the blended value comes back as
// the result and the caller's pixel stays.
uint32_t Mode1Opacity(uint32_t d, uint32_t s, uint32_t o) {
    LowModePlainRow(1, BlendVariant::Opacity)(&d, &s, 1, o);
    return d;
}

TEST_F(ScaleBltTest, AffineRows) {
    // Along a column (dx 0, dy 1.0) each affine member computes its nearest
    // member's pixel; mode 1 Opacity is the blend row's own arithmetic.
    std::mt19937 rng(21);
    Picture s = RandomPicture(rng, 3, 6);
    // Indexed by the AffineMember value, so the order must follow that enum. Count marks the one
    // entry that is checked against Mode1Opacity instead of a nearest member.
    const ScaleMember nearest[] = {
        ScaleMember::Nearest0Plain, ScaleMember::Nearest0KeepAlpha, ScaleMember::Nearest0Opacity,
        ScaleMember::Nearest0OpacityKeepAlpha, ScaleMember::Nearest1Plain, ScaleMember::Count,
        ScaleMember::Nearest2Plain, ScaleMember::Nearest2KeepAlpha, ScaleMember::Nearest2Opacity,
        ScaleMember::Nearest2OpacityKeepAlpha, ScaleMember::Nearest3Plain, ScaleMember::Nearest3Opacity,
        ScaleMember::Nearest11Plain, ScaleMember::Nearest11KeepAlpha, ScaleMember::Nearest11Opacity,
        ScaleMember::Nearest11OpacityKeepAlpha, ScaleMember::Nearest12Plain, ScaleMember::Nearest12Opacity,
        ScaleMember::Nearest14Plain, ScaleMember::Nearest14Opacity, ScaleMember::Nearest15Opacity,
    };
    for (int a = 0; a < 21; ++a)
        for (bool mmx : {false, true}) {
            const AffineRowFn row = AffineRowKernel(AffineMember(a), mmx);
            // A null kernel means the member has no form of that kind, as Mode2Plain has none for
            // MMX.
            if (!row) continue;
            std::vector<uint32_t> d(6);
            for (auto& v : d) v = rng();
            std::vector<uint32_t> want = d;
            // x stays at 1.5, in column 1. y starts at 0x8000 and moves by 0xC000, three quarters
            // of a row, so the six pixels read rows 0, 1, 2, 2, 3 and 4.
            row(d.data(), 6, s.px.data(), 0x18000, 0x8000, 0, 0xC000, s.w * 4, 77);
            for (int i = 0; i < 6; ++i) {
                const uint32_t src = s.At(1, (0x8000 + i * 0xC000) >> 16);
                want[i] = nearest[a] == ScaleMember::Count ? Mode1Opacity(want[i], src, 77)
                                                           : ScaleMemberPixel(nearest[a], mmx, want[i], src, 77);
            }
            EXPECT_EQ(d, want) << "affine member " << a << (mmx ? " mmx" : "");
        }
    EXPECT_EQ(AffineRowKernel(AffineMember::Mode2Plain, true), nullptr);

    // Affine bilinear: both weights raised (0x80 becomes 0x81); the MMX
    // forms leave the horizontal one.
    const uint32_t block[4] = {0x00000000, 0xFFFFFFFF, 0x00000000, 0xFFFFFFFF};
    for (bool mmx : {false, true}) {
        uint32_t d[1] = {0x12345678};
        AffineRowKernel(AffineMember::BilinearCopy, mmx)(d, 1, block, 0x8000, 0, 0, 0, 8, 255);
        EXPECT_EQ(d[0], mmx ? 0x7F7F7F7Fu : 0x80808080u);
    }
}

// Every mode, variant, filter and feature word: a clipped blit equals the
// same area of the unclipped one, and sources one pixel wide or tall stay
// inside (ASan sees any read past them).
TEST_F(ScaleBltTest, ClippedBlitsMatchTheUnclippedOne) {
    std::mt19937 rng(54);
    const int32_t modes[] = {0, 1, 2, 3, 11, 12, 14, 15};
    const int32_t opacities[] = {0, 1, 127, 128, 254, 255};
    for (int round = 0; round < 600; ++round) {
        if (round % 300 == 0) InstallUnder(round ? kCpuMmx : 0);
        const int32_t sw = 1 + int32_t(rng() % (round % 5 == 0 ? 1 : 9));
        const int32_t sh = 1 + int32_t(rng() % (round % 5 == 1 ? 1 : 9));
        // Up to two spare columns and rows let the rect touch the picture's edge in some rounds
        // and have real neighbours, which whole-source sampling may read, in others.
        Picture s = RandomPicture(rng, sw + int32_t(rng() % 3), sh + int32_t(rng() % 3));
        const int32_t sl = int32_t(rng() % (s.w - sw + 1)), st = int32_t(rng() % (s.h - sh + 1));
        PixelRect src = {sl, st, sl + sw, st + sh};
        if (rng() % 2) std::swap(src.left, src.right);
        if (rng() % 2) std::swap(src.top, src.bottom);
        const int32_t dw = 1 + int32_t(rng() % 20), dh = 1 + int32_t(rng() % 20);
        PixelRect dst = {int32_t(rng() % 8) - 4, int32_t(rng() % 8) - 4, 0, 0};
        dst.right = dst.left + dw, dst.bottom = dst.top + dh;
        if (rng() % 2) std::swap(dst.left, dst.right);
        if (rng() % 2) std::swap(dst.top, dst.bottom);
        const int32_t mode = modes[rng() % 8], op = opacities[rng() % 6];
        const bool keep = rng() % 2;
        const uint32_t flags = rng() % 4 | (rng() % 2 ? kScaleSampleWholeSource : 0);
        const Picture base = RandomPicture(rng, 24, 24);
        Picture whole = base, part = base;
        // The left side can be 11 while the right is as low as 4, so some clips are empty; inside
        // is then false everywhere and part must equal base.
        const PixelRect clip = {int32_t(rng() % 12), int32_t(rng() % 12), int32_t(4 + rng() % 22),
                                int32_t(4 + rng() % 22)};
        SCOPED_TRACE(::testing::Message() << "round " << round << " mode " << mode << " op " << op);
        Blit(whole, kAll, dst, s, src, mode, op, keep, flags);
        // A clip may only move where the walk starts. If it also reset the phase or changed the
        // step, the pixels inside would sample other source positions than in whole.
        Blit(part, clip, dst, s, src, mode, op, keep, flags);
        for (int32_t y = 0; y < 24; ++y)
            for (int32_t x = 0; x < 24; ++x) {
                const bool inside = x >= clip.left && x < clip.right && y >= clip.top && y < clip.bottom;
                ASSERT_EQ(part.At(x, y), inside ? whole.At(x, y) : base.px[size_t(y) * 24 + x]) << x << "," << y;
            }
    }
}

}  // namespace
