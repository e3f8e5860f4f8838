/*
 * Checks how a quad blit maps a source picture onto a four-cornered destination: which pixels it
 * writes, which source pixel lands on each, and how the two are combined. Many tests number the
 * source pixels by position and draw onto a canvas filled with a marker colour, so the result
 * shows both the covered area and where a sample came from. Others draw the same picture by two
 * routes that must agree, such as a plain copy or a pixel-by-pixel walk. Corners are passed as
 * top-left, top-right, bottom-left, bottom-right, not in order around the outline.
 */
#include <chrono>
#include <cmath>
#include <random>

#include "display/bg_quad.h"
#include "display/pixel_ops.h"
#include "display/support/bg_helpers.h"
#include "pixel/simd_level.h"

namespace {

using display_test::kUntouched;

class QuadTest : public BgTestBase {
protected:
    // An alpha-less destination of untouched pixels.
    ref_ptr<IGBg> Canvas(int w, int h, bool alpha = false) {
        // The marker fill has to come before the drawing under test, since the tests tell written
        // pixels from unwritten ones by comparing with kUntouched.
        ref_ptr<IGBg> bg = NewBg(w, h, alpha);
        bg->Fill(kUntouched, nullptr);
        return bg;
    }
    // A numbered alpha-less source: pixel (x, y) = y << 8 | x.
    ref_ptr<IGBg> Source(int w, int h) {
        ref_ptr<IGBg> bg = NewBg(w, h, false);
        Number(bg.get(), 0);
        return bg;
    }
    // Col and Row undo the numbering of Source. Each coordinate has one byte, so they hold for
    // sources up to 256 pixels a side; 0x0305 is column 5, row 3.
    static int Col(uint32_t p) { return p & 0xFF; }
    static int Row(uint32_t p) { return (p >> 8) & 0xFF; }
};

// The right and bottom coordinates are exclusive: 10 is the edge after pixel 9, so this outline
// covers exactly 10x10 pixels.
const POINT kSquare10[4] = {{0, 0}, {10, 0}, {0, 10}, {10, 10}};

// A quad mapping a picture 1:1 is a plain copy, its edge rows and columns
// included, wherever it lands and whichever way its spans are stepped.
TEST_F(QuadTest, AOneToOneQuadIsAPlainCopy) {
    ref_ptr<IGBg> src = Source(10, 7);
    const POINT srcq[4] = {{0, 0}, {10, 0}, {0, 7}, {10, 7}};
    // The last position hangs over the top-left of the canvas. Canvas pixel (0, 0) must then show
    // source pixel (4, 3), so sampling has to be advanced past the hidden part instead of starting
    // at the source's corner.
    for (POINT at : {POINT{0, 0}, POINT{3, 2}, POINT{-4, -3}}) {
        for (bool exclusive : {false, true}) {
            SCOPED_TRACE(testing::Message() << at.x << "," << at.y << (exclusive ? " exclusive" : ""));
            ref_ptr<IGBg> quad = Canvas(14, 12);
            ref_ptr<IGBg> copy = Canvas(14, 12);
            const POINT dstq[4] = {{at.x, at.y}, {at.x + 10, at.y}, {at.x, at.y + 7}, {at.x + 10, at.y + 7}};
            EXPECT_EQ(quad->BltQuad(src.get(), srcq, dstq, 255, nullptr, exclusive, 0), S_OK);
            copy->Blt(src.get(), at.x, at.y, 255, nullptr, nullptr, nullptr, 0);
            EXPECT_EQ(Pixels(quad.get()), Pixels(copy.get()));
        }
    }
    // A part of the source, and the parallelogram path.
    ref_ptr<IGBg> quad = Canvas(14, 12);
    ref_ptr<IGBg> copy = Canvas(14, 12);
    const RECT part{2, 1, 9, 6};
    // Three corners are enough here: top-left, top-right and bottom-left. They span 12 - 5 = 7 by
    // 9 - 4 = 5 pixels, the size of the source part, so the mapping stays 1:1.
    const POINT pts[3] = {{5, 4}, {12, 4}, {5, 9}};
    EXPECT_EQ(quad->BltRectToQuad(src.get(), &part, pts, 255, nullptr, 0), S_OK);
    copy->Blt(src.get(), 5, 4, 255, &part, nullptr, nullptr, 0);
    EXPECT_EQ(Pixels(quad.get()), Pixels(copy.get()));
}

// A scaled quad fills its whole destination rectangle: the source's first
// and last rows and columns land on the destination's edges, each source
// pixel covers the destination pixels whose centres map into it, and
// nothing outside the rectangle is touched.
TEST_F(QuadTest, AScaledQuadReachesTheDestinationEdges) {
    ref_ptr<IGBg> src = Source(10, 10);
    struct Case {
        int w, h;
    } cases[] = {{20, 20}, {30, 10}, {7, 13}, {5, 5}, {10, 1}, {1, 10}, {23, 17}};
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.w << "x" << c.h);
        // The canvas leaves a border of two pixels on each side of the rectangle, so a write one
        // step too far in any direction is seen.
        ref_ptr<IGBg> dst = Canvas(c.w + 4, c.h + 4);
        const POINT dstq[4] = {{2, 2}, {2 + c.w, 2}, {2, 2 + c.h}, {2 + c.w, 2 + c.h}};
        EXPECT_EQ(dst->BltQuad(src.get(), kSquare10, dstq, 255, nullptr, false, 0), S_OK);
        for (int y = 0; y < c.h + 4; ++y)
            for (int x = 0; x < c.w + 4; ++x) {
                const uint32_t p = At(dst.get(), x, y);
                const int dx = x - 2, dy = y - 2;
                if (dx < 0 || dy < 0 || dx >= c.w || dy >= c.h) {
                    ASSERT_EQ(p, kUntouched) << x << "," << y;
                    continue;
                }
                // The pixel's centre, (d + 0.5) / w of the source; a centre
                // exactly on a boundary between two source pixels may take either.
                auto near = [](int got, int d, int w) {
                    // This is (d + 0.5) * 10 / w in whole numbers, 10 being the source's side. For
                    // w = 20 and d = 3 it is 70 / 40, so source pixel 1. For w = 7 and d = 3 it is
                    // 70 / 14 = 5 exactly, a boundary, so 5 and 4 both pass.
                    const int num = (2 * d + 1) * 10, den = 2 * w;
                    return got == num / den || (num % den == 0 && got == num / den - 1);
                };
                ASSERT_TRUE(near(Col(p), dx, c.w)) << x << "," << y << ": column " << Col(p);
                ASSERT_TRUE(near(Row(p), dy, c.h)) << x << "," << y << ": row " << Row(p);
            }
        // The corner values are fixed only when the picture is not shrunk. At a height of 1 the
        // single row samples the middle of the source, row 4 or 5, and not its first row.
        if (c.w >= 10 && c.h >= 10) {
            EXPECT_EQ(At(dst.get(), 2, 2), 0u) << "the source's first pixel at the top-left";
            EXPECT_EQ(At(dst.get(), 1 + c.w, 1 + c.h), 0x0909u) << "its last at the bottom-right";
        }
    }
}

