/*
 * Spreads coverage by adding one shifted, scaled copy of the source for each offset inside a round
 * window. The blur first sums weights that fall with distance, turns the sum into an 18-bit
 * fraction, then walks the same offsets again and hands the source rows to the add kernel. Both
 * walks use the same distance function, so the weights summed are the ones applied.
 */
#include "pixel/coverage_blur.h"

#include <algorithm>
#include <cstddef>
#include <cstdlib>
#include <cstring>

#include "pixel/kernel_slots.h"

namespace {

// The kernels' 32-bit products wrap as the processor's do (no undefined
// overflow for a large level).
int32_t Mul32(int32_t a, int32_t b) { return static_cast<int32_t>(static_cast<uint32_t>(a) * static_cast<uint32_t>(b)); }

uint8_t Clamp64(int32_t v) { return static_cast<uint8_t>(std::min(64, v)); }

}  // namespace

void ScaleCoverage65(uint8_t* dst, const uint8_t* src, int32_t byteCount, int32_t level) {
    for (int32_t i = 0; i < byteCount; ++i) dst[i] = Clamp64(Mul32(src[i], level) >> 18);
}

void AddScaledCoverage65(uint8_t* dst, const uint8_t* src, int32_t byteCount, int32_t level) {
    for (int32_t i = 0; i < byteCount; ++i) dst[i] = Clamp64(dst[i] + (Mul32(src[i], level) >> 18));
}

int32_t CoverageBlurDistance(int32_t x, int32_t y) {
    const uint32_t ax = static_cast<uint32_t>(std::abs(x)), ay = static_cast<uint32_t>(std::abs(y));
    const uint32_t l1 = std::max(ax, ay), l2 = std::min(ax, ay);
    const uint32_t t = l2 + (l2 >> 1);
    // For (3, 4), l1 is 4 and l2 is 3, so t is 4 and the result is 4 + 1 = 5.
    return static_cast<int32_t>(l1 - (l1 >> 5) - (l1 >> 7) + (t >> 2) + (t >> 6));
}

void BlurCoverage65(uint8_t* dest, int32_t destPitch, int32_t, int32_t destHeight, const uint8_t* src,
                    int32_t srcPitch, int32_t srcWidth, int32_t srcHeight, int32_t radius, int32_t level) {
    if (destPitch > 0 && destHeight > 0) std::memset(dest, 0, size_t(destPitch) * size_t(destHeight));
    if (radius < 0) return;
    int32_t sum = 0;
    for (int32_t y = -radius; y <= radius; ++y)
        for (int32_t x = -radius; x <= radius; ++x) {
            const int32_t d = CoverageBlurDistance(x, y);
            if (d <= radius) sum += radius - d + 1;
        }
    // For radius 1 the centre weighs 2 and its eight neighbours 1 each, so sum is 10 and norm
    // 26214.
    const int32_t norm = sum ? 0x40000 / sum : 0x40000;
    const auto add = SlotKernel<decltype(&AddScaledCoverage65)>(KernelSlot::AddScaledCoverage65);
    for (int32_t y = -radius; y <= radius; ++y)
        for (int32_t x = -radius; x <= radius; ++x) {
            const int32_t d = CoverageBlurDistance(x, y);
            if (d > radius) continue;
            // The shift takes off the level's 8-bit fraction: at radius 1 and level 256 the centre
            // gets 52428, a fifth of full scale.
            const int32_t lv = Mul32(Mul32(radius - d + 1, norm), level) >> 8;
            for (int32_t sy = 0; sy < srcHeight; ++sy)
                add(dest + std::ptrdiff_t(y + sy + radius) * destPitch + x + radius,
                                    src + std::ptrdiff_t(sy) * srcPitch, srcWidth, lv);
        }
}
