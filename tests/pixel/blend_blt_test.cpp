/*
 * Draws small pictures into each other and checks the return value as well as the pixels, since a
 * call can succeed and draw nothing. Source pictures are ramps in which each pixel has its own
 * value, so a landed pixel tells which source pixel it came from. The tests go from refusals and
 * plain copies through clipping and overlapping moves to scaling with a clip.
 */
#include <algorithm>
#include <vector>

#include "display/support/bg_helpers.h"
#include "pixel/blend_blt.h"
#include "pixel/kernel_slots.h"

namespace {

class BlendBltTest : public BgTestBase {
protected:
    void SetUp() override { NewBg(1, 1, false); }
};

struct SeededPicture {
    int w, h;
    std::vector<uint32_t> px;
    SeededPicture(int w_, int h_, uint32_t seed) : w(w_), h(h_), px(size_t(w_) * h_) {
        for (size_t i = 0; i < px.size(); ++i) px[i] = seed + uint32_t(i) * 0x01010101u;
    }
    // The view points into px and gives the row stride in bytes, so the picture must outlive it.
    PixelView View() { return {px.data(), 4 * w, w, h}; }
    uint32_t At(int x, int y) const { return px[size_t(y) * w + x]; }
};

TEST_F(BlendBltTest, GatesAndCopies) {
    SeededPicture dst(6, 4, 0x80000000), src(6, 4, 0x40102030);
    const SeededPicture before = dst;
    EXPECT_FALSE(BlendBlt(dst.View(), 0, 0, src.View(), 0, 0, 6, 4, 21, 0, false));
    // Modes 13 and 32 are accepted but draw nothing; the comparison after the refusals covers
    // these two calls as well.
    EXPECT_TRUE(BlendBlt(dst.View(), 0, 0, src.View(), 0, 0, 6, 4, 13, 200, false));
    EXPECT_TRUE(BlendBlt(dst.View(), 0, 0, src.View(), 0, 0, 6, 4, 32, 255, false));
    EXPECT_FALSE(BlendBlt(dst.View(), 0, 0, src.View(), 7, 0, 9, 4, 21, 255, false));  // outside the source
    EXPECT_FALSE(BlendBlt(dst.View(), 6, 0, src.View(), 0, 0, 6, 4, 21, 255, false));  // outside the destination
    EXPECT_FALSE(BlendBlt(dst.View(), 0, 0, src.View(), 4, 0, 2, 4, 21, 255, false));  // wrong order
    EXPECT_EQ(dst.px, before.px);
    // Mode 0 at full opacity: whole pixels; keeping alpha: colour only.
    EXPECT_TRUE(BlendBlt(dst.View(), 0, 0, src.View(), 0, 0, 6, 4, 0, 255, false));
    EXPECT_EQ(dst.px, src.px);
    SeededPicture keep(6, 4, 0x80000000);
    // First pixel: source 0x40102030 over 0x80000000 gives 0x80102030. keep has the same seed as
    // before, which therefore still holds its old alpha.
    EXPECT_TRUE(BlendBlt(keep.View(), 0, 0, src.View(), 0, 0, 6, 4, 0, 255, true));
    for (size_t i = 0; i < keep.px.size(); ++i)
        EXPECT_EQ(keep.px[i], (src.px[i] & 0x00FFFFFF) | (before.px[i] & 0xFF000000));
}

TEST_F(BlendBltTest, ClippingBySixEdges) {
    struct Case {
        int dx, dy, sl, st, sr, sb;
        int land_x, land_y, from_x, from_y;  // first pixel drawn and where it comes from
    };
    // Cutting one side shifts the other by the same amount. A source left of -5 moves the landing
    // column to 5, while a destination x of -5 makes column 5 of the source the first one drawn.
    // The last row overruns both right and bottom edges and must keep its start.
    const Case cases[] = {
        {0, 0, -5, 0, 6, 4, 5, 0, 0, 0},
        {-5, 0, 0, 0, 6, 4, 0, 0, 5, 0},
        {0, 0, 0, -5, 6, 4, 0, 5, 0, 0},
        {0, -5, 0, 0, 6, 9, 0, 0, 0, 5},
        {3, 2, 0, 0, 50, 50, 3, 2, 0, 0},
    };
    for (const Case& c : cases) {
        SeededPicture dst(10, 10, 0), src(6, 9, 0x11000000);
        // Zero marks untouched pixels; the source ramp starts at 0x11000000 and has no zero in it,
        // so the neighbours before the landing point show an overrun.
        std::fill(dst.px.begin(), dst.px.end(), 0u);
        EXPECT_TRUE(CopyBlt(dst.View(), c.dx, c.dy, src.View(), c.sl, c.st, c.sr, c.sb, 3));
        EXPECT_EQ(dst.At(c.land_x, c.land_y), src.At(c.from_x, c.from_y)) << c.dx << " " << c.sl;
        if (c.land_x > 0) {
            EXPECT_EQ(dst.At(c.land_x - 1, c.land_y), 0u);
        }
        if (c.land_y > 0) {
            EXPECT_EQ(dst.At(c.land_x, c.land_y - 1), 0u);
        }
    }
}

TEST_F(BlendBltTest, OverlappingCopiesWithinOnePicture) {
    for (int kind : {1, 2, 3})
        for (auto [dx, dy] : {std::pair{0, 1}, std::pair{1, 0}, std::pair{0, -1}, std::pair{-1, 0}}) {
            // A 5 by 4 rectangle moves by one pixel onto itself. Moving down with rows copied top
            // first would overwrite row 2 before it is read, and row 3 would get row 1 again.
            SeededPicture pic(7, 6, 0x12345678);
            const SeededPicture untouched = pic;
            // Reference: from a separate copy of the same pixels.
            SeededPicture ref = untouched;
            SeededPicture from = untouched;
            CopyBlt(ref.View(), 1 + dx, 1 + dy, from.View(), 1, 1, 6, 5, kind);
            EXPECT_TRUE(CopyBlt(pic.View(), 1 + dx, 1 + dy, pic.View(), 1, 1, 6, 5, kind));
            EXPECT_EQ(pic.px, ref.px) << "kind " << kind << " move " << dx << "," << dy;
        }
    SeededPicture pic(4, 4, 1);
    const SeededPicture before = pic;
    // Kind 4 is accepted and copies nothing. The temporary source lives until the end of the full
    // expression, so its view holds for the call.
    EXPECT_TRUE(CopyBlt(pic.View(), 0, 0, SeededPicture(4, 4, 9).View(), 0, 0, 4, 4, 4));
    EXPECT_EQ(pic.px, before.px);
}

TEST_F(BlendBltTest, ScaleBltHandsEqualExtentsToTheBlend) {
    SeededPicture dst(4, 4, 0x80808080), tint(4, 4, 0xFF00C8C8);
    for (auto& p : tint.px) p = 0xFF00C8C8;
    SeededPicture other = dst;
    const PixelView tv = tint.View();
    // A destination rectangle of zero width is refused.
    EXPECT_FALSE(ScaleBlt(dst.View(), {0, 0, 4, 4}, {0, 0, 0, 4}, &tv, {0, 0, 4, 4}, 21, 255, true, 0));
    // Another size has no scaled path for mode 21: nothing drawn.
    EXPECT_TRUE(ScaleBlt(other.View(), {0, 0, 4, 4}, {0, 0, 2, 2}, &tv, {0, 0, 4, 4}, 21, 255, true, 0));
    EXPECT_EQ(other.px, SeededPicture(4, 4, 0x80808080).px);
    // Clip moves the source along.
    EXPECT_TRUE(ScaleBlt(dst.View(), {1, 1, 3, 3}, {0, 0, 4, 4}, &tv, {0, 0, 4, 4}, 21, 255, true, 0));
    const SeededPicture fresh(4, 4, 0x80808080);
    for (int y = 0; y < 4; ++y)
        for (int x = 0; x < 4; ++x) {
            const bool in = x >= 1 && x < 3 && y >= 1 && y < 3;
            if (in) {
                // Inequality is enough here: at (1, 1) red is 133 against a source of 0, and the
                // overlay target 2 * 133 - 255 = 11 is far away.
                EXPECT_NE(dst.At(x, y), fresh.At(x, y));
            } else {
                EXPECT_EQ(dst.At(x, y), fresh.At(x, y));
            }
            EXPECT_EQ(dst.At(x, y) >> 24, fresh.At(x, y) >> 24);  // keep-alpha
        }
}

}  // namespace