TEST_F(QuadTest, DoubledSizeUsesEverySourcePixelTwice) {
    ref_ptr<IGBg> src = Source(10, 10);
    ref_ptr<IGBg> dst = Canvas(20, 20);
    const POINT big[4] = {{0, 0}, {20, 0}, {0, 20}, {20, 20}};
    dst->BltQuad(src.get(), kSquare10, big, 255, nullptr, false, 0);
    // Doubling never puts a centre on a boundary, so the match can be exact: destination pixel 7
    // has its centre at 7.5 / 2 = 3.75 and reads source pixel 3.
    for (int y = 0; y < 20; ++y)
        for (int x = 0; x < 20; ++x) ASSERT_EQ(At(dst.get(), x, y), uint32_t(y / 2) << 8 | uint32_t(x / 2)) << x << "," << y;
}

// Turned a quarter, the quad reads the source's columns down the rows:
// every source pixel once, the edges included.
TEST_F(QuadTest, AQuarterTurnKeepsEveryPixel) {
    ref_ptr<IGBg> src = Source(6, 4);
    ref_ptr<IGBg> dst = Canvas(6, 8);
    // Source top-left to (4, 0), top-right to (4, 6), bottom-left to (0, 0).
    const POINT srcq[4] = {{0, 0}, {6, 0}, {0, 4}, {6, 4}};
    const POINT dstq[4] = {{4, 0}, {4, 6}, {0, 0}, {0, 6}};
    EXPECT_EQ(dst->BltQuad(src.get(), srcq, dstq, 255, nullptr, false, 0), S_OK);
    for (int y = 0; y < 8; ++y)
        for (int x = 0; x < 6; ++x) {
            // Source columns run down the canvas and source rows run from right to left. Pixel (3,
            // 0) reads source (0, 0), and pixel (0, 5) reads column 5 of row 3, which is 0x0305.
            const uint32_t want = x < 4 && y < 6 ? uint32_t(3 - x) << 8 | uint32_t(y) : kUntouched;
            EXPECT_EQ(At(dst.get(), x, y), want) << x << "," << y;
        }
}

