// The shading-off blur's row kernels: every vector body against the scalar
// one, over row lengths that leave every possible tail, with sums as large
// as a real 11 x 11 window makes them.
#include <gtest/gtest.h>

#include <random>
#include <vector>

#include "pixel/shade_rows.h"

namespace {

// Column sums of 11 random pixels each, as the pass builds them.
std::vector<uint64_t> Columns(int n, std::mt19937& rng, bool bright) {
    std::vector<uint64_t> sums(size_t(n), 0);
    const ShadeColumnRowFn scalar = ShadeColumnRowAt(SimdLevel::Scalar);
    std::vector<uint32_t> row(static_cast<size_t>(n)), zero(static_cast<size_t>(n), 0u);
    for (int r = 0; r < 11; ++r) {
        for (auto& p : row) p = bright ? 0xFFFFFFFFu : uint32_t(rng());
        scalar(sums.data(), row.data(), zero.data(), n);
    }
    return sums;
}

TEST(ShadeRows, VectorBodiesMatchTheScalarOne) {
    std::mt19937 rng(77);
    for (SimdLevel level : {SimdLevel::Sse2, SimdLevel::Avx2}) {
        if (level > SupportedSimdLevel()) continue;
        for (int n = 0; n <= 37; ++n) {
            for (bool bright : {false, true}) {
                const int span = n + 11;
                std::vector<uint64_t> want = Columns(span, rng, bright), got = want;
                std::vector<uint32_t> entering(static_cast<size_t>(span)), leaving(static_cast<size_t>(span));
                // What leaves was summed in: a bright column loses 255 a byte.
                for (int i = 0; i < span; ++i) {
                    entering[size_t(i)] = bright ? 0xFFFFFFFFu : uint32_t(rng());
                    leaving[size_t(i)] = bright ? 0xFFFFFFFFu : 0u;
                }
                ShadeColumnRowAt(SimdLevel::Scalar)(want.data(), entering.data(), leaving.data(), span);
                ShadeColumnRowAt(level)(got.data(), entering.data(), leaving.data(), span);
                ASSERT_EQ(got, want) << "level " << int(level) << " span " << span;

                std::vector<uint32_t> out_want(size_t(n) + 1, 0xDEADBEEF), out_got = out_want;
                ShadeWindowRowAt(SimdLevel::Scalar)(out_want.data(), want.data(), n);
                ShadeWindowRowAt(level)(out_got.data(), want.data(), n);
                ASSERT_EQ(out_got, out_want) << "level " << int(level) << " width " << n;
                EXPECT_EQ(out_got[size_t(n)], 0xDEADBEEFu);  // nothing past the row
            }
        }
    }
}

TEST(ShadeRows, AUniformWindowOf255Gives254) {
    std::vector<uint64_t> sums(12, 0x00FF00FF00FF00FFull * 11);
    for (SimdLevel level : {SimdLevel::Scalar, SimdLevel::Sse2}) {
        if (level > SupportedSimdLevel()) continue;
        uint32_t out[2] = {};
        ShadeWindowRowAt(level)(out, sums.data(), 2);
        EXPECT_EQ(out[0], 0x00FEFEFEu);
        EXPECT_EQ(out[1], 0x00FEFEFEu);
    }
}

}  // namespace
