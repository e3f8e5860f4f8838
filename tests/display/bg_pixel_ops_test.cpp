/*
 * Pins down the exact integer results of the pixel arithmetic, byte by byte: the two product
 * tables, the mixing steps, and the blend, source-over, additive and bilinear rules. Expected
 * values are literals or are worked out from MulTable and InvMulTable, so the table test is the
 * base for several others. The operations change their first argument in place, and the checks
 * read that same variable afterwards. The last two tests turn to whole runs, comparing them with a
 * loop over one-pixel functions or checking exactly which pixels they write.
 */
#include <random>

#include "display/pixel_ops.h"
#include "display/pixel_runs.h"
#include "display/support/bg_helpers.h"

namespace {

using display_test::Px;

class PixelOpsTest : public BgTestBase {};

TEST_F(PixelOpsTest, ProductTables) {
    EXPECT_EQ(MulTable[255][200], 200);
    EXPECT_EQ(MulTable[128][255], 128);
    EXPECT_EQ(InvMulTable[128][255], 127);
    for (int c = 0; c < 256; ++c) {
        EXPECT_EQ(MulTable[0][c], 0);
        EXPECT_EQ(MulTable[255][c], c);
        EXPECT_EQ(InvMulTable[0][c], c);
        EXPECT_EQ(InvMulTable[255][c], 0);
    }
    // Both quotients have a fraction, which shows the tables round down: 20000 / 255 = 78.4 gives
    // 78, and 31000 / 255 = 121.6 gives 121, not 122.
    EXPECT_EQ(MulTable[100][200], 100 * 200 / 255);
    EXPECT_EQ(InvMulTable[100][200], 200 * 155 / 255);
}

TEST_F(PixelOpsTest, MixFloorsTowardMinusInfinity) {
    // These three values fit a + 2 * floor((b - a) * t / 512): 65025 / 512 floors to 127, giving
    // 254, while -65025 / 512 floors to -128, giving 255 - 256 = -1.
    EXPECT_EQ(pixel::Mix(0, 255, 255), 254);
    EXPECT_EQ(pixel::Mix(255, 0, 255), -1);  // intermediate values stay unclamped
    EXPECT_EQ(pixel::Mix(10, 9, 1), 8);      // floor(-1/512) = -1
    // Each byte would come to -1 here, as above, so a result of 0 shows MixPixel clamping before
    // it packs the bytes.
    EXPECT_EQ(pixel::MixPixel(0xFFFFFFFF, 0, 255), 0u);
    EXPECT_EQ(pixel::MixPixel(0, 0xFFFFFFFF, 255), 0xFEFEFEFEu);
}

TEST_F(PixelOpsTest, LerpPixelClearsAlphaAndStopsShort) {
    uint32_t p = Px(0x80, 10, 20, 30);
    const uint32_t q = Px(0xFF, 200, 200, 200);
    // Weight 0 keeps the colour but still drops the alpha byte from 0x80 to 0.
    LerpPixel(&p, &q, 0);
    EXPECT_EQ(p, Px(0, 10, 20, 30));
    uint32_t z = 0;
    const uint32_t white = 0x00FFFFFF;
    LerpPixel(&z, &white, 255);
    EXPECT_EQ(z, Px(0, 252, 252, 252));  // 2 * floor(255 * 127 / 256)
}

TEST_F(PixelOpsTest, BlendPixelKeepsDestinationAlpha) {
    uint32_t d = Px(0x12, 1, 2, 3);
    const uint32_t s = Px(0xFF, 200, 100, 50);
    BlendPixel(&d, &s, 255);
    EXPECT_EQ(d, Px(0x12, 200, 100, 50));
    uint32_t e = Px(0x34, 0, 255, 100);
    const uint32_t half = Px(0x80, 255, 0, 100);
    BlendPixel(&e, &half, 255);
    // Blue is 100 on both sides yet comes to 50 + 49 = 99, because the two products are floored
    // separately.
    EXPECT_EQ(e, Px(0x34, MulTable[128][255], InvMulTable[128][255], MulTable[128][100] + InvMulTable[128][100]));
}

TEST_F(PixelOpsTest, SourceOverFamily) {
    uint32_t d = Px(0, 1, 2, 3);
    const uint32_t clear = Px(0, 9, 9, 9);
    OverPixel(&d, &clear);
    EXPECT_EQ(d, Px(0, 1, 2, 3));
    const uint32_t opaque = Px(0xFF, 7, 8, 9);
    OverPixel(&d, &opaque);
    EXPECT_EQ(d, Px(0xFF, 7, 8, 9));

    // sa = 128, da = MulTable[255][127] = 127: the result is opaque.
    uint32_t e = Px(0xFF, 0, 255, 0);
    const uint32_t s = Px(0xFF, 255, 0, 0);
    OverPixelOpacity(&e, &s, 128);
    EXPECT_EQ(e, Px(0xFF, MulTable[128][255], MulTable[127][255], 0));

    // Coverage replaces the source alpha, which is not read.
    uint32_t f = Px(0xFF, 0, 255, 0);
    const uint32_t s0 = Px(0x00, 255, 0, 0);
    OverPixelCoverage(&f, &s0, 128);
    EXPECT_EQ(f, e);

    uint32_t g = Px(0x10, 1, 2, 3);
    OverPixelOpaque(&g, &s0);
    EXPECT_EQ(g, Px(0xFF, 255, 0, 0));

    // Half over half: sa = 128, da = MulTable[128][127] = 63.
    uint32_t h = Px(0x80, 0, 0, 200);
    const uint32_t hs = Px(0x80, 200, 0, 0);
    OverPixel(&h, &hs);
    // The weights are each layer's share of the result alpha, 128 + 63 = 191, scaled to 255: ws =
    // 170 and wd = 84, so red is 133 and blue 65.
    const uint32_t ws = 128 * 255 / 191, wd = 63 * 255 / 191;
    EXPECT_EQ(h, Px(191, MulTable[ws][200], 0, MulTable[wd][200]));
}

TEST_F(PixelOpsTest, AdditiveSaturatesAndKeepsAlpha) {
    uint32_t d = Px(0x42, 250, 10, 0);
    const uint32_t s = Px(0x00, 100, 100, 255);
    // The source alpha is 0 here and the colour is still added in full; AddPixelAlpha below is the
    // variant that weighs by it.
    AddPixel(&d, &s, 255);
    EXPECT_EQ(d, Px(0x42, 255, 110, 255));
    uint32_t e = Px(0x42, 0, 0, 0);
    AddPixel(&e, &s, 128);
    EXPECT_EQ(e, Px(0x42, MulTable[128][100], MulTable[128][100], MulTable[128][255]));
    uint32_t f = Px(0x42, 0, 0, 0);
    const uint32_t sa = Px(0x80, 100, 100, 255);
    AddPixelAlpha(&f, &sa, 255);
    EXPECT_EQ(f, Px(0x42, MulTable[128][100], MulTable[128][100], 128));
    uint32_t g = Px(0x42, 5, 5, 5);
    const uint32_t clear = Px(0, 255, 255, 255);
    AddPixelAlpha(&g, &clear, 255);
    EXPECT_EQ(g, Px(0x42, 5, 5, 5));
}

TEST_F(PixelOpsTest, BilinearSamples) {
    const uint32_t clear = Px(0, 255, 255, 255);
    uint32_t d = Px(0x77, 10, 20, 30);
    BilinearBlendPixel(&d, &clear, &clear, &clear, &clear, 100, 200);
    EXPECT_EQ(d, Px(0, 10, 20, 30));

    // Equal corners: the sample is the corner itself, then mixed by opacity.
    const uint32_t white = 0xFFFFFFFF;
    uint32_t m = 0;
    BilinearMixPixel(&m, &white, &white, &white, &white, 37, 201, 255);
    EXPECT_EQ(m, 0xFEFEFEFEu);
    uint32_t n = 0;
    BilinearMixPixel(&n, &white, &white, &white, &white, 0, 0, 0);
    EXPECT_EQ(n, 0u);

    // Opaque corners over black at fx = fy = 0: only the top-left counts,
    // reduced by the lerp's 7-bit step (mix by 254 of 255 is 253).
    const uint32_t tl = Px(0xFF, 255, 0, 0), other = Px(0xFF, 0, 255, 0);
    uint32_t b = 0;
    BilinearBlendPixel(&b, &tl, &other, &other, &other, 0, 0);
    EXPECT_EQ(b, Px(0, 254, 0, 0));
    uint32_t o = Px(0x55, 0, 0, 0);
    // The opacity variant reaches 255 where the call above gives 254, so the two are not
    // interchangeable even at opacity 255.
    BilinearBlendPixelOpacity(&o, &tl, &other, &other, &other, 0, 0, 255);
    EXPECT_EQ(o, Px(0, 255, 0, 0));
}

// The four-at-a-time runs against the one-pixel rules, on every run length
// up to a few vector steps so both the wide part and the tail are used.
TEST_F(PixelOpsTest, RunsMatchTheSinglePixelRules) {
    std::mt19937 rng(7);
    for (int n = 0; n <= 37; ++n) {
        for (int round = 0; round < 20; ++round) {
            std::vector<uint32_t> d(n);
            for (int i = 0; i < n; ++i) d[i] = rng();
            const int opacity = static_cast<int>(rng() % 256);
            const uint32_t colour = rng() & 0x00FFFFFF;
            // The weighted colour is computed once for the run, in byte order from the lowest.
            // Adding 0 and multiplying by 255 in the fourth place keeps the destination alpha, as
            // BlendPixel does.
            const uint8_t add[4] = {MulTable[opacity][colour & 0xFF], MulTable[opacity][(colour >> 8) & 0xFF],
                                    MulTable[opacity][colour >> 16], 0};
            const uint16_t mul[4] = {uint16_t(255 - opacity), uint16_t(255 - opacity), uint16_t(255 - opacity), 255};
            std::vector<uint32_t> blended = d;
            pixel::MulAddRun(blended.data(), n, add, mul);
            std::vector<uint32_t> added = d;
            pixel::AddSaturateRun(added.data(), n, colour);
            for (int i = 0; i < n; ++i) {
                uint32_t want = d[i];
                const uint32_t c = colour | 0xFF000000u;
                BlendPixel(&want, &c, opacity);
                ASSERT_EQ(blended[i], want) << n << " " << i;
                uint32_t sum = d[i];
                AddWeighted(&sum, colour, 255);
                ASSERT_EQ(added[i], sum) << n << " " << i;
            }
        }
    }
}

TEST_F(PixelOpsTest, SolidRunWritesExactlyItsPixels) {
    std::vector<uint32_t> buf(64);
    // The furthest run ends at 4 + 40 = 44, so at least 20 marker pixels follow it to catch writes
    // past the end; offsets above 0 also catch writes before the start.
    for (int offset = 0; offset < 5; ++offset)
        for (int n = 0; n <= 40; ++n) {
            std::fill(buf.begin(), buf.end(), 1u);
            pixel::SolidRun(buf.data() + offset, n, 0xDEADBEEF);
            for (int i = 0; i < 64; ++i)
                ASSERT_EQ(buf[i], (i >= offset && i < offset + n) ? 0xDEADBEEFu : 1u) << offset << " " << n << " " << i;
        }
}

}  // namespace
