// Small whole-row kernels: exchanging, reversing and grey-scaling rows in
// place. A count of 0 or less does nothing.
#pragma once
#include <cstdint>

void SwapBytes(uint8_t* a, uint8_t* b, int32_t byteCount);
void SwapPixels(uint32_t* a, uint32_t* b, int32_t pixelCount);
void ReverseBytes(uint8_t* row, int32_t byteCount);
void ReversePixels(uint32_t* row, int32_t pixelCount);
// grey = (54 R + 183 G + 19 B) >> 8 in all three colour bytes, alpha kept.
void GreyscaleInPlace(uint32_t* pixels, int32_t pixelCount);
// The routine of the slot that has nothing to do.
void EmptyKernel(void*);
