/*
 * Blurs a picture with running box sums and repeats its edges into the margin. A pass reads the
 * source's margin but leaves the target's unwritten, so PadShadeMargin must run on that target
 * before it feeds another pass.
 */
#include "staging/shade_blur.h"

#include <algorithm>
#include <vector>

#include "pixel/shade_rows.h"

void ShadeBlurPass(uint32_t* const* dst, const uint32_t* const* src, int32_t width, int32_t height) {
    if (width <= 0 || height <= 0) return;
    constexpr int32_t kSide = 11;
    const int32_t span = width + kShadeMargin;
    const SimdLevel level = ActiveSimdLevel();
    const ShadeColumnRowFn column = ShadeColumnRowAt(level);
    const ShadeWindowRowFn window = ShadeWindowRowAt(level);
    // One running sum of 11 rows per column, sized from the picture.
    std::vector<uint64_t> columns(static_cast<size_t>(span), 0);
    const std::vector<uint32_t> nothing(static_cast<size_t>(span), 0);
    for (int32_t r = 0; r < kSide; ++r) column(columns.data(), src[r], nothing.data(), span);
    for (int32_t y = 0; y < height; ++y) {
        // Row y sums source rows y to y + 10, so moving down adds one row and drops one. The
        // dropped row must still hold what was added, which writing into src would spoil.
        if (y > 0) column(columns.data(), src[y + kSide - 1], src[y - 1], span);
        window(dst[y + kShadeMarginBefore] + kShadeMarginBefore, columns.data(), width);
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
        // At width 4 the image is columns 5 to 8, and columns 0 to 4 and 9 to 14 are filled.
        std::fill(row, row + first, row[first]);
        std::fill(row + last + 1, row + span, row[last]);
    }
    // Copied after the sides are filled, so these rows carry the corner pixels too.
    for (int32_t y = 0; y < top; ++y) std::copy(rows[top], rows[top] + span, rows[y]);
    for (int32_t y = bottom + 1; y < rowsTotal; ++y) std::copy(rows[bottom], rows[bottom] + span, rows[y]);
}
