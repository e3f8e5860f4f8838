#include <chrono>

#include "display/pixel_ops.h"
#include "display/support/bg_helpers.h"

namespace {

constexpr uint32_t kUntouched = 0x00ABCDEF;

class QuadTest : public BgTestBase {
protected:
    // An alpha-less destination of untouched pixels.
    ref_ptr<IGBg> Canvas(int w, int h, bool alpha = false) {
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
    static int Col(uint32_t p) { return p & 0xFF; }
    static int Row(uint32_t p) { return (p >> 8) & 0xFF; }
};

const POINT kSquare10[4] = {{0, 0}, {10, 0}, {0, 10}, {10, 10}};

TEST_F(QuadTest, UprightCopySamplesTheRowBelow) {
    ref_ptr<IGBg> src = Source(10, 10);
    for (bool exclusive : {false, true}) {
        ref_ptr<IGBg> dst = Canvas(12, 12);
        EXPECT_EQ(dst->BltQuad(src.get(), kSquare10, kSquare10, 255, nullptr, exclusive, 0), S_OK);
        for (int y = 0; y < 12; ++y) {
            for (int x = 0; x < 12; ++x) {
                const uint32_t p = At(dst.get(), x, y);
                if (x < 10 && y < 9) {
                    EXPECT_EQ(Col(p), x) << x << "," << y;
                    EXPECT_EQ(Row(p), y + 1) << x << "," << y;
                } else {
                    // Row 9 would read source row 10; nothing outside the outline.
                    EXPECT_EQ(p, kUntouched) << x << "," << y;
                }
            }
        }
    }
}

TEST_F(QuadTest, DoubledSizeUsesEverySourcePixelTwice) {
    ref_ptr<IGBg> src = Source(10, 10);
    ref_ptr<IGBg> dst = Canvas(20, 20);
    const POINT big[4] = {{0, 0}, {20, 0}, {0, 20}, {20, 20}};
    dst->BltQuad(src.get(), kSquare10, big, 255, nullptr, false, 0);
    EXPECT_EQ(Row(At(dst.get(), 0, 0)), 0);
    int cols[10] = {}, rows[10] = {};
    for (int x = 0; x < 20; ++x) cols[Col(At(dst.get(), x, 5))]++;
    for (int y = 0; y < 19; ++y) rows[Row(At(dst.get(), 5, y))]++;
    for (int i = 0; i < 10; ++i) EXPECT_EQ(cols[i], 2) << i;
    // Rows sample half a source row further down: row 0 once, row 10 never.
    EXPECT_EQ(rows[0], 1);
    for (int i = 1; i < 10; ++i) EXPECT_EQ(rows[i], 2) << i;
    EXPECT_EQ(At(dst.get(), 5, 19), kUntouched);
}

TEST_F(QuadTest, ClipKeepsTheSameSamples) {
    ref_ptr<IGBg> src = Source(10, 10);
    ref_ptr<IGBg> full = Canvas(12, 12);
    ref_ptr<IGBg> cut = Canvas(12, 12);
    full->BltQuad(src.get(), kSquare10, kSquare10, 255, nullptr, false, 0);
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
        EXPECT_EQ(s[0], std::make_pair(9, 2));
        EXPECT_EQ(s[9], std::make_pair(0, 20));
        EXPECT_EQ(s[10], std::make_pair(1, 18));
        EXPECT_EQ(s[18], std::make_pair(9, 2));
        EXPECT_EQ(s[19].second, 0);
        EXPECT_EQ(s[20].second, 0);
    }
    {
        SCOPED_TRACE("shear");
        ref_ptr<IGBg> dst = Canvas(20, 12);
        const POINT shear[4] = {{0, 0}, {10, 0}, {4, 10}, {14, 10}};
        dst->FillQuad(shear, 0x123456, 255, nullptr, 0);
        const auto s = Spans(dst.get());
        EXPECT_EQ(s[0], std::make_pair(0, 10));
        EXPECT_EQ(s[9], std::make_pair(3, 10));  // 3.99998, not 4
        EXPECT_EQ(s[10].second, 0);
    }
    {
        SCOPED_TRACE("dart");
        ref_ptr<IGBg> dst = Canvas(12, 12);
        const POINT dart[4] = {{0, 0}, {10, 10}, {0, 10}, {5, 1}};
        EXPECT_EQ(dst->BltQuad(src.get(), srcq, dart, 255, nullptr, false, 0), S_OK);
        EXPECT_EQ(dst->FillQuad(dart, 0x123456, 255, nullptr, 0), S_OK);
        for (uint32_t p : Pixels(dst.get())) EXPECT_EQ(p, kUntouched);
    }
}

TEST_F(QuadTest, ModesAndOpacity) {
    ref_ptr<IGBg> src = Source(10, 10);
    ref_ptr<IGBg> plain = Canvas(10, 10);
    EXPECT_EQ(plain->BltQuad(src.get(), kSquare10, kSquare10, 0, nullptr, false, 5), S_OK);
    EXPECT_EQ(plain->BltQuad(src.get(), kSquare10, kSquare10, 0x100, nullptr, false, 0), S_OK);
    for (uint32_t p : Pixels(plain.get())) EXPECT_EQ(p, kUntouched);
    EXPECT_EQ(plain->BltQuad(src.get(), kSquare10, kSquare10, 255, nullptr, false, 5), E_FAIL);
    for (uint32_t p : Pixels(plain.get())) EXPECT_EQ(p, kUntouched);

    // A destination with alpha ignores the mode.
    ref_ptr<IGBg> alpha = Canvas(10, 10, true);
    EXPECT_EQ(alpha->BltQuad(src.get(), kSquare10, kSquare10, 255, nullptr, false, 5), S_OK);
    EXPECT_EQ(At(alpha.get(), 3, 4), 0xFF000503u);
}

TEST_F(QuadTest, PerPixelRules) {
    ref_ptr<IGBg> grey = NewBg(10, 10, false);
    grey->Fill(0x33C86432, nullptr);  // alpha byte 0x33 is ignored as a source
    ref_ptr<IGBg> half = NewBg(10, 10, true);
    half->Fill(0x80C86432, nullptr);
    const uint32_t d0 = 0x10F00A00;
    struct Case {
        const char* name;
        IGBg* src;
        bool dst_alpha;
        int opacity, mode;
        uint32_t want;
    };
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
    const POINT dstq[4] = {{100, 100}, {150, 120}, {80, 150}, {130, 170}};
    b->BltQuad(src.get(), srcq, dstq, 255, nullptr, false, 0);
    EXPECT_EQ(Pixels(a.get()), Pixels(b.get()));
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
    const POINT far[4] = {{-2000000000, -2000000000}, {2000000000, -2000000000},
                          {-2000000000, 2000000000}, {2000000000, 2000000000}};
    const POINT srcq[4] = {{0, 0}, {4, 0}, {0, 4}, {4, 4}};
    const auto start = std::chrono::steady_clock::now();
    EXPECT_EQ(dst->BltQuad(src.get(), srcq, far, 255, nullptr, false, 0), S_OK);
    EXPECT_EQ(dst->FillQuad(far, 0x0F0F0F, 128, nullptr, 1), S_OK);
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(2));
    // Both steps truncate to 0 over four billion pixels: every pixel reads (0, 0).
    for (uint32_t p : Pixels(dst.get())) EXPECT_EQ(p, 0x00070707u);

