#include "pixel/coverage_blur.h"

#include <gtest/gtest.h>

#include "pixel/support/installed_forms.h"

namespace {

TEST(CoverageBlurTest, ScaledRowsClampAt64) {
    const std::vector<uint8_t> src = {0, 1, 32, 64, 65, 200};
    std::vector<uint8_t> dst(6, 9);
    ScaleCoverage65(dst.data(), src.data(), 6, 0x40000);
    EXPECT_EQ(dst, std::vector<uint8_t>({0, 1, 32, 64, 64, 64}));
    ScaleCoverage65(dst.data(), src.data(), 6, 0x20000);
    EXPECT_EQ(dst, std::vector<uint8_t>({0, 0, 16, 32, 32, 64}));
    AddScaledCoverage65(dst.data(), src.data(), 6, 0x20000);
    EXPECT_EQ(dst, std::vector<uint8_t>({0, 0, 32, 64, 64, 64}));
    // A level whose product passes 32 bits wraps instead of misbehaving.
    ScaleCoverage65(dst.data(), src.data(), 6, 0x7FFFFFFF);
    AddScaledCoverage65(dst.data(), src.data(), 0, 5);
}

TEST(CoverageBlurTest, Distance) {
    EXPECT_EQ(CoverageBlurDistance(0, 0), 0);
    EXPECT_EQ(CoverageBlurDistance(1, 1), 1);
    EXPECT_EQ(CoverageBlurDistance(-4, 3), 5);
    EXPECT_EQ(CoverageBlurDistance(10, 0), 10);
}

// The blur adds its rows through the slot of the row kernel.
TEST(CoverageBlurTest, RadiusZeroCopiesWithTheClamp) {
    EnsureKernelsInstalled();
    const std::vector<uint8_t> src = {10, 64, 100, 0, 5, 6};  // 3 x 2, pitch 3
    std::vector<uint8_t> dest(4 * 2, 0xEE);                    // pitch 4: the fourth column cleared
    BlurCoverage65(dest.data(), 4, 3, 2, src.data(), 3, 3, 2, 0, 256);
    EXPECT_EQ(dest, std::vector<uint8_t>({10, 64, 64, 0, 0, 5, 6, 0}));
}

TEST(CoverageBlurTest, RadiusOneWeighsNineOffsets) {
    EnsureKernelsInstalled();
    // Weights 1 around and 2 in the centre, sum 10, norm 26214: a full
    // pixel gives 64 * 26214 >> 18 = 6 around and 64 * 52428 >> 18 = 12.
    const uint8_t src[1] = {64};
    std::vector<uint8_t> dest(9, 0xEE);
    BlurCoverage65(dest.data(), 3, 3, 3, src, 1, 1, 1, 1, 256);
    EXPECT_EQ(dest, std::vector<uint8_t>({6, 6, 6, 6, 12, 6, 6, 6, 6}));
    // A negative radius only clears.
    BlurCoverage65(dest.data(), 3, 3, 3, src, 1, 1, 1, -1, 256);
    EXPECT_EQ(dest, std::vector<uint8_t>(9, 0));
}

TEST(CoverageBlurTest, WideBlurKeepsAFullAreaNearlyFull) {
    EnsureKernelsInstalled();
    // Inside a large full area every offset adds its share of 64; the
    // truncation of each of the terms costs at most one level each.
    const int radius = 3, w = 20;
    std::vector<uint8_t> src(w * w, 64), dest((w + 2 * radius) * (w + 2 * radius), 0xEE);
    BlurCoverage65(dest.data(), w + 2 * radius, w + 2 * radius, w + 2 * radius, src.data(), w, w, w, radius, 256);
    const int centre = (radius + w / 2) * (w + 2 * radius) + radius + w / 2;
    EXPECT_GE(dest[centre], 64 - 29);
    EXPECT_LE(dest[centre], 64);
    EXPECT_EQ(dest[0], 0);  // (-3, -3) is past the radius: nothing reaches the corner
}

}  // namespace
