/*
 * Rebuilds a row of four-byte pixels by predicting each one from its left, upper and upper-left
 * neighbours and adding a colour-transformed residual modulo 256. Each finished pixel becomes the
 * next one's left neighbour, so a row must be built from left to right, after the row above. A
 * block's filter type supplies both choices: its low bit the predictor, the remaining bits the
 * transform. The general loop handles short last blocks and resuming mid-row, the twins handle
 * whole blocks with two residuals per load, and the bounded entry checks every array range before
 * running the general loop.
 */
#include "pixel/block_line.h"

#include <algorithm>
#include <cstring>

#include "pixel/kernel_slots.h"
#include "pixel/packed_pixel.h"

namespace {

// Coefficients of B, G, R in the blue, green and red bytes of each
// transform.
constexpr uint8_t kTransform[16][3][3] = {
    {{1, 0, 0}, {0, 1, 0}, {0, 0, 1}}, {{1, 1, 0}, {0, 1, 0}, {0, 1, 1}}, {{1, 0, 0}, {1, 1, 0}, {1, 1, 1}},
    {{1, 1, 1}, {0, 1, 1}, {0, 0, 1}}, {{1, 0, 1}, {1, 1, 1}, {1, 1, 2}}, {{1, 0, 1}, {1, 1, 1}, {0, 0, 1}},
    {{1, 1, 0}, {0, 1, 0}, {0, 0, 1}}, {{1, 0, 0}, {1, 1, 0}, {0, 0, 1}}, {{1, 0, 0}, {0, 1, 0}, {0, 1, 1}},
    {{2, 1, 1}, {1, 1, 1}, {1, 0, 1}}, {{1, 0, 1}, {0, 1, 1}, {0, 0, 1}}, {{1, 0, 0}, {1, 1, 0}, {1, 0, 1}},
    {{1, 0, 0}, {1, 1, 1}, {1, 0, 1}}, {{1, 1, 0}, {1, 2, 1}, {1, 1, 1}}, {{1, 1, 1}, {0, 1, 1}, {1, 1, 2}},
    {{1, 0, 0}, {2, 1, 0}, {2, 0, 1}},
};

// Per-byte add modulo 256.
uint32_t AddBytes(uint32_t a, uint32_t b) {
    // The low seven bits are added apart so no carry crosses into the next byte, and the top bits
    // are joined by xor. For 0xFF + 0x01, 0x7F + 0x01 gives 0x80, and the xor with 0x80 gives 0.
    return ((a & 0x7F7F7F7Fu) + (b & 0x7F7F7F7Fu)) ^ ((a ^ b) & 0x80808080u);
}

template <class F>
uint32_t PerByte(uint32_t x, uint32_t y, uint32_t z, F f) {
    uint32_t out = 0;
    for (int i = 0; i < 4; ++i) out |= (f(px::Byte(x, i), px::Byte(y, i), px::Byte(z, i)) & 0xFFu) << (8 * i);
    return out;
}

uint32_t Average(uint32_t x, uint32_t y) {
    return PerByte(x, y, 0, [](uint32_t a, uint32_t b, uint32_t) { return (a + b + 1) >> 1; });
}

// The byte formulas of the vector twins, each equal to the plain definition.
uint32_t SubSat(uint32_t a, uint32_t b) { return a > b ? a - b : 0; }
enum class TwinLevel { Mmx, Sse };
template <TwinLevel L>
uint32_t TwinMed(uint32_t x, uint32_t y, uint32_t z) {
    return PerByte(x, y, z, [](uint32_t a, uint32_t b, uint32_t c) {
        uint32_t hi, lo, clamped;
        if constexpr (L == TwinLevel::Mmx) {
            // With a saturating subtraction, (a - b) + b is the maximum and b - (b - a) the
            // minimum; the two lines after lo clamp c between them the same way.
            hi = SubSat(a, b) + b;
            lo = b - SubSat(b, a);
            const uint32_t up = SubSat(c, lo) + lo;
            clamped = hi - SubSat(hi, up);
        } else {
            hi = std::max(a, b);
            lo = std::min(a, b);
            clamped = std::min(std::max(c, lo), hi);
        }
        // Equals MedPredict. For a 10 and b 20, c 15 gives 30 - 15 = 15, while c 30 is clamped to
        // 20 and gives the lower value, 10.
        return hi + lo - clamped;
    });
}
template <TwinLevel L>
uint32_t TwinAverage(uint32_t x, uint32_t y) {
    // Halving first drops the low bits, and (a | b) & 1 restores the rounding up: 3 and 4 give 1 +
    // 2 + 1 = 4, as (3 + 4 + 1) >> 1 does.
    if constexpr (L == TwinLevel::Mmx)
        return PerByte(x, y, 0, [](uint32_t a, uint32_t b, uint32_t) { return (a >> 1) + (b >> 1) + ((a | b) & 1); });
    else
        return Average(x, y);
}

template <TwinLevel L>
void DecodeWholeBlocks(const uint32_t* prev, uint32_t* cur, int32_t blockCount, const uint8_t* filterTypes,
                       int32_t blockStride, const uint32_t* residuals, uint32_t initial, int32_t oddSkip,
                       int32_t dir) {
    uint32_t left = initial, upperLeft = initial;
    const bool forward = dir & 1;
    for (int32_t i = 0; i < blockCount; ++i) {
        const int t = filterTypes[i];
        if (t > 31) return;
        // The odd-block shift is relative to the block's own base and does not accumulate. The
        // 64-bit products keep large strides from overflowing.
        const uint32_t* block = residuals + int64_t{blockStride} * i + (i & 1 ? int64_t{oddSkip} * 8 : 0);
        for (int j = 0; j < 8; j += 2) {
            // Two residual words from one 64-bit load, swapped when walking
            // backwards.
            uint32_t pair[2];
            // memcpy allows a block address without 8-byte alignment. Backwards, j 0 loads words 6
            // and 7 and the swap delivers 7, then 6.
            std::memcpy(pair, block + (forward ? j : 6 - j), 8);
            if (!forward) std::swap(pair[0], pair[1]);
            for (uint32_t r : pair) {
                const uint32_t above = *prev++;
                const uint32_t pred = t & 1 ? TwinAverage<L>(left, above) : TwinMed<L>(left, above, upperLeft);
                left = *cur++ = AddBytes(pred, BlockColourTransform(t >> 1, r));
                upperLeft = above;
            }
        }
    }
}

}  // namespace