TEST_F(QuadTest, ClipKeepsTheSameSamples) {
    ref_ptr<IGBg> src = Source(10, 10);
    ref_ptr<IGBg> full = Canvas(12, 12);
    ref_ptr<IGBg> cut = Canvas(12, 12);
    full->BltQuad(src.get(), kSquare10, kSquare10, 255, nullptr, false, 0);
    // The clip's right and bottom are exclusive, leaving 4x3 pixels. The first one, (3, 2), must
    // still hold 0x0203: clipping skips samples and does not shift the picture to the clip's
    // corner.
    const RECT clip{3, 2, 7, 5};
    cut->BltQuad(src.get(), kSquare10, kSquare10, 255, &clip, false, 0);
    for (int y = 0; y < 12; ++y)
        for (int x = 0; x < 12; ++x) {
            const bool inside = x >= 3 && x < 7 && y >= 2 && y < 5;
            EXPECT_EQ(At(cut.get(), x, y), inside ? At(full.get(), x, y) : kUntouched) << x << "," << y;
        }
}

// Spans of the filled outline, row by row: {first x, count}, count 0 for none.
std::vector<std::pair<int, int>> Spans(IGBg* bg) {
    int w = 0, h = 0;
    bg->GetSize(&w, &h);
    std::vector<std::pair<int, int>> out;
    for (int y = 0; y < h; ++y) {
        int first = -1, count = 0;
        for (int x = 0; x < w; ++x)
            if (bg->GetRows()[y][x] != kUntouched) {
                if (first < 0) first = x;
                ++count;
            }
        out.push_back({first, count});
    }
    return out;
}

