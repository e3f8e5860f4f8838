/*
 * Exchanges, reverses and greys rows of bytes or pixels in place, keeping no state between calls.
 */
#include "pixel/row_utils.h"

#include <algorithm>
#include <cstring>

void SwapBytes(uint8_t* a, uint8_t* b, int32_t byteCount) {
    // Through the stack in pieces of 256: no allocation for any length.
    uint8_t chunk[256];
    for (int32_t done = 0; done < byteCount;) {
        // 600 bytes go as 256, 256 and 88. The two rows must not overlap, as memcpy requires.
        const int32_t n = std::min<int32_t>(256, byteCount - done);
        std::memcpy(chunk, a + done, n);
        std::memcpy(a + done, b + done, n);
        std::memcpy(b + done, chunk, n);
        done += n;
    }
}

void SwapPixels(uint32_t* a, uint32_t* b, int32_t pixelCount) {
    for (int32_t i = 0; i < pixelCount; ++i) std::swap(a[i], b[i]);
}

void ReverseBytes(uint8_t* row, int32_t byteCount) {
    if (byteCount > 1) std::reverse(row, row + byteCount);
}

void ReversePixels(uint32_t* row, int32_t pixelCount) {
    if (pixelCount > 1) std::reverse(row, row + pixelCount);
}

void GreyscaleInPlace(uint32_t* pixels, int32_t pixelCount) {
    for (int32_t i = 0; i < pixelCount; ++i) {
        const uint32_t p = pixels[i];
        // The weights add up to 256, so white stays 255 and grey always fits a byte; pure red
        // gives 54 * 255 >> 8 = 53. The multiplication below can therefore copy it into three
        // bytes without a carry.
        const uint32_t grey = (54 * ((p >> 16) & 0xFF) + 183 * ((p >> 8) & 0xFF) + 19 * (p & 0xFF)) >> 8;
        pixels[i] = (p & 0xFF000000u) | grey * 0x010101u;
    }
}

void EmptyKernel(void*) {}
