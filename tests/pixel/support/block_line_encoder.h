// Test encoder of block-coded rows: the residuals that make the decoders
// rebuild a given row.
#pragma once
#include <cstddef>
#include <cstdint>
#include <vector>

struct BlockLineLayout {
    int32_t width;
    int32_t blockStride;  // residual words per block, at least 8 + |oddSkip| * 8
    int32_t oddSkip;
    int32_t dir;
    uint32_t initial;
};

// Residual words (blockStride per block, starting at block 0) for the row
// `row` under the row `prev` with one filter type (0..31) per block:
// each pixel's prediction is subtracted and the colour transform inverted.
std::vector<uint32_t> EncodeBlockLine(const std::vector<uint32_t>& prev, const std::vector<uint32_t>& row,
                                      const std::vector<uint8_t>& types, const BlockLineLayout& layout);

// The residual word whose transform t gives the bytes `delta`.
uint32_t InvertColourTransform(int t, uint32_t delta);
