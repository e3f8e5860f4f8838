#include "sprite/glyph_filter.h"

#include <algorithm>
#include <array>

namespace {

constexpr std::array<uint8_t, 256> kBitCount = [] {
    std::array<uint8_t, 256> t{};
    for (int i = 0; i < 256; ++i) t[i] = static_cast<uint8_t>((i & 1) + t[i >> 1]);
    return t;
}();

// Bits [b0, b1) of a 1-bit row, most significant bit first.
int CountBits(const uint8_t* row, int32_t b0, int32_t b1) {
    int n = 0;
    while (b0 < b1) {
        const int bit = b0 & 7;
        const int take = std::min(8 - bit, b1 - b0);
        const unsigned mask = (0xFFu >> bit) & (0xFFu << (8 - bit - take));
        n += kBitCount[row[b0 >> 3] & mask];
        b0 += take;
    }
    return n;
}

// Eight bits of a row from bit b on (bits before the row or past its bytes
// read as 0).
unsigned BitsAt(const uint8_t* row, int32_t row_bytes, int32_t b) {
    const int32_t i = b >> 3;  // floor, also below 0
    const unsigned hi = (i >= 0 && i < row_bytes) ? row[i] : 0;
    const unsigned lo = (i + 1 >= 0 && i + 1 < row_bytes) ? row[i + 1] : 0;
    return ((hi << 8 | lo) << (b & 7) >> 8) & 0xFFu;
}

void Add(uint8_t& pixel, int count, int step) {
    if (count) pixel = static_cast<uint8_t>(std::min(255, pixel + count * step));
}

// Sub-pixel rows of the glyph that land in the output, with their rows of
// output: calls row_fn(bitmap row, output row) for each.
template <class RowFn>
void ForEachRow(const platform::GlyphImage& g, const GlyphFilterArea& a, uint8_t* out, RowFn row_fn) {
    const int32_t s = a.supersampling;
    for (int32_t r = 0; r < g.rows; ++r) {
        const int32_t sy = r + a.ascent - g.origin_y;
        if (sy < 0) continue;
        if (sy >= a.height * s) break;
        row_fn(g.bits + size_t(r) * size_t(g.pitch), out + size_t(sy / s) * size_t(a.width));
    }
}

}  // namespace

void BoxFilterGlyphPlain(const platform::GlyphImage& g, const GlyphFilterArea& a, uint8_t* out) {
    const int32_t s = a.supersampling;
    if (g.width <= 0 || g.rows <= 0 || !g.bits || s < 1) return;
    const int step = 256 / (s * s);
    const int32_t first_bit = std::max(0, -g.origin_x);
    const int32_t end_bit = std::min(g.width, a.width * s - g.origin_x);
    if (first_bit >= end_bit) return;
    ForEachRow(g, a, out, [&](const uint8_t* row, uint8_t* dst) {
        for (int32_t x = (first_bit + g.origin_x) / s; x * s - g.origin_x < end_bit; ++x) {
            const int32_t b0 = std::max(first_bit, x * s - g.origin_x);
            const int32_t b1 = std::min(end_bit, x * s + s - g.origin_x);
            Add(dst[x], CountBits(row, b0, b1), step);
        }
    });
}

void BoxFilterGlyph(const platform::GlyphImage& g, const GlyphFilterArea& a, uint8_t* out) {
    const int32_t s = a.supersampling;
    if (s != 1 && s != 2 && s != 4 && s != 8) {
        BoxFilterGlyphPlain(g, a, out);
        return;
    }
    if (g.width <= 0 || g.rows <= 0 || !g.bits) return;
    const int step = 256 / (s * s);
    // Sub-pixel columns of the output that the ink covers.
    const int32_t sx0 = std::max(0, g.origin_x);
    const int32_t sx1 = std::min(g.origin_x + g.width, a.width * s);
    if (sx0 >= sx1) return;
    const int32_t row_bytes = (g.width + 7) / 8;
    const int groups = 8 / s;
    const unsigned group_mask = 0xFFu >> (8 - s);
    ForEachRow(g, a, out, [&](const uint8_t* row, uint8_t* dst) {
        // Whole bytes of output sub-pixels: each holds 8 / s output pixels.
        for (int32_t sx = sx0 & ~7; sx < sx1; sx += 8) {
            unsigned bits = BitsAt(row, row_bytes, sx - g.origin_x);
            if (sx < sx0) bits &= 0xFFu >> (sx0 - sx);
            if (sx + 8 > sx1) bits &= (0xFFu << (sx + 8 - sx1)) & 0xFFu;
            if (!bits) continue;
            uint8_t* px = dst + sx / s;
            for (int k = 0; k < groups; ++k) Add(px[k], kBitCount[(bits >> (8 - s * (k + 1))) & group_mask], step);
        }
    });
}
