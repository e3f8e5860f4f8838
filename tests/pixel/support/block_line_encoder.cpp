/*
 * Builds the residual words of a row from the pixels themselves, by running the prediction
 * forwards and the colour transform backwards. EncodeBlockLine walks the row in blocks of eight,
 * predicts each pixel from its true neighbours, and passes the bytewise difference to
 * InvertColourTransform. That function solves for the word which BlockColourTransform maps back to
 * the difference.
 */
#include "pixel/support/block_line_encoder.h"

#include <algorithm>
#include <cassert>

#include "pixel/block_line.h"

namespace {

uint32_t SubBytes(uint32_t a, uint32_t b) {
    uint32_t out = 0;
    // The cast to a byte drops borrows, so each channel wraps alone: 0 - 1 gives 255 and leaves
    // its neighbours unchanged.
    for (int i = 0; i < 4; ++i) out |= uint32_t(uint8_t((a >> (8 * i)) - (b >> (8 * i)))) << (8 * i);
    return out;
}

uint32_t AverageBytes(uint32_t a, uint32_t b) {
    uint32_t out = 0;
    // Halves round up: 1 and 2 average to 2.
    for (int i = 0; i < 4; ++i) out |= ((((a >> (8 * i)) & 0xFF) + ((b >> (8 * i)) & 0xFF) + 1) >> 1) << (8 * i);
    return out;
}

}  // namespace

uint32_t InvertColourTransform(int t, uint32_t delta) {
    // The transform is linear modulo 256: read its matrix off the unit
    // vectors, then apply the adjugate over the (odd) determinant.
    int m[3][3];
    for (int col = 0; col < 3; ++col) {
        const uint32_t out = BlockColourTransform(t, 1u << (8 * col));
        for (int row = 0; row < 3; ++row) m[row][col] = int((out >> (8 * row)) & 0xFF);
    }
    auto cof = [&](int r, int c) {
        const int r0 = (r + 1) % 3, r1 = (r + 2) % 3, c0 = (c + 1) % 3, c1 = (c + 2) % 3;
        return m[r0][c0] * m[r1][c1] - m[r0][c1] * m[r1][c0];
    };
    const int det = m[0][0] * cof(0, 0) + m[0][1] * cof(0, 1) + m[0][2] * cof(0, 2);
    assert(det & 1);
    // Search for the inverse of det modulo 256, which exists only for an odd det; an even one
    // would loop for ever. The remainder takes the sign of the product, hence two targets: det 3
    // stops at 171 (513 % 256 = 1), det -3 at 85 (-255).
    int inv = 1;
    while ((inv * det) % 256 != 1 && (inv * det) % 256 != -255) ++inv;
    const int d[3] = {int(delta & 0xFF), int((delta >> 8) & 0xFF), int((delta >> 16) & 0xFF)};
    // The top byte is outside the 3x3 matrix and is carried over as it is.
    uint32_t out = delta & 0xFF000000u;
    for (int row = 0; row < 3; ++row) {
        int v = 0;
        for (int k = 0; k < 3; ++k) v += cof(k, row) * d[k];  // adjugate = transposed cofactors
        out |= uint32_t(uint8_t(v * inv)) << (8 * row);
    }
    assert(BlockColourTransform(t, out) == delta);
    return out;
}

std::vector<uint32_t> EncodeBlockLine(const std::vector<uint32_t>& prev, const std::vector<uint32_t>& row,
                                      const std::vector<uint8_t>& types, const BlockLineLayout& l) {
    const int32_t blocks = (l.width + 7) / 8;
    std::vector<uint32_t> res(size_t(l.blockStride) * blocks + 8, 0);
    uint32_t left = l.initial, upperLeft = l.initial;
    for (int32_t i = 0; i < blocks; ++i) {
        const int32_t w = std::min(8, l.width - 8 * i);
        const int64_t base = int64_t(l.blockStride) * i + (i & 1 ? int64_t(l.oddSkip) * w : 0);
        const int t = types[i];
        assert(t <= 31 && base >= 0 && base + w <= int64_t(res.size()));
        for (int32_t k = 0; k < w; ++k) {
            const int32_t x = 8 * i + k;
            // The type's low bit picks the predictor and the rest the transform: type 5 is the
            // average with transform 2.
            const uint32_t pred = t & 1 ? AverageBytes(left, prev[x]) : MedPredict(left, prev[x], upperLeft);
            // With an even dir the block is stored back to front, yet prediction still runs left
            // to right: in a full block pixel 0 lands at base + 7.
            const int64_t at = l.dir & 1 ? base + k : base + w - 1 - k;
            res[at] = InvertColourTransform(t >> 1, SubBytes(row[x], pred));
            left = row[x];
            upperLeft = prev[x];
        }
    }
    return res;
}