TEST_F(QuadTest, OutlineShapes) {
    ref_ptr<IGBg> src = Source(40, 40);
    const POINT srcq[4] = {{0, 0}, {39, 0}, {0, 39}, {39, 39}};
    {
        SCOPED_TRACE("diamond");
        ref_ptr<IGBg> dst = Canvas(24, 24);
        const POINT diamond[4] = {{10, 0}, {20, 10}, {0, 10}, {10, 20}};
        EXPECT_EQ(dst->BltQuad(src.get(), srcq, diamond, 255, nullptr, false, 0), S_OK);
        const auto s = Spans(dst.get());
        // Pixels whose centres lie inside: left edges in, right edges out.
        EXPECT_EQ(s[0], std::make_pair(9, 1));
        // At y = 9.5 the edges are at 0.5 and 19.5, so pixels 0 to 18 are drawn, 19 of them.
        EXPECT_EQ(s[9], std::make_pair(0, 19));
        EXPECT_EQ(s[10], std::make_pair(0, 19));
        EXPECT_EQ(s[19], std::make_pair(9, 1));
        EXPECT_EQ(s[20].second, 0);
    }
    {
        SCOPED_TRACE("shear");
        ref_ptr<IGBg> dst = Canvas(20, 12);
        const POINT shear[4] = {{0, 0}, {10, 0}, {4, 10}, {14, 10}};
        dst->FillQuad(shear, 0x123456, 255, nullptr, 0);
        const auto s = Spans(dst.get());
        EXPECT_EQ(s[0], std::make_pair(0, 10));
        EXPECT_EQ(s[4], std::make_pair(2, 10));  // the edge at 1.8: pixel 2's centre is the first inside
        // At y = 9.5 the left edge is at 3.8 and the right one at 13.8, so the span is pixels 4 to
        // 13. The width stays 10 while the start moves.
        EXPECT_EQ(s[9], std::make_pair(4, 10));
        EXPECT_EQ(s[10].second, 0);
    }
    {
        SCOPED_TRACE("dart");
        ref_ptr<IGBg> dst = Canvas(12, 12);
        // Followed from top-left to top-right, bottom-right and bottom-left, the sides of this
        // outline cross. Such a shape is not an error: both calls return S_OK and draw nothing.
        const POINT dart[4] = {{0, 0}, {10, 10}, {0, 10}, {5, 1}};
        EXPECT_EQ(dst->BltQuad(src.get(), srcq, dart, 255, nullptr, false, 0), S_OK);
        EXPECT_EQ(dst->FillQuad(dart, 0x123456, 255, nullptr, 0), S_OK);
        for (uint32_t p : Pixels(dst.get())) EXPECT_EQ(p, kUntouched);
    }
}

TEST_F(QuadTest, ModesAndOpacity) {
    ref_ptr<IGBg> src = Source(10, 10);
    ref_ptr<IGBg> plain = Canvas(10, 10);
    // With opacity 0 the call succeeds even though mode 5 is refused further down, so having
    // nothing to draw takes precedence over an unknown mode.
    EXPECT_EQ(plain->BltQuad(src.get(), kSquare10, kSquare10, 0, nullptr, false, 5), S_OK);
    // An opacity of 0x100 draws nothing; it is not clamped to 255.
    EXPECT_EQ(plain->BltQuad(src.get(), kSquare10, kSquare10, 0x100, nullptr, false, 0), S_OK);
    for (uint32_t p : Pixels(plain.get())) EXPECT_EQ(p, kUntouched);
    // The refusal must come before the first write, which the loop below confirms.
    EXPECT_EQ(plain->BltQuad(src.get(), kSquare10, kSquare10, 255, nullptr, false, 5), E_FAIL);
    for (uint32_t p : Pixels(plain.get())) EXPECT_EQ(p, kUntouched);

    // A destination with alpha ignores the mode.
    ref_ptr<IGBg> alpha = Canvas(10, 10, true);
    EXPECT_EQ(alpha->BltQuad(src.get(), kSquare10, kSquare10, 255, nullptr, false, 5), S_OK);
    // The sample for (3, 4) is 0x0403, and the alpha byte becomes 0xFF because a source without
    // alpha counts as opaque.
    EXPECT_EQ(At(alpha.get(), 3, 4), 0xFF000403u);
}

