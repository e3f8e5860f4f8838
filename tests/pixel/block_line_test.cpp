/*
 * Checks the decoder that rebuilds a pixel row, in blocks of eight, from residuals, a type per
 * block and the row above. Small cases fix the predictors and colour transforms by hand; random
 * rows are then encoded by the support encoder and must decode to the same pixels in each
 * installed form. Because a block predicts from pixels already decoded to its left, blocks run in
 * order, and a later start needs the earlier part of the row in place. The final tests cover an
 * invalid type and the bounds-checked entry.
 */
#include "pixel/block_line.h"

#include <gtest/gtest.h>

#include <random>

#include "pixel/support/block_line_encoder.h"
#include "pixel/support/installed_forms.h"

namespace {

using WholeFn = void (*)(const uint32_t*, uint32_t*, int32_t, int32_t, const uint8_t*, int32_t, const uint32_t*,
                         uint32_t, int32_t, int32_t);
// Plain (through the inner slot), MMX and SSE-level forms, as installed.
const std::vector<WholeFn>& WholeForms() {
    // Installation has to come before the slot is read, and the static keeps the list for later
    // calls.
    static const std::vector<WholeFn> f = [] {
        EnsureKernelsInstalled();
        return InstalledForms<WholeFn>(KernelSlot::DecodeBlockLine);
    }();
    return f;
}

// b0 is the lowest byte. Arguments must lie in 0 to 255, or they would run into the neighbouring
// byte.
uint32_t Bytes4(int b0, int b1, int b2, int b3) { return uint32_t(b0) | b1 << 8 | b2 << 16 | uint32_t(b3) << 24; }

// An upper-left at or below both neighbours gives the larger one, at or above both the smaller,
// and otherwise left + above - upper-left: 10 + 20 - 15 = 15.
TEST(BlockLineTest, MedPredictPerByte) {
    // left 10, above 20; upper-left 5, 25, 15, 20 in bytes 0-3, then 10.
    EXPECT_EQ(MedPredict(0x0A0A0A0A, 0x14141414, Bytes4(5, 25, 15, 20)), Bytes4(20, 10, 15, 10));
    EXPECT_EQ(MedPredict(0x0A0A0A0A, 0x14141414, 0x0A0A0A0A), 0x14141414u);
}

TEST(BlockLineTest, AveragePredictorRoundsUp) {
    // Type 1 (average, transform 0) with zero residuals: the pixel is the
    // average of left (the initial pixel) and above.
    const uint32_t prev[1] = {Bytes4(2, 255, 0, 7)};
    const uint32_t res[8] = {};
    const uint8_t types[1] = {1};
    uint32_t cur[1] = {};
    // Per byte, 1 and 2 average to 2, and 8 and 7 to 8. The pair of 255 shows that the rounding
    // does not carry into the next byte.
    DecodeBlockLineFrom(prev, cur, 1, 0, 1, types, 8, res, Bytes4(1, 255, 0, 8), 0, 1);
    EXPECT_EQ(cur[0], Bytes4(2, 255, 0, 8));
}

TEST(BlockLineTest, ColourTransforms) {
    EXPECT_EQ(BlockColourTransform(15, 0x000001), 0x020201u);
    // Input blue 1, green 2, red 3 gives 1 + 3, 2 + 1 + 3 and 6 + 2 + 1; alpha 9 passes through.
    EXPECT_EQ(BlockColourTransform(4, Bytes4(1, 2, 3, 9)), Bytes4(4, 6, 9, 9));    // B+R, G+B+R, 2R+G+B
    EXPECT_EQ(BlockColourTransform(9, Bytes4(1, 2, 3, 0)), Bytes4(7, 6, 4, 0));    // 2B+G+R, G+R+B, R+B
    EXPECT_EQ(BlockColourTransform(13, Bytes4(1, 2, 3, 0)), Bytes4(3, 8, 6, 0));   // B+G, 2G+R+B, R+B+G
    EXPECT_EQ(BlockColourTransform(1, Bytes4(200, 100, 0, 0)), Bytes4(44, 100, 100, 0));  // modulo 256
}

// row is the expected output; res is encoded from it, so a change to types or layout calls for a
// new encoding.
struct Line {
    std::vector<uint32_t> prev, row, res;
    std::vector<uint8_t> types;
    BlockLineLayout layout;
};

Line RandomLine(std::mt19937& rng, int32_t width) {
    Line l;
    l.layout.width = width;
    l.layout.oddSkip = int32_t(rng() % 3);
    // The stride has room for eight words plus the skips, and up to four more, so a decoder that
    // assumes tightly packed blocks fails.
    l.layout.blockStride = 8 + 8 * l.layout.oddSkip + int32_t(rng() % 5);
    l.layout.dir = int32_t(rng() % 4);
    l.layout.initial = rng();
    // Rounds up: width 20 has three blocks, the last only four pixels wide.
    const int32_t blocks = (width + 7) / 8;
    for (int32_t x = 0; x < width; ++x) {
        // Smooth rows with noise, so MED takes all three branches.
        l.prev.push_back(x && rng() % 4 ? l.prev.back() + 0x01010101u * (rng() % 3) : rng());
        l.row.push_back(x && rng() % 4 ? l.row.back() + 0x01020304u * (rng() % 3) : rng());
    }
    for (int32_t i = 0; i < blocks; ++i) l.types.push_back(uint8_t(rng() % 32));
    l.res = EncodeBlockLine(l.prev, l.row, l.types, l.layout);
    return l;
}

void DecodeFrom(const Line& l, uint32_t* cur, int32_t start, int32_t limit) {
    DecodeBlockLineFrom(l.prev.data(), cur, l.layout.width, start, limit, l.types.data(), l.layout.blockStride,
                        l.res.data(), l.layout.initial, l.layout.oddSkip, l.layout.dir);
}

TEST(BlockLineTest, RandomRowsRoundTripThroughEveryForm) {
    std::mt19937 rng(56);
    for (int round = 0; round < 300; ++round) {
        const int32_t width = 1 + int32_t(rng() % 70);
        const Line l = RandomLine(rng, width);
        const int32_t blocks = (width + 7) / 8, whole = width / 8;
        SCOPED_TRACE(::testing::Message() << "round " << round << " width " << width);
        std::vector<uint32_t> cur(width, 0);
        DecodeFrom(l, cur.data(), 0, blocks);
        ASSERT_EQ(cur, l.row);
        // Whole blocks by each form, a narrower last block by the plain one.
        ASSERT_EQ(WholeForms().size(), 3u);
        for (size_t k = 0; k < WholeForms().size(); ++k) {
            std::vector<uint32_t> split(width, 0);
            // The forms get complete blocks only. Width 20 gives them two; below width 8 they are
            // called with a limit of 0.
            WholeForms()[k](l.prev.data(), split.data(), width, whole, l.types.data(), l.layout.blockStride, l.res.data(),
                 l.layout.initial, l.layout.oddSkip, l.layout.dir);
            // Continues in the same buffer, since the first pixel of the last block is predicted
            // from the one just decoded.
            if (whole < blocks) DecodeFrom(l, split.data(), whole, blocks);
            ASSERT_EQ(split, l.row) << "form " << k;
        }
    }
}

TEST(BlockLineTest, WidthTwentySplitEqualsOneCall) {
    std::mt19937 rng(20);
    const Line l = RandomLine(rng, 20);
    EnsureKernelsInstalled();
    std::vector<uint32_t> one(20, 0), split(20, 0);
    DecodeFrom(l, one.data(), 0, 3);
    // Goes through the public entry and its installed slot, whereas the calls around it use the
    // plain decoder directly.
    DecodeBlockLine(l.prev.data(), split.data(), 20, 2, l.types.data(), l.layout.blockStride, l.res.data(),
                    l.layout.initial, l.layout.oddSkip, l.layout.dir);
    DecodeFrom(l, split.data(), 2, 3);
    EXPECT_EQ(one, split);
    EXPECT_EQ(one, l.row);
}

TEST(BlockLineTest, LaterStartPredictsFromTheRowItself) {
    // Block 2 alone: its first pixel's left is cur[15] and upper-left
    // prev[15], not the initial pixel.
    std::mt19937 rng(15);
    Line l = RandomLine(rng, 24);
    l.types[2] = 0;  // MED
    // The type changed after encoding, so the residuals have to be made again to match it.
    l.res = EncodeBlockLine(l.prev, l.row, l.types, l.layout);
    std::vector<uint32_t> cur = l.row;
    // Pixels 0 to 15 stay correct as input for the prediction; only the part to be decoded is
    // cleared.
    std::fill(cur.begin() + 16, cur.end(), 0);
    DecodeFrom(l, cur.data(), 2, 3);
    EXPECT_EQ(cur, l.row);
}

TEST(BlockLineTest, TypeAbove31EndsTheRow) {
    std::mt19937 rng(32);
    Line l = RandomLine(rng, 24);
    // Set after encoding on purpose: block 0 still decodes, block 1 stops the row, and block 2
    // must stay untouched although its own type is valid.
    l.types[1] = 32;
    for (size_t k = 0; k < WholeForms().size(); ++k) {
        std::vector<uint32_t> cur(24, 0x12345678);
        WholeForms()[k](l.prev.data(), cur.data(), 24, 3, l.types.data(), l.layout.blockStride, l.res.data(), l.layout.initial,
             l.layout.oddSkip, l.layout.dir);
        for (int x = 0; x < 24; ++x) ASSERT_EQ(cur[x], x < 8 ? l.row[x] : 0x12345678u) << "form " << k << " x " << x;
    }
}

TEST(BlockLineTest, BoundedRefusesWhatWouldLeaveItsArrays) {
    std::mt19937 rng(3);
    Line l = RandomLine(rng, 20);
    std::vector<uint32_t> cur(20, 0);
    // The pointers are always the real arrays; only the claimed sizes shrink, so a refusal has to
    // come from the counts.
    auto arrays = [&](size_t prevN, size_t curN, size_t typeN, size_t resN) {
        return BlockLineArrays{l.prev.data(), prevN, cur.data(), curN, l.types.data(), typeN, l.res.data(), resN};
    };
    const BlockLineLayout& y = l.layout;
    struct Case {
        const char* name;
        BlockLineArrays a;
        int32_t width, start, limit, stride;
        bool ok;
    };
    // Each refused case breaks one condition. The limit past the row has its fourth type, so only
    // the width can refuse it, and the huge start would overflow 32 bits if multiplied by eight.
    // An empty range is accepted.
    const Case cases[] = {
        {"valid", arrays(20, 20, 3, l.res.size()), 20, 0, 3, y.blockStride, true},
        {"short prev", arrays(19, 20, 3, l.res.size()), 20, 0, 3, y.blockStride, false},
        {"short cur", arrays(20, 19, 3, l.res.size()), 20, 0, 3, y.blockStride, false},
        {"too few types", arrays(20, 20, 2, l.res.size()), 20, 0, 3, y.blockStride, false},
        {"limit past the row", arrays(20, 20, 4, l.res.size()), 20, 0, 4, y.blockStride, false},
        {"short residuals", /* block 2 reads 4 words at 2 strides */ arrays(20, 20, 3, size_t(y.blockStride) * 2 + 3), 20, 0, 3, y.blockStride, false},
        {"negative stride", arrays(20, 20, 3, l.res.size()), 20, 0, 3, -8, false},
        {"negative start", arrays(20, 20, 3, l.res.size()), 20, -1, 3, y.blockStride, false},
        {"huge start", arrays(20, 20, 3, l.res.size()), 20, 0x7FFFFFF0, 0x7FFFFFFF, y.blockStride, false},
        {"empty range", arrays(20, 20, 3, l.res.size()), 20, 2, 2, y.blockStride, true},
    };
    for (const Case& c : cases) {
        // Cleared each time, because the valid case fills the row and would hide whether a refused
        // call wrote to it.
        std::fill(cur.begin(), cur.end(), 0);
        EXPECT_EQ(DecodeBlockLineBounded(c.a, c.width, c.start, c.limit, c.stride, y.initial, y.oddSkip, y.dir), c.ok)
            << c.name;
        if (!c.ok) {
            EXPECT_EQ(cur, std::vector<uint32_t>(20, 0)) << c.name;
        }
    }
    // The last case, the empty range, succeeded without writing.
    EXPECT_EQ(cur, std::vector<uint32_t>(20, 0));
    ASSERT_TRUE(DecodeBlockLineBounded(arrays(20, 20, 3, l.res.size()), 20, 0, 3, y.blockStride, y.initial, y.oddSkip,
                                       y.dir));
    EXPECT_EQ(cur, l.row);
}

}  // namespace
