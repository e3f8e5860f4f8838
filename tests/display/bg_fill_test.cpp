/*
 * Fills pictures through FillRect and FillQuad and checks the pixels against a prediction made in
 * the test. The colour is predicted by per-pixel functions, the area of a rectangle by cutting it
 * to picture and clip, and the area of a quad by ReferenceCover, a row-by-row outline walk.
 * Outside mode 1 the two calls part at opacity 255, where FillRect writes the colour outright and
 * FillQuad still blends, so both are driven over the same pixels.
 */
#include <algorithm>
#include <random>

#include "display/pixel_ops.h"
#include "display/support/bg_helpers.h"

namespace {

using display_test::Px;
using display_test::kUntouched;

class FillTest : public BgTestBase {};

TEST_F(FillTest, RectIsCutToPictureClipAndRect) {
    struct Case {
        const char* name;
        bool has_rect;
        RECT rect;
        bool has_clip;
        RECT clip;
        RECT want;  // empty: nothing filled
    };
    // Right and bottom are exclusive, so a rect starting at x = 8 covers nothing on an 8-wide
    // picture, and {1, 1, 7, 5} cut by {3, 0, 100, 3} leaves {3, 1, 7, 3}. An inverted rect is not
    // turned round: it fills nothing and still returns S_OK.
    const Case cases[] = {
        {"whole", false, {}, false, {}, {0, 0, 8, 6}},
        {"rect reaching out", true, {-10, -10, 5, 5}, false, {}, {0, 0, 5, 5}},
        {"rect outside", true, {8, 0, 20, 6}, false, {}, {0, 0, 0, 0}},
        {"rect and clip", true, {1, 1, 7, 5}, true, {3, 0, 100, 3}, {3, 1, 7, 3}},
        {"clip outside", false, {}, true, {-5, -5, 0, 3}, {0, 0, 0, 0}},
        {"inverted rect", true, {5, 1, 2, 4}, false, {}, {0, 0, 0, 0}},
    };
    for (const Case& c : cases) {
        for (bool alpha : {false, true}) {
            ref_ptr<IGBg> bg = NewBg(8, 6, alpha);
            bg->Fill(kUntouched, nullptr);
            EXPECT_EQ(bg->FillRect(0x123456, 255, c.has_rect ? &c.rect : nullptr, c.has_clip ? &c.clip : nullptr, 0),
                      S_OK);
            for (int y = 0; y < 6; ++y)
                for (int x = 0; x < 8; ++x) {
                    const bool in = x >= c.want.left && x < c.want.right && y >= c.want.top && y < c.want.bottom;
                    // The picture sets the top byte, not the colour passed in: 0xFF with alpha, 0
                    // without.
                    const uint32_t filled = alpha ? 0xFF123456u : 0x00123456u;
                    EXPECT_EQ(At(bg.get(), x, y), in ? filled : kUntouched) << c.name << " " << x << "," << y;
                }
        }
    }
}

TEST_F(FillTest, ModesAndOpacityGate) {
    ref_ptr<IGBg> plain = NewBg(4, 4, false);
    plain->Fill(kUntouched, nullptr);
    // Opacity is looked at before the mode, so mode 3 succeeds on a plain picture at opacity 0 and
    // fails at 255.
    EXPECT_EQ(plain->FillRect(0x123456, 0, nullptr, nullptr, 3), S_OK);
    EXPECT_EQ(plain->FillRect(0x123456, 0x300, nullptr, nullptr, 0), S_OK);  // low byte 0
    EXPECT_EQ(plain->FillRect(0x123456, 255, nullptr, nullptr, 3), E_FAIL);
    // Corners go row by row, not round the outline, so 0 and 3 are opposite, as are 1 and 2.
    // ReferenceCover relies on the same order.
    const POINT q[4] = {{0, 0}, {4, 0}, {0, 4}, {4, 4}};
    EXPECT_EQ(plain->FillQuad(q, 0x123456, 255, nullptr, 3), E_FAIL);
    EXPECT_EQ(plain->FillQuad(q, 0x123456, 0, nullptr, 3), S_OK);
    for (uint32_t p : Pixels(plain.get())) EXPECT_EQ(p, kUntouched);

    ref_ptr<IGBg> alpha = NewBg(4, 4, true);
    EXPECT_EQ(alpha->FillRect(0x123456, 255, nullptr, nullptr, 3), S_OK);
    for (uint32_t p : Pixels(alpha.get())) EXPECT_EQ(p, 0xFF123456u);
}

TEST_F(FillTest, PerPixelRulesOnEveryDestinationByte) {
    // Pixel x of row y has colour bytes x and alpha byte y * 37.
    const uint32_t colour = 0x00F01080;
    for (int opacity : {1, 77, 128, 200, 254, 255}) {
        for (int mode : {0, 1, 2}) {
            for (bool quad : {false, true}) {
                ref_ptr<IGBg> bg = NewBg(256, 4, false);
                for (int y = 0; y < 4; ++y)
                    for (int x = 0; x < 256; ++x) Set(bg.get(), x, y, Px(y * 37, x, x, x));
                const POINT q[4] = {{0, 0}, {256, 0}, {0, 4}, {256, 4}};
                if (quad)
                    EXPECT_EQ(bg->FillQuad(q, colour, opacity, nullptr, mode), S_OK);
                else
                    EXPECT_EQ(bg->FillRect(colour, opacity, nullptr, nullptr, mode), S_OK);
                for (int y = 0; y < 4; ++y)
                    for (int x = 0; x < 256; ++x) {
                        uint32_t want = Px(y * 37, x, x, x);
                        // The colour's own top byte is 0, so the reference source is given alpha
                        // 255: the fill has to act as an opaque source weighed by opacity alone.
                        const uint32_t c = colour | 0xFF000000u;
                        if (mode == 1) {
                            AddPixel(&want, &c, opacity);
                        } else if (opacity == 255 && !quad) {
                            want = colour;  // the whole value, alpha byte 0
                        } else {
                            // FillQuad comes here at opacity 255 too and so keeps the
                            // destination's top byte, where FillRect writes 0.
                            BlendPixel(&want, &c, opacity);
                        }
                        ASSERT_EQ(At(bg.get(), x, y), want)
                            << "opacity " << opacity << " mode " << mode << " quad " << quad << " at " << x << "," << y;
                    }
            }
        }
    }
}

TEST_F(FillTest, CoverageOntoPicturesWithAlpha) {
    const uint32_t colour = 0x00123456;
    for (int opacity : {1, 100, 128, 254, 255}) {
        for (bool quad : {false, true}) {
            ref_ptr<IGBg> bg = NewBg(256, 2, true);
            for (int x = 0; x < 256; ++x) {
                // Row 0 takes the destination alpha from 0 to 255 under one colour; row 1 takes it
                // back down while red and green change with it.
                Set(bg.get(), x, 0, Px(x, 200, 100, 50));
                Set(bg.get(), x, 1, Px(255 - x, x, 255 - x, 7));
            }
            const std::vector<uint32_t> before = Pixels(bg.get());
            const POINT q[4] = {{0, 0}, {256, 0}, {0, 2}, {256, 2}};
            if (quad)
                bg->FillQuad(q, colour, opacity, nullptr, 7);
            else
                bg->FillRect(colour, opacity, nullptr, nullptr, 7);
            for (int i = 0; i < 512; ++i) {
                uint32_t want = before[i];
                // Goes in with top byte 0, so the weight has to come from the opacity passed
                // beside it. A full-opacity rect is held to the opaque form, a quad to the
                // coverage form even at 255.
                const uint32_t c = colour;
                if (opacity == 255 && !quad)
                    OverPixelOpaque(&want, &c);
                else
                    OverPixelCoverage(&want, &c, opacity);
                ASSERT_EQ(Pixels(bg.get())[i], want) << "opacity " << opacity << " quad " << quad << " at " << i;
            }
        }
    }
    // Full coverage on either path gives the colour, opaque.
    ref_ptr<IGBg> bg = NewBg(2, 1, true);
    const RECT all{0, 0, 2, 1};
    bg->FillRect(0x123456, 255, &all, nullptr, 0);
    EXPECT_EQ(At(bg.get(), 1, 0), 0xFF123456u);
}

TEST_F(FillTest, SaturatingAddKeepsAlpha) {
    ref_ptr<IGBg> bg = NewBg(3, 1, false);
    bg->Fill(Px(0x5A, 240, 240, 240), nullptr);
    // The sum passes 255 and must stop there, not wrap to a dark value. At opacity 128 below, the
    // source alone is scaled and the destination goes in whole.
    bg->FillRect(Px(0, 32, 32, 32), 255, nullptr, nullptr, 1);
    EXPECT_EQ(At(bg.get(), 2, 0), Px(0x5A, 255, 255, 255));
    bg->Fill(Px(0x5A, 18, 52, 86), nullptr);
    bg->FillRect(Px(0, 18, 52, 86), 128, nullptr, nullptr, 1);
    EXPECT_EQ(At(bg.get(), 0, 0), Px(0x5A, 18 + MulTable[128][18], 52 + MulTable[128][52], 86 + MulTable[128][86]));
}

// The outline walk done the plain way: every row stepped, each edge placed
// at the middle of its first row, a pixel in when its centre is.
std::vector<std::vector<bool>> ReferenceCover(const POINT* p, const RECT& clip, int w, int h) {
    std::vector<std::vector<bool>> cov(h, std::vector<bool>(w, false));
    // Row t lists the two neighbours of corner t, then the corner opposite it.
    static const int tbl[4][3] = {{1, 2, 3}, {0, 3, 2}, {0, 3, 1}, {1, 2, 0}};
    int order[4] = {0, 1, 2, 3};
    std::stable_sort(order, order + 4, [&](int a, int b) {
        return p[a].y != p[b].y ? p[a].y < p[b].y : p[a].x < p[b].x;
    });
    const int t = order[0], a = tbl[t][0], b = tbl[t][1], o = tbl[t][2];
    // The sign tells which neighbour of the top corner lies to the left, with y pointing down: for
    // t (0, 0), a (10, 0) and b (0, 10) it is -100, so b is left.
    const int cross = (p[a].y - p[t].y) * (p[b].x - p[t].x) - (p[b].y - p[t].y) * (p[a].x - p[t].x);
    const int L = cross >= 0 ? a : b, R = cross >= 0 ? b : a;
    // When the corner opposite the top one comes second in height, nothing is covered.
    if (order[1] != L && order[1] != R) return cov;
    int64_t xl = 0, xr = 0, sl = 0, sr = 0;
    const int h0 = p[order[1]].y - p[order[0]].y, h1 = p[order[2]].y - p[order[1]].y,
              h2 = p[order[3]].y - p[order[2]].y;
    auto edge = [&](int64_t& step, int64_t& x, int from, int to) {
        const int hh = p[to].y - p[from].y;
        if (!hh) return;
        // Positions are in 1/524288 of a pixel. step is the negated slope, hence the subtractions
        // in rows: from (0, 0) to (10, 5) it is -2 pixels, and x starts at 1, where the edge
        // crosses the middle of row 0. Flat edges have returned above, before the division.
        step = (int64_t{p[from].x - p[to].x} * 524288) / hh;
        x = int64_t{p[from].x} * 524288 - step / 2;
    };
    int y = p[order[0]].y;
    auto rows = [&](int n) {
        for (int i = 0; i < n; ++i, ++y) {
            // Adding just under half a pixel makes an edge at exactly 2.5 round to 2, and one
            // beyond it to 3. With the same rounding on both sides, a centre on a shared edge
            // belongs to the quad on its right.
            const int64_t x0 = (xl + 262143) >> 19;
            int64_t cnt = ((xr + 262143) >> 19) - x0;
            // Both edges advance before the skip below, so rows outside the clip still move the
            // walk.
            xl -= sl;
            xr -= sr;
            if (cnt <= 0 || y < clip.top || y >= clip.bottom) continue;
            if (x0 + cnt > clip.right) cnt = clip.right - x0;
            for (int64_t x = x0; x < x0 + cnt; ++x)
                if (x >= clip.left) cov[y][x] = true;
        }
    };
    edge(sl, xl, t, L);
    edge(sr, xr, t, R);
    rows(h0);
    if (order[1] == L)
        edge(sl, xl, L, o);
    else
        edge(sr, xr, R, o);
    rows(h1);
    // If the opposite corner is lowest, the side whose corner came third turns towards it.
    // Otherwise the opposite corner itself came third, and its side runs on from there to the one
    // corner left.
    if (order[1] == L && order[2] == R)
        edge(sr, xr, R, o);
    else if (order[1] == L)
        edge(sl, xl, o, R);
    else if (order[2] == L)
        edge(sl, xl, L, o);
    else
        edge(sr, xr, o, L);
    rows(h2);
    return cov;
}

TEST_F(FillTest, QuadOutlinesMatchThePlainWalk) {
    std::mt19937 rng(9);
    std::uniform_int_distribution<int> coord(-60, 100), side(1, 40), angle(0, 359);
    const int w = 48, h = 40;
    for (int n = 0; n < 400; ++n) {
        // Rotated and skewed rectangles (convex) plus arbitrary corners.
        POINT q[4];
        if (n % 4 == 3) {
            for (POINT& c : q) c = {coord(rng), coord(rng)};
        } else {
            const double th = angle(rng) * 3.14159265358979 / 180;
            const int cx = coord(rng) / 2 + 10, cy = coord(rng) / 2 + 10, sw = side(rng), sh = side(rng);
            auto at = [&](double x, double y) {
                return POINT{cx + int(std::lround(x * std::cos(th) - y * std::sin(th))),
                             cy + int(std::lround(x * std::sin(th) + y * std::cos(th)))};
            };
            q[0] = at(-sw, -sh);
            q[1] = at(sw, -sh);
            q[2] = at(-sw, sh);
            q[3] = at(sw, sh);
        }
        const bool clipped = n % 2 == 1;
        const RECT clip = clipped ? RECT{coord(rng) / 4 + 5, coord(rng) / 4 + 5, 40, 30} : RECT{0, 0, w, h};
        ref_ptr<IGBg> bg = NewBg(w, h, false);
        bg->Fill(kUntouched, nullptr);
        EXPECT_EQ(bg->FillQuad(q, 0, 255, clipped ? &clip : nullptr, 0), S_OK);
        // ReferenceCover indexes its grid by clip coordinates, and the clip's left and top can be
        // as low as -10, so it is cut to the picture first.
        const RECT eff{std::max(0, clip.left), std::max(0, clip.top), std::min(w, clip.right), std::min(h, clip.bottom)};
        const auto want = ReferenceCover(q, eff, w, h);
        for (int y = 0; y < h; ++y)
            for (int x = 0; x < w; ++x)
                ASSERT_EQ(At(bg.get(), x, y) != kUntouched, bool(want[y][x]))
                    << "case " << n << " at " << x << "," << y << " corners " << q[0].x << "," << q[0].y << " "
                    << q[1].x << "," << q[1].y << " " << q[2].x << "," << q[2].y << " " << q[3].x << "," << q[3].y;
    }
}

TEST_F(FillTest, QuadKeepsAlphaOnPlainPictures) {
    ref_ptr<IGBg> bg = NewBg(12, 12, false);
    bg->Fill(0x77000000, nullptr);
    const POINT q[4] = {{0, 0}, {10, 0}, {0, 10}, {10, 10}};
    // The colour's 0xFF top byte is dropped and the picture's 0x77 stays, while full opacity over
    // black gives 0x123456 exactly.
    EXPECT_EQ(bg->FillQuad(q, 0xFF123456, 255, nullptr, 0), S_OK);
    for (int y = 0; y < 12; ++y)
        for (int x = 0; x < 12; ++x)
            EXPECT_EQ(At(bg.get(), x, y), (x < 10 && y < 10) ? 0x77123456u : 0x77000000u) << x << "," << y;
}

}  // namespace