TEST_F(QuadTest, PerPixelRules) {
    ref_ptr<IGBg> grey = NewBg(10, 10, false);
    grey->Fill(0x33C86432, nullptr);  // alpha byte 0x33 is ignored as a source
    ref_ptr<IGBg> half = NewBg(10, 10, true);
    half->Fill(0x80C86432, nullptr);
    // The parts of this value are chosen to tell the rules apart: alpha 0x10 shows whether the
    // destination's alpha is kept, and red 0xF0 is high enough to saturate when the source's 0xC8
    // is added.
    const uint32_t d0 = 0x10F00A00;
    struct Case {
        const char* name;
        // A plain pointer that owns nothing; grey and half hold the references and must outlive
        // the table.
        IGBg* src;
        bool dst_alpha;
        int opacity, mode;
        uint32_t want;
    };
    // The wanted values come from the one-pixel functions, each applied to its own copy of d0
    // because they change their first argument. This ties the quad to the same rounding as the
    // single-pixel rules.
    uint32_t add128 = d0;
    const uint32_t grey_px = 0x33C86432;
    AddPixel(&add128, &grey_px, 128);
    uint32_t blend = d0;
    const uint32_t half_px = 0x80C86432;
    BlendPixel(&blend, &half_px, 100);
    uint32_t addalpha = d0;
    AddPixelAlpha(&addalpha, &half_px, 200);
    uint32_t over = d0;
    OverPixelOpacity(&over, &half_px, 77);
    uint32_t cover = d0;
    OverPixelCoverage(&cover, &grey_px, 77);
    // The rule depends on both formats, the opacity and the mode. A full-opacity copy carries over
    // the whole word, 0x33 included, while the mix and add rows keep alpha 0x10. Source alpha at
    // opacity 255 uses MixPixel, but at 100 BlendPixel, which rounds differently. Two of the rows
    // with destination alpha pass mode 1 and still get a source-over result.
    const Case cases[] = {
        {"copy", grey.get(), false, 255, 0, 0x33C86432},
        {"copy mode 2", grey.get(), false, 255, 2, 0x33C86432},
        {"mix", grey.get(), false, 128, 0,
         0x10000000u | uint32_t(MulTable[128][0xC8] + InvMulTable[128][0xF0]) << 16 |
             uint32_t(MulTable[128][0x64] + InvMulTable[128][0x0A]) << 8 | MulTable[128][0x32]},
        {"add 128", grey.get(), false, 128, 1, add128},
        {"add 255", grey.get(), false, 255, 1, 0x10FF6E32},
        {"alpha mix", half.get(), false, 255, 0, pixel::MixPixel(d0, half_px, 0x80)},
        {"alpha blend", half.get(), false, 100, 0, blend},
        {"alpha add", half.get(), false, 200, 1, addalpha},
        {"over opacity", half.get(), true, 77, 1, over},
        {"opaque", grey.get(), true, 255, 1, 0xFFC86432},
        {"coverage", grey.get(), true, 77, 0, cover},
    };
    for (const Case& c : cases) {
        ref_ptr<IGBg> dst = NewBg(10, 10, c.dst_alpha);
        dst->Fill(d0, nullptr);
        EXPECT_EQ(dst->BltQuad(c.src, kSquare10, kSquare10, c.opacity, nullptr, false, c.mode), S_OK) << c.name;
        // Source and destination are each one flat colour, so the pixel examined does not matter
        // as long as it lies inside the quad.
        EXPECT_EQ(At(dst.get(), 4, 4), c.want) << c.name;
    }
}

