#include "pixel/shade_rows.h"

namespace {

// No lane carries into the next: a column of 11 bytes sums to 2805 at most
// and a window of 121 to 30855, and what is taken out was put in.
inline uint64_t Spread(uint32_t p) {
    const uint64_t v = p;
    return (v & 0xFF) | ((v & 0xFF00) << 8) | ((v & 0xFF0000) << 16) | ((v & 0xFF000000) << 24);
}

inline uint32_t Average(uint64_t sum) {
    const uint32_t b = static_cast<uint32_t>(((sum & 0xFFFF) * 541) >> 16);
    const uint32_t g = static_cast<uint32_t>((((sum >> 16) & 0xFFFF) * 541) >> 16);
    const uint32_t r = static_cast<uint32_t>((((sum >> 32) & 0xFFFF) * 541) >> 16);
    return b | (g << 8) | (r << 16);
}

void ColumnScalar(uint64_t* sums, const uint32_t* entering, const uint32_t* leaving, int32_t count) {
    for (int32_t i = 0; i < count; ++i) sums[i] = sums[i] + Spread(entering[i]) - Spread(leaving[i]);
}

void WindowScalar(uint32_t* out, const uint64_t* sums, int32_t count) {
    if (count <= 0) return;
    uint64_t sum = 0;
    for (int32_t c = 0; c < 11; ++c) sum += sums[c];
    out[0] = Average(sum);
    for (int32_t x = 1; x < count; ++x) {
        sum = sum + sums[x + 10] - sums[x - 1];
        out[x] = Average(sum);
    }
}

}  // namespace

ShadeColumnRowFn ShadeColumnRowAt(SimdLevel level) {
    switch (level) {
    case SimdLevel::Avx2: return kShadeColumnRowAvx2;
    case SimdLevel::Sse2: return kShadeColumnRowSse2;
    default: return ColumnScalar;
    }
}

ShadeWindowRowFn ShadeWindowRowAt(SimdLevel level) {
    // The window slides one pixel at a time: AVX2 has nothing to add.
    return level == SimdLevel::Scalar ? WindowScalar : kShadeWindowRowSse2;
}
