// 65-level coverage bitmaps (0 empty to 64 full, one byte a pixel): scaled
// rows and a round blur built from them.
#pragma once
#include <cstdint>

// dst[i] = min(64, (src[i] * level) >> 18); level 0x40000 copies 0..64.
void ScaleCoverage65(uint8_t* dst, const uint8_t* src, int32_t byteCount, int32_t level);
// dst[i] = min(64, dst[i] + ((src[i] * level) >> 18)).
void AddScaledCoverage65(uint8_t* dst, const uint8_t* src, int32_t byteCount, int32_t level);
// Blurs src into dest (cleared first) with a round window of radius, the
// source's origin landing at (radius, radius): dest must be srcWidth +
// 2 radius wide and srcHeight + 2 radius high. Level 256 keeps the total.
// destWidth is not used.
void BlurCoverage65(uint8_t* dest, int32_t destPitch, int32_t destWidth, int32_t destHeight, const uint8_t* src,
                    int32_t srcPitch, int32_t srcWidth, int32_t srcHeight, int32_t radius, int32_t level);
// The approximate Euclidean length of (x, y) the blur weighs by.
int32_t CoverageBlurDistance(int32_t x, int32_t y);
