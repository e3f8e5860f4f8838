// Rows rebuilt from prediction residuals: per block of 8 pixels a filter
// type picks the predictor (MED or the average of left and above) and one of
// 16 colour transforms of the residual word. The raw kernels trust their
// arguments; DecodeBlockLineBounded takes them from outside.
#pragma once
#include <cstddef>
#include <cstdint>

// The median edge predictor, per byte of left, above and upper-left.
uint32_t MedPredict(uint32_t left, uint32_t above, uint32_t upperLeft);

// Blocks startBlock..blockLimit-1 of one row; a filter type above 31 ends
// the row there.
void DecodeBlockLineFrom(const uint32_t* prev, uint32_t* cur, int32_t width, int32_t startBlock, int32_t blockLimit,
                         const uint8_t* filterTypes, int32_t blockStride, const uint32_t* residuals, uint32_t initial,
                         int32_t oddSkip, int32_t dir);
// Blocks 0..blockCount-1, whole blocks only, through the inner slot.
void DecodeBlockLine(const uint32_t* prev, uint32_t* cur, int32_t width, int32_t blockCount, const uint8_t* filterTypes,
                     int32_t blockStride, const uint32_t* residuals, uint32_t initial, int32_t oddSkip, int32_t dir);
// The twins of DecodeBlockLine: eight pixels per block, two per step, with
// the MMX-level and SSE-level byte formulas. Same rows as the plain form.
void DecodeBlockLineMmx(const uint32_t* prev, uint32_t* cur, int32_t width, int32_t blockCount,
                        const uint8_t* filterTypes, int32_t blockStride, const uint32_t* residuals, uint32_t initial,
                        int32_t oddSkip, int32_t dir);
void DecodeBlockLineSse(const uint32_t* prev, uint32_t* cur, int32_t width, int32_t blockCount,
                        const uint8_t* filterTypes, int32_t blockStride, const uint32_t* residuals, uint32_t initial,
                        int32_t oddSkip, int32_t dir);

// The colour transform t (0..15) of a residual word: the bytes added to the
// prediction.
uint32_t BlockColourTransform(int t, uint32_t residual);

// DecodeBlockLineFrom for arguments from outside: every row, filter type
// and residual the call would touch must lie inside the given lengths (in
// elements), else nothing is written and the result is false.
struct BlockLineArrays {
    const uint32_t* prev;
    size_t prevCount;
    uint32_t* cur;
    size_t curCount;
    const uint8_t* filterTypes;
    size_t typeCount;
    const uint32_t* residuals;
    size_t residualCount;
};
bool DecodeBlockLineBounded(const BlockLineArrays& a, int32_t width, int32_t startBlock, int32_t blockLimit,
                            int32_t blockStride, uint32_t initial, int32_t oddSkip, int32_t dir);
