/*
 * Checks the alpha-weighted modes 16 to 31 in two arithmetics, plain and MMX, which may differ by
 * small amounts for the same input. A table pins exact results for chosen pixels, and a sweep over
 * the byte pairs bounds the difference for mode 21. The last test then takes the single-pixel
 * functions as the reference and requires the rows of each supported SIMD level to match them
 * exactly.
 */
#include <random>

#include "display/support/bg_helpers.h"
#include "pixel/blend_modes_alpha.h"
#include "pixel/mode21_rows.h"

namespace {

class AlphaModesTest : public BgTestBase {
protected:
    void SetUp() override { NewBg(1, 1, false); }
};

// Channels are not masked, so a value above 255 would spill into the next one.
uint32_t Px(uint32_t a, uint32_t r, uint32_t g, uint32_t b) { return (a << 24) | (r << 16) | (g << 8) | b; }
uint32_t Grey(uint32_t a, uint32_t v) { return Px(a, v, v, v); }

using V = BlendVariant;

TEST_F(AlphaModesTest, PixelsOfBothSets) {
    struct Case {
        const char* name;
        int mode;
        V variant;
        // Both results belong to the same input; op is 0 where the variant takes no opacity.
        uint32_t op, d, s, plain, mmx;
    };
    // For d 100 and s 200 the target is 100 * 200 >> 7 = 156, and 100 + (56 * 255 >> 8) = 155. For
    // d 128 and s 255 the target comes to 256: limited to 255 it gives the plain 254, left at 256
    // it gives the MMX 255. The rows with source alpha 0 keep the colour 90 but differ in what
    // becomes of the alpha.
    const Case cases[] = {
        {"16 opaque white on black", 16, V::Plain, 0, Grey(64, 0), Grey(255, 255), Grey(0, 254), Grey(253, 253)},
        {"21 d100 s200", 21, V::KeepAlpha, 0, Grey(9, 100), Grey(255, 200), Grey(9, 155), Grey(9, 155)},
        {"21 d128 s255", 21, V::KeepAlpha, 0, Grey(9, 128), Grey(255, 255), Grey(9, 254), Grey(9, 255)},
        {"21 d255 s255", 21, V::KeepAlpha, 0, Grey(9, 255), Grey(255, 255), Grey(9, 255), Grey(9, 255)},
        {"21 opacity 128", 21, V::OpacityKeepAlpha, 128, Grey(9, 128), Grey(255, 255), Grey(9, 191), Grey(9, 191)},
        {"21 plain pixel", 21, V::Plain, 0, Px(128, 255, 100, 100), Px(255, 0, 200, 200), Px(0, 255, 155, 155),
         Px(255, 255, 155, 155)},
        {"21 keep pixel", 21, V::KeepAlpha, 0, Px(128, 255, 100, 100), Px(255, 0, 200, 200), Px(128, 255, 155, 155),
         Px(128, 255, 155, 155)},
        {"30 plain", 30, V::Plain, 0, Px(128, 18, 52, 86), Grey(255, 128), Px(128, 109, 75, 41),
         Px(125, 109, 75, 41)},
        {"20 at 255", 20, V::KeepAlpha, 0, Grey(0, 255), Grey(255, 255), Grey(0, 255), Grey(0, 255)},
        {"31 at 255", 31, V::KeepAlpha, 0, Grey(0, 255), Grey(255, 255), Grey(0, 2), Grey(0, 3)},
        {"25 sa 0", 25, V::Plain, 0, Grey(77, 90), Grey(0, 200), Grey(0, 90), Grey(0, 90)},
        {"30 sa 0", 30, V::Opacity, 100, Grey(77, 90), Grey(0, 200), Grey(77, 90), Grey(77, 90)},
        {"19 sa 0", 19, V::Opacity, 100, Grey(77, 90), Grey(0, 200), Grey(0, 90), Grey(77, 90)},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(AlphaModePlainPixel(c.mode, c.variant, c.d, c.s, c.op), c.plain) << c.name;
        EXPECT_EQ(AlphaModeMmxPixel(c.mode, c.variant, c.d, c.s, c.op), c.mmx) << c.name;
    }
}

// The MMX overlay target passes 255 in 1,330 (d, s) pairs; the clamp holds.
TEST_F(AlphaModesTest, OverlayTargetsAboveTheByte) {
    int over = 0;
    for (int d = 0; d < 256; ++d)
        for (int s = 0; s < 256; ++s) {
            const int p = (d * s) >> 7;
            // The upper half can leave the byte range: d 128 and s 255 give 2 * 383 - 255 - 255 =
            // 256.
            const int t = d < 128 ? p : 2 * (d + s) - p - 255;
            if (t > 255) ++over;
            const uint32_t mmx = AlphaModeMmxPixel(21, V::KeepAlpha, Grey(0, d), Grey(255, s), 0) & 0xFF;
            const uint32_t plain = AlphaModePlainPixel(21, V::KeepAlpha, Grey(0, d), Grey(255, s), 0) & 0xFF;
            const int diff = int(mmx) - int(plain);
            // The two arithmetics need not agree; MMX may be one below to two above the plain
            // value.
            ASSERT_TRUE(diff >= -1 && diff <= 2) << d << "," << s;
        }
    EXPECT_EQ(over, 1330);
}

TEST_F(AlphaModesTest, RowsLeaveCountsOfZeroAlone) {
    uint32_t d[2] = {1, 2};
    const uint32_t s[2] = {0xFFFFFFFF, 0xFFFFFFFF};
    for (int mode = 16; mode <= 31; ++mode)
        for (int v = 0; v < 4; ++v) {
            // The opaque white source would show in d if a count of 0 or -3 were taken as work.
            AlphaModePlainRow(mode, V(v))(d, s, 0, 100);
            AlphaModeMmxRow(mode, V(v))(d, s, -3, 100);
        }
    EXPECT_EQ(d[0], 1u);
    EXPECT_EQ(d[1], 2u);
}

// Every vector body of mode 21 gives the scalar bytes.
TEST_F(AlphaModesTest, ModeTwentyOneBodies) {
    std::mt19937 rng(21);
    // Levels above this one use instructions the processor may lack, so they are not run.
    const int top = static_cast<int>(SupportedSimdLevel());
    for (int n = 0; n < 68; n += 1)
        for (int off = 0; off < 4; ++off)
            for (uint32_t op : {1u, 127u, 128u, 254u, 255u})
                for (int v = 0; v < 4; ++v) {
                    const bool opacity = v == 1 || v == 3;
                    // Opacity 255 goes with the variants that take no opacity, the lower values
                    // with the two that do.
                    if (opacity == (op == 255)) continue;
                    // The row starts at off, at most 3, so at least one spare word follows it.
                    // Comparing whole vectors also catches writes before or after the row.
                    std::vector<uint32_t> s(n + 4), d(n + 4);
                    for (auto& x : s) {
                        const uint32_t r = rng(), k = r % 4;
                        // A quarter of the sources get alpha 0 and a quarter alpha 255, values
                        // that random words would seldom hit.
                        x = k == 0 ? r & 0x00FFFFFF : k == 1 ? r | 0xFF000000 : r;
                    }
                    for (auto& x : d) x = rng();
                    for (bool mmx : {false, true}) {
                        std::vector<uint32_t> want = d;
                        for (int i = 0; i < n; ++i)
                            want[off + i] = mmx ? AlphaModeMmxPixel(21, V(v), d[off + i], s[off + i], op)
                                                : AlphaModePlainPixel(21, V(v), d[off + i], s[off + i], op);
                        for (int l = 0; l <= top; ++l) {
                            std::vector<uint32_t> got = d;
                            const BlendRowFn row = mmx ? Mode21MmxRowAt(SimdLevel(l), V(v)) : Mode21PlainRowAt(SimdLevel(l), V(v));
                            row(got.data() + off, s.data() + off, n, op);
                            ASSERT_EQ(got, want) << "level " << l << " mmx " << mmx << " v " << v << " n " << n;
                        }
                    }
                }
}

}  // namespace
