/*
 * Checks the helpers that swap two rows, reverse a row in place and turn pixels grey, including
 * counts for which nothing may change.
 */
#include "pixel/row_utils.h"

#include <gtest/gtest.h>

#include <numeric>
#include <random>

namespace {

TEST(RowUtilsTest, SwapAndReverse) {
    // 600 bytes go through the stack in 256, 256 and 88.
    std::vector<uint8_t> a(600), b(600);
    std::iota(a.begin(), a.end(), 0);
    std::iota(b.begin(), b.end(), 100);
    const auto a0 = a, b0 = b;
    SwapBytes(a.data(), b.data(), 600);
    EXPECT_EQ(a, b0);
    EXPECT_EQ(b, a0);
    SwapBytes(a.data(), b.data(), 0);
    SwapBytes(a.data(), b.data(), -5);
    EXPECT_EQ(a, b0);

    std::vector<uint32_t> p = {1, 2, 3, 4, 5}, q = {6, 7, 8, 9, 10};
    SwapPixels(p.data(), q.data(), 3);
    EXPECT_EQ(p, std::vector<uint32_t>({6, 7, 8, 4, 5}));
    EXPECT_EQ(q, std::vector<uint32_t>({1, 2, 3, 9, 10}));

    std::vector<uint8_t> odd = {1, 2, 3, 4, 5};
    ReverseBytes(odd.data(), 5);
    EXPECT_EQ(odd, std::vector<uint8_t>({5, 4, 3, 2, 1}));
    ReverseBytes(odd.data(), 1);
    ReverseBytes(odd.data(), -1);
    EXPECT_EQ(odd, std::vector<uint8_t>({5, 4, 3, 2, 1}));
    ReversePixels(p.data(), 4);
    EXPECT_EQ(p, std::vector<uint32_t>({4, 8, 7, 6, 5}));
}

TEST(RowUtilsTest, Greyscale) {
    // Alpha is kept. Full red, green and blue alone give 0x35, 0xB6 and 0x12, together 253, yet
    // white must stay 255, so the three parts cannot each be rounded down before they are added.
    std::vector<uint32_t> px = {0x80FF0000, 0xFFFFFFFF, 0x00000000, 0x12000100, 0x3400FF00, 0x560000FF};
    GreyscaleInPlace(px.data(), int32_t(px.size()));
    EXPECT_EQ(px, std::vector<uint32_t>({0x80353535, 0xFFFFFFFF, 0x00000000, 0x12000000, 0x34B6B6B6, 0x56121212}));
    EmptyKernel(px.data());
}

}  // namespace