uint32_t MedPredict(uint32_t left, uint32_t above, uint32_t upperLeft) {
    return PerByte(left, above, upperLeft, [](uint32_t x, uint32_t y, uint32_t z) {
        // An upper-left value outside the range of the other two signals an edge and picks the far
        // neighbour; inside it, the gradient x + y - z stays between lo and hi.
        const uint32_t hi = std::max(x, y), lo = std::min(x, y);
        return z >= hi ? lo : z <= lo ? hi : x + y - z;
    });
}

uint32_t BlockColourTransform(int t, uint32_t residual) {
    const uint32_t b = px::Byte(residual, 0), g = px::Byte(residual, 1), r = px::Byte(residual, 2);
    uint32_t out = residual & 0xFF000000u;
    for (int c = 0; c < 3; ++c) {
        const uint8_t* k = kTransform[t][c];
        // Sums wrap at 256. Transform 1 adds green to blue and red: bytes 250, 10, 5 become 4, 10,
        // 15.
        out |= ((k[0] * b + k[1] * g + k[2] * r) & 0xFF) << (8 * c);
    }
    return out;
}

void DecodeBlockLineFrom(const uint32_t* prev, uint32_t* cur, int32_t width, int32_t startBlock, int32_t blockLimit,
                         const uint8_t* filterTypes, int32_t blockStride, const uint32_t* residuals, uint32_t initial,
                         int32_t oddSkip, int32_t dir) {
    // With left and upperLeft equal, MED yields the pixel above, so initial does not affect a
    // first pixel predicted that way; the average does use it.
    uint32_t left = initial, upperLeft = initial;
    if (startBlock > 0) {
        prev += 8 * startBlock;
        cur += 8 * startBlock;
        // Resuming reads the last pixel of the preceding block, which must already be built;
        // initial is then ignored.
        left = cur[-1];
        upperLeft = prev[-1];
    }
    // Residual position as an index: walking backwards it passes before
    // the block it reads.
    int64_t in = int64_t{blockStride} * startBlock;
    const int step = dir & 1 ? 1 : -1;
    for (int32_t i = startBlock; i < blockLimit; ++i) {
        const int32_t w = std::min(8, width - 8 * i);
        // Backwards the index starts at the block's last word. With stride 8 and w 8, block 0
        // reads 7 down to 0, ends at -1, and adding stride + 1 gives 8, the base of block 1.
        if (step < 0) in += w - 1;
        if (i & 1) in += int64_t{oddSkip} * w;
        const int t = filterTypes[i];
        // The rest of cur keeps its old contents. The limit also keeps t >> 1 within the 16
        // transforms.
        if (t > 31) return;
        for (int32_t k = 0; k < w; ++k) {
            const uint32_t above = *prev++;
            const uint32_t pred = t & 1 ? Average(left, above) : MedPredict(left, above, upperLeft);
            left = *cur++ = AddBytes(pred, BlockColourTransform(t >> 1, residuals[in]));
            upperLeft = above;
            in += step;
        }
        in += step > 0 ? blockStride - w : blockStride + 1;
        // Takes back the odd-block shift with the same w, so the next block starts from its plain
        // stride position.
        if (i & 1) in -= int64_t{oddSkip} * w;
    }
}