TEST_F(QuadTest, RectToQuadCompletesTheParallelogram) {
    ref_ptr<IGBg> src = Source(40, 30);
    ref_ptr<IGBg> a = Canvas(200, 200);
    ref_ptr<IGBg> b = Canvas(200, 200);
    const POINT pts[3] = {{100, 100}, {150, 120}, {80, 150}};
    const RECT part{5, 5, 35, 25};
    EXPECT_EQ(a->BltRectToQuad(src.get(), &part, pts, 255, nullptr, 0), S_OK);
    const POINT srcq[4] = {{5, 5}, {35, 5}, {5, 25}, {35, 25}};
    // The fourth corner is top-right plus bottom-left minus top-left: 150 + 80 - 100 = 130 and 120
    // + 150 - 100 = 170.
    const POINT dstq[4] = {{100, 100}, {150, 120}, {80, 150}, {130, 170}};
    b->BltQuad(src.get(), srcq, dstq, 255, nullptr, false, 0);
    EXPECT_EQ(Pixels(a.get()), Pixels(b.get()));
    // This is the middle of the parallelogram. Without this check, two canvases that both stayed
    // empty would pass the comparison above.
    EXPECT_NE(At(a.get(), 115, 135), kUntouched);

    // Without a source rect the whole source is mapped.
    ref_ptr<IGBg> c = Canvas(200, 200);
    ref_ptr<IGBg> d = Canvas(200, 200);
    c->BltRectToQuad(src.get(), nullptr, pts, 255, nullptr, 0);
    const POINT wholeq[4] = {{0, 0}, {40, 0}, {0, 30}, {40, 30}};
    d->BltQuad(src.get(), wholeq, dstq, 255, nullptr, false, 0);
    EXPECT_EQ(Pixels(c.get()), Pixels(d.get()));
}

TEST_F(QuadTest, ClipReachingOutsideWritesOnlyThePicture) {
    ref_ptr<IGBg> src = Source(10, 10);
    ref_ptr<IGBg> a = Canvas(8, 8);
    ref_ptr<IGBg> b = Canvas(8, 8);
    // The outline covers the whole 8x8 canvas and reaches beyond it on all sides, so only the
    // canvas bounds can stop the writes, and the fill below must reach all 64 pixels.
    const POINT wide[4] = {{-20, -20}, {30, -20}, {-20, 30}, {30, 30}};
    const RECT huge{-100, -100, 100, 100};
    a->BltQuad(src.get(), kSquare10, wide, 255, &huge, false, 0);
    b->BltQuad(src.get(), kSquare10, wide, 255, nullptr, false, 0);
    EXPECT_EQ(Pixels(a.get()), Pixels(b.get()));
    ref_ptr<IGBg> f = Canvas(8, 8);
    f->FillQuad(wide, 0x010203, 255, &huge, 0);
    for (uint32_t p : Pixels(f.get())) EXPECT_EQ(p, 0x00010203u);
}

TEST_F(QuadTest, FarCornersNeitherOverflowNorWalkUnseenRows) {
    ref_ptr<IGBg> src = Source(4, 4);
    ref_ptr<IGBg> dst = Canvas(8, 8);
    // The sides are 4000000000 long, more than a signed 32-bit integer can hold (2147483647), so
    // differences between corners need a wider type.
    const POINT far[4] = {{-2000000000, -2000000000}, {2000000000, -2000000000},
                          {-2000000000, 2000000000}, {2000000000, 2000000000}};
    const POINT srcq[4] = {{0, 0}, {4, 0}, {0, 4}, {4, 4}};
    const auto start = std::chrono::steady_clock::now();
    EXPECT_EQ(dst->BltQuad(src.get(), srcq, far, 255, nullptr, false, 0), S_OK);
    // Mode 1 adds, so this call builds on the zeros left by the blit: 15 * 128 / 255 floors to 7,
    // which gives the 0x07 in each colour byte below.
    EXPECT_EQ(dst->FillQuad(far, 0x0F0F0F, 128, nullptr, 1), S_OK);
    // A hang guard: walking the unseen rows would take minutes.
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(10));
    // Both steps truncate to 0 over four billion pixels: every pixel reads (0, 0).
    for (uint32_t p : Pixels(dst.get())) EXPECT_EQ(p, 0x00070707u);

    // A parallelogram whose computed fourth corner leaves the 32-bit range.
    ref_ptr<IGBg> par = Canvas(8, 8);
    const POINT pts[3] = {{0, 0}, {2000000000, 0}, {0, 2000000000}};
    EXPECT_EQ(par->BltRectToQuad(src.get(), nullptr, pts, 255, nullptr, 0), S_OK);
    // Eight pixels out of two billion cover a tiny part of the 4x4 source, so the whole canvas
    // reads source pixel (0, 0), whose number is 0.
    for (uint32_t p : Pixels(par.get())) EXPECT_EQ(p, 0u);
}

