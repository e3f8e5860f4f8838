// The rows of the cross-fades: out = new + 2 x ((old - new) x w >> 16) on
// every byte, saturated. Plain bodies beside the vector ones, chosen at run
// time and giving the same bytes. Declarations only: the vector sources
// include this, and an inline function built there for a wider instruction
// set could become the copy every caller gets.
#pragma once
#include <cstdint>

#include "pixel/simd_level.h"

// One weight w (0..32640) for the whole row.
void CrossFadeRowAt(SimdLevel level, const uint32_t* old_row, const uint32_t* new_row, uint32_t* out,
                    int32_t count, int32_t weight);
// The weight of each pixel looked up by its rule byte.
void RuleFadeRowAt(SimdLevel level, const uint32_t* old_row, const uint32_t* new_row, const uint8_t* rule,
                   const uint16_t* weights, uint32_t* out, int32_t count);

// The vector bodies, one source per instruction set.
using CrossFadeRowFn = void (*)(const uint32_t* old_row, const uint32_t* new_row, uint32_t* out, int32_t count,
                                int32_t weight);
using RuleFadeRowFn = void (*)(const uint32_t* old_row, const uint32_t* new_row, const uint8_t* rule,
                               const uint16_t* weights, uint32_t* out, int32_t count);
struct CrossFadeRowBodies {
    CrossFadeRowFn cross;
    RuleFadeRowFn rule;
};
extern const CrossFadeRowBodies kCrossFadeRowsSse2, kCrossFadeRowsAvx2;