    // A parallelogram whose computed fourth corner leaves the 32-bit range.
    ref_ptr<IGBg> par = Canvas(8, 8);
    const POINT pts[3] = {{0, 0}, {2000000000, 0}, {0, 2000000000}};
    EXPECT_EQ(par->BltRectToQuad(src.get(), nullptr, pts, 255, nullptr, 0), S_OK);
    for (uint32_t p : Pixels(par.get())) EXPECT_EQ(p, 0u);
}

TEST_F(QuadTest, SamplesOutsideTheSourceLeaveTheDestination) {
    // The source quad reaches past the 6x6 source: those pixels stay.
    ref_ptr<IGBg> src = NewBg(6, 6, true);
    src->Fill(0xFF204060, nullptr);
    for (bool alpha_dst : {false, true}) {
        ref_ptr<IGBg> dst = Canvas(12, 12, alpha_dst);
        const POINT srcq[4] = {{0, 0}, {12, 0}, {0, 12}, {12, 12}};
        const POINT dstq[4] = {{0, 0}, {12, 0}, {0, 12}, {12, 12}};
        EXPECT_EQ(dst->BltQuad(src.get(), srcq, dstq, 255, nullptr, false, 0), S_OK);
        for (int y = 0; y < 11; ++y)
            for (int x = 0; x < 12; ++x) {
                const bool inside = x < 6 && y + 1 < 6;
                const uint32_t want = !inside ? kUntouched : alpha_dst ? 0xFF204060u
                                                                        : pixel::MixPixel(kUntouched, 0xFF204060, 255);
                EXPECT_EQ(At(dst.get(), x, y), want) << alpha_dst << " " << x << "," << y;
            }
    }
}

}  // namespace