TEST_F(QuadTest, SamplesOutsideTheSourceLeaveTheDestination) {
    // The source quad reaches past the 6x6 source: those pixels stay.
    ref_ptr<IGBg> src = NewBg(6, 6, true);
    src->Fill(0xFF204060, nullptr);
    for (bool alpha_dst : {false, true}) {
        ref_ptr<IGBg> dst = Canvas(12, 12, alpha_dst);
        // The source and destination quads are the same, so the mapping is 1:1 and destination
        // pixels from 6 on have no source pixel behind them.
        const POINT srcq[4] = {{0, 0}, {12, 0}, {0, 12}, {12, 12}};
        const POINT dstq[4] = {{0, 0}, {12, 0}, {0, 12}, {12, 12}};
        EXPECT_EQ(dst->BltQuad(src.get(), srcq, dstq, 255, nullptr, false, 0), S_OK);
        for (int y = 0; y < 12; ++y)
            for (int x = 0; x < 12; ++x) {
                const bool inside = x < 6 && y < 6;
                // Without destination alpha the expected colour is not the source colour itself,
                // because MixPixel at weight 255 stops slightly short: from 0 towards 255 it
                // reaches 254.
                const uint32_t want = !inside ? kUntouched : alpha_dst ? 0xFF204060u
                                                                        : pixel::MixPixel(kUntouched, 0xFF204060, 255);
                EXPECT_EQ(At(dst.get(), x, y), want) << alpha_dst << " " << x << "," << y;
            }
    }
}

