#include "staging/shade_blur.h"

#include <algorithm>
#include <vector>

namespace {

constexpr int32_t kSide = 11;

// The four bytes of a pixel in four 16-bit lanes: a column of 11 bytes sums
// to 2805 at most and a block of 121 to 30855, so no lane carries into the
// next and a lane never borrows (what is taken out was put in).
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

}  // namespace

void ShadeBlurPass(uint32_t* const* dst, const uint32_t* const* src, int32_t width, int32_t height) {
    if (width <= 0 || height <= 0) return;
    const int32_t span = width + kShadeMargin;
    // One running sum of 11 rows per column, sized from the picture.
    std::vector<uint64_t> columns(static_cast<size_t>(span), 0);
    for (int32_t r = 0; r < kSide; ++r) {
        const uint32_t* row = src[r];
        for (int32_t cx = 0; cx < span; ++cx) columns[cx] += Spread(row[cx]);
    }
    for (int32_t y = 0; y < height; ++y) {
        if (y > 0) {
            const uint32_t* entering = src[y + kSide - 1];
            const uint32_t* leaving = src[y - 1];
            for (int32_t cx = 0; cx < span; ++cx) columns[cx] = columns[cx] + Spread(entering[cx]) - Spread(leaving[cx]);
        }
        uint64_t sum = 0;
        for (int32_t cx = 0; cx < kSide; ++cx) sum += columns[cx];
        uint32_t* out = dst[y + kShadeMarginBefore] + kShadeMarginBefore;
        out[0] = Average(sum);
        for (int32_t x = 1; x < width; ++x) {
            sum = sum + columns[x + kSide - 1] - columns[x - 1];
            out[x] = Average(sum);
        }
    }
}

void PadShadeMargin(uint32_t* const* rows, int32_t width, int32_t height) {
    if (width <= 0 || height <= 0) return;
    const int32_t first = kShadeMarginBefore, last = kShadeMarginBefore + width - 1;
    const int32_t top = kShadeMarginBefore, bottom = kShadeMarginBefore + height - 1;
    const int32_t span = width + kShadeMargin, rowsTotal = height + kShadeMargin;
    // Left and right within the image's rows, then whole rows above and below.
    for (int32_t y = top; y <= bottom; ++y) {
        uint32_t* row = rows[y];
        std::fill(row, row + first, row[first]);
        std::fill(row + last + 1, row + span, row[last]);
    }
    for (int32_t y = 0; y < top; ++y) std::copy(rows[top], rows[top] + span, rows[y]);
    for (int32_t y = bottom + 1; y < rowsTotal; ++y) std::copy(rows[bottom], rows[bottom] + span, rows[y]);
}