void DecodeBlockLine(const uint32_t* prev, uint32_t* cur, int32_t width, int32_t blockCount, const uint8_t* filterTypes,
                     int32_t blockStride, const uint32_t* residuals, uint32_t initial, int32_t oddSkip, int32_t dir) {
    SlotKernel<decltype(&DecodeBlockLineFrom)>(KernelSlot::DecodeBlockLineFrom)(
        prev, cur, width, 0, blockCount, filterTypes, blockStride, residuals, initial, oddSkip, dir);
}

// The width is ignored: each decoded block writes eight pixels, so cur and prev must hold 8 *
// blockCount.
void DecodeBlockLineMmx(const uint32_t* prev, uint32_t* cur, int32_t, int32_t blockCount, const uint8_t* filterTypes,
                        int32_t blockStride, const uint32_t* residuals, uint32_t initial, int32_t oddSkip,
                        int32_t dir) {
    DecodeWholeBlocks<TwinLevel::Mmx>(prev, cur, blockCount, filterTypes, blockStride, residuals, initial, oddSkip,
                                      dir);
}

void DecodeBlockLineSse(const uint32_t* prev, uint32_t* cur, int32_t, int32_t blockCount, const uint8_t* filterTypes,
                        int32_t blockStride, const uint32_t* residuals, uint32_t initial, int32_t oddSkip,
                        int32_t dir) {
    DecodeWholeBlocks<TwinLevel::Sse>(prev, cur, blockCount, filterTypes, blockStride, residuals, initial, oddSkip,
                                      dir);
}

bool DecodeBlockLineBounded(const BlockLineArrays& a, int32_t width, int32_t startBlock, int32_t blockLimit,
                            int32_t blockStride, uint32_t initial, int32_t oddSkip, int32_t dir) {
    if (width < 0 || startBlock < 0 || uint64_t(width) > a.prevCount || uint64_t(width) > a.curCount) return false;
    const int64_t blocks = (int64_t{width} + 7) / 8;
    // Must precede the unsigned comparison below, so an empty range, even with a negative limit,
    // succeeds without touching anything.
    if (blockLimit <= startBlock) return true;  // nothing to build
    if (blockLimit > blocks || uint64_t(blockLimit) > a.typeCount) return false;
    // Each block reads the w words from its base, whichever way it walks.
    for (int64_t i = startBlock; i < blockLimit; ++i) {
        // The decoder stops at this type too, so residuals beyond it need not exist. This is a
        // normal end, and the blocks before it are still written.
        if (a.filterTypes[i] > 31) break;
        const int64_t w = std::min<int64_t>(8, width - 8 * i);
        // With stride 8, oddSkip -2 and a short block 1 of 3 pixels, the base is 8 - 6 = 2, and
        // words 2 to 4 must exist.
        const int64_t base = int64_t{blockStride} * i + (i & 1 ? int64_t{oddSkip} * w : 0);
        if (base < 0 || base + w > int64_t(a.residualCount)) return false;
    }
    DecodeBlockLineFrom(a.prev, a.cur, width, startBlock, blockLimit, a.filterTypes, blockStride, a.residuals, initial,
                        oddSkip, dir);
    return true;
}