// Each span's samples are gathered and combined as a run; that gives what
// the walk gives pixel by pixel, for every pairing of formats, opacity and
// mode, on turned, scaled, mirrored and clipped outlines whose source
// corners reach past the source, at every vector level, from sources small
// and too wide for the vector gather.
TEST_F(QuadTest, SpansGiveWhatThePixelByPixelWalkGives) {
    // A fixed seed makes the pictures and clips repeatable, so the quad number in a failure trace
    // leads to the same case on the next run.
    std::mt19937 rng(11);
    // A stand-like source (clear, opaque and soft runs) with alpha, and the
    // same pixels where the alpha byte does not count.
    auto source = [&](int w, int h, bool alpha) {
        ref_ptr<IGBg> bg = NewBg(w, h, alpha);
        for (int y = 0; y < h; ++y)
            for (int x = 0; x < w; ++x) {
                // Cells of 5x3 pixels cycle through four kinds: clear, opaque, and two with random
                // alpha. Spans therefore cross from one kind to another at short distances, inside
                // a vector step as well as between steps.
                const uint32_t r = rng(), k = (x / 5 + y / 3) % 4;
                const uint32_t a = k == 0 ? 0 : k == 1 ? 255 : r >> 24;
                Set(bg.get(), x, y, a << 24 | (rng() & 0x00FFFFFF));
            }
        return bg;
    };
    struct Source {
        int w, h;
    } sizes[] = {{40, 30}, {4100, 3}};
    struct Quad {
        POINT src[4], dst[4];
        bool clipped, exclusive;
        RECT clip;
    };
    std::vector<Quad> quads;
    for (int i = 0; i < 24; ++i) {
        Quad q{};
        // The remainders 8, 5, 4, 3 and 2 used in this loop vary turn, scale, mirroring, reach and
        // clipping at different rates, so the 24 quads combine them in many ways. The scale runs
        // from 0.5 to 2.1.
        const double angle = (i % 8) * 0.7 + 0.1, scale = 0.5 + (i % 5) * 0.4;
        const int w = 40, h = 30;
        for (int c = 0; c < 4; ++c) {
            // Bit 0 of c selects the right side and bit 1 the bottom, which gives the corner order
            // BltQuad expects. Coordinates are taken from the picture's centre, so it turns about
            // the middle of the 64x64 canvas.
            const double x = (c & 1 ? w : 0) - w / 2.0, y = (c & 2 ? h : 0) - h / 2.0;
            q.dst[c] = {int32_t(std::lround(32 + scale * (x * std::cos(angle) - y * std::sin(angle)))),
                        int32_t(std::lround(32 + scale * (x * std::sin(angle) + y * std::cos(angle))))};
            // Every third reaches past the source, every fourth is mirrored.
            const int reach = i % 3 == 0 ? 6 : 0;
            const int sx = c & 1 ? w + reach : -reach, sy = c & 2 ? h + reach : -reach;
            // Mirroring swaps left and right, reach included: with w = 40 and a reach of 6, -6
            // becomes 46 and 46 becomes -6.
            q.src[c] = {i % 4 == 0 ? w - sx : sx, sy};
        }
        q.exclusive = i % 5 == 0;
        q.clipped = i % 2 == 1;
        // Left and top are at most 19 and right and bottom at least 40, so the clip is never
        // empty, and it stays within the canvas.
        q.clip = {int32_t(rng() % 20), int32_t(rng() % 20), int32_t(40 + rng() % 24), int32_t(40 + rng() % 24)};
        quads.push_back(q);
    }
    // The loops below change the active level, so the current one is remembered and set again
    // after them.
    const SimdLevel was = ActiveSimdLevel();
    for (const Source& size : sizes)
        for (bool src_alpha : {false, true}) {
            ref_ptr<IGBg> src = source(size.w, size.h, src_alpha);
            for (bool dst_alpha : {false, true})
                for (int opacity : {255, 128, 1})
                    for (int mode : {0, 1}) {
                        ref_ptr<IGBg> canvas = source(64, 64, dst_alpha);
                        // Levels above what the processor supports are left out, since their
                        // instructions could not run there.
                        for (int l = 0; l <= static_cast<int>(SupportedSimdLevel()); ++l) {
                            SetSimdLevelForTest(SimdLevel(l));
                            for (size_t i = 0; i < quads.size(); ++i) {
                                SCOPED_TRACE(testing::Message()
                                             << size.w << "x" << size.h << (src_alpha ? " with alpha" : "") << " onto "
                                             << (dst_alpha ? "alpha" : "no alpha") << " opacity " << opacity
                                             << " mode " << mode << " level " << l << " quad " << i);
                                const Quad& q = quads[i];
                                const RECT* clip = q.clipped ? &q.clip : nullptr;
                                ref_ptr<IGBg> spans = NewBg(64, 64, dst_alpha), pixels = NewBg(64, 64, dst_alpha);
                                // Both routes must start from the same random background, because
                                // blending results depend on what is already there. Copying 64 *
                                // 64 pixels in one go relies on the rows lying one after another
                                // without gaps.
                                std::copy(canvas->GetBits(), canvas->GetBits() + 64 * 64, spans->GetBits());
                                std::copy(canvas->GetBits(), canvas->GetBits() + 64 * 64, pixels->GetBits());
                                ASSERT_EQ(spans->BltQuad(src.get(), q.src, q.dst, opacity, clip, q.exclusive, mode),
                                          S_OK);
                                // BltQuadByPixel gets the same arguments and serves as the
                                // reference, so a change to the sampling or blending rules has to
                                // be made in both.
                                ASSERT_EQ(BltQuadByPixel(pixels.get(), src.get(), q.src, q.dst, opacity, clip,
                                                         q.exclusive, mode),
                                          S_OK);
                                ASSERT_EQ(Pixels(spans.get()), Pixels(pixels.get()));
                            }
                        }
                    }
        }
    SetSimdLevelForTest(was);
}

}  // namespace
