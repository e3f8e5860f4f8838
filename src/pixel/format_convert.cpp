/*
 * Converts rows of pixels from one storage format to another. Nearly every converter passes Each a
 * small function from pixel index to output value; the dithers pass Dither a function that also
 * gets a table row and column. Sources without alpha come out opaque where the code builds the
 * 32-bit word itself, while palette entries go out whole to 32-bit rows. No state is kept between
 * calls, so a caller dithering an image supplies the phases for each row.
 */
#include "pixel/format_convert.h"

#include <cstring>

#include "pixel/kernel_tables.h"

namespace {

// The i-th pixel of a 1-bit row (bit 7 first) and of a 4-bit row (high
// nibble first); neither reads a byte past the row's last pixel.
inline uint32_t Bit(const uint8_t* src, int32_t i) { return (src[i >> 3] >> (7 - (i & 7))) & 1; }
inline uint32_t Nibble(const uint8_t* src, int32_t i) { return (src[i >> 1] >> ((i & 1) ? 0 : 4)) & 0xF; }

template <class Out, class F>
void Each(Out* dst, int32_t count, F f) {
    for (int32_t i = 0; i < count; ++i) dst[i] = static_cast<Out>(f(i));
}

// The weights add up to 256, so white stays 255; pure red gives 54 * 255 >> 8 = 53.
inline uint32_t Grey(uint32_t b, uint32_t g, uint32_t r) { return (19 * b + 183 * g + 54 * r) >> 8; }
// Repeating the top bits makes 31 reach 255 and 16 become 132; a bare shift would stop at 248.
inline uint32_t Widen5(uint32_t c) { return (c << 3) | (c >> 2); }

// One dither call: row from the y phase, columns from the x phase.
template <class Out, class F>
void Dither(Out* dst, const uint32_t* src, int32_t count, int32_t xPhase, int32_t yPhase, F cell) {
    const int row = yPhase & 3;
    for (int32_t i = 0; i < count; ++i) dst[i] = static_cast<Out>(cell(row, (xPhase + i) & 3, src[i]));
}

}  // namespace

void MonoToPalette8(uint8_t* dst, const uint8_t* src, int32_t count, const uint32_t* palette) {
    // The palette needs two entries, and just the lowest byte of the chosen one is stored.
    Each(dst, count, [&](int32_t i) { return palette[Bit(src, i)] & 0xFF; });
}
void MonoToIndex8(uint8_t* dst, const uint8_t* src, int32_t count) {
    Each(dst, count, [&](int32_t i) { return Bit(src, i); });
}
void MonoToPalette32(uint32_t* dst, const uint8_t* src, int32_t count, const uint32_t* palette) {
    Each(dst, count, [&](int32_t i) { return palette[Bit(src, i)]; });
}
void Nibble4ToPalette8(uint8_t* dst, const uint8_t* src, int32_t count, const uint32_t* palette) {
    Each(dst, count, [&](int32_t i) { return palette[Nibble(src, i)] & 0xFF; });
}
void Nibble4ToIndex8(uint8_t* dst, const uint8_t* src, int32_t count) {
    Each(dst, count, [&](int32_t i) { return Nibble(src, i); });
}
void Nibble4ToPalette32(uint32_t* dst, const uint8_t* src, int32_t count, const uint32_t* palette) {
    Each(dst, count, [&](int32_t i) { return palette[Nibble(src, i)]; });
}
void Index8ToPalette8(uint8_t* dst, const uint8_t* src, int32_t count, const uint32_t* palette) {
    Each(dst, count, [&](int32_t i) { return palette[src[i]] & 0xFF; });
}
void Index8ToPalette32(uint32_t* dst, const uint8_t* src, int32_t count, const uint32_t* palette) {
    Each(dst, count, [&](int32_t i) { return palette[src[i]]; });
}
void Grey8ToXrgb32(uint32_t* dst, const uint8_t* src, int32_t count) {
    // The multiplication copies the grey byte into three channels, 0x80 to 0x808080, and cannot
    // carry into the alpha byte.
    Each(dst, count, [&](int32_t i) { return 0xFF000000u + src[i] * 0x010101u; });
}
void Rgb555ToGrey8(uint8_t* dst, const uint16_t* src, int32_t count) {
    Each(dst, count, [&](int32_t i) {
        const uint32_t s = src[i];
        // Each factor joins a weight with the shift its field needs, which amounts to 8 * (56 r +
        // 187 g + 21 b) / 256. White sums to 8380416, and >> 15 gives 255.
        return ((s & 0x7C00) * 56 + (s & 0x03E0) * 5984 + (s & 0x001F) * 21504) >> 15;
    });
}
void Rgb555ToXrgb32(uint32_t* dst, const uint16_t* src, int32_t count) {
    Each(dst, count, [&](int32_t i) {
        const uint32_t s = src[i];
        return 0xFF000000u | Widen5((s >> 10) & 31) << 16 | Widen5((s >> 5) & 31) << 8 | Widen5(s & 31);
    });
}
void Bgr24ToGrey8(uint8_t* dst, const uint8_t* src, int32_t count) {
    Each(dst, count, [&](int32_t i) { return Grey(src[3 * i], src[3 * i + 1], src[3 * i + 2]); });
}
void Bgr24ToXrgb32(uint32_t* dst, const uint8_t* src, int32_t count) {
    Each(dst, count, [&](int32_t i) {
        return 0xFF000000u | uint32_t{src[3 * i + 2]} << 16 | uint32_t{src[3 * i + 1]} << 8 | src[3 * i];
    });
}
void Argb32ToGrey8(uint8_t* dst, const uint32_t* src, int32_t count) {
    Each(dst, count, [&](int32_t i) { return Grey(src[i] & 0xFF, (src[i] >> 8) & 0xFF, (src[i] >> 16) & 0xFF); });
}
void Argb32ToOpaque32(uint32_t* dst, const uint32_t* src, int32_t count) {
    Each(dst, count, [&](int32_t i) { return src[i] | 0xFF000000u; });
}
void Argb32Copy(uint32_t* dst, const uint32_t* src, int32_t count) {
    // A negative count would turn into a huge size_t, hence the test; widening before * 4 keeps
    // large counts from overflowing int32_t. memmove allows overlapping rows.
    if (count > 0 && dst != src) std::memmove(dst, src, static_cast<size_t>(count) * 4);
}
void PremultipliedToStraight32(uint32_t* dst, const uint32_t* src, int32_t count) {
    Each(dst, count, [&](int32_t i) {
        const uint32_t p = src[i], a = p >> 24;
        const uint8_t* row = UnpremultiplyTable[a];
        return (p & 0xFF000000u) | uint32_t{row[(p >> 16) & 0xFF]} << 16 | uint32_t{row[(p >> 8) & 0xFF]} << 8 |
               row[p & 0xFF];
    });
}

void DitherToRgb565(uint16_t* dst, const uint32_t* src, int32_t count, int32_t xPhase, int32_t yPhase) {
    Dither(dst, src, count, xPhase, yPhase, [](int row, int col, uint32_t p) {
        // Each of the 16 cells has 512 bytes: 256 for the 5-bit channels, then 256 for 6-bit
        // green. Row 2, column 3 starts at 11 * 512 = 5632. Entries are shifted unmasked, so they
        // must fit their fields.
        const uint8_t* cell = Dither16Table + (4 * row + col) * 512;
        return uint32_t{cell[(p >> 16) & 0xFF]} << 11 | uint32_t{cell[256 + ((p >> 8) & 0xFF)]} << 5 | cell[p & 0xFF];
    });
}
void DitherToRgb555(uint16_t* dst, const uint32_t* src, int32_t count, int32_t xPhase, int32_t yPhase) {
    Dither(dst, src, count, xPhase, yPhase, [](int row, int col, uint32_t p) {
        // Green has 5 bits here and shares the cell's first half with red and blue.
        const uint8_t* cell = Dither16Table + (4 * row + col) * 512;
        return uint32_t{cell[(p >> 16) & 0xFF]} << 10 | uint32_t{cell[(p >> 8) & 0xFF]} << 5 | cell[p & 0xFF];
    });
}
void DitherToPalette252(uint8_t* dst, const uint32_t* src, int32_t count, int32_t xPhase, int32_t yPhase) {
    Dither(dst, src, count, xPhase, yPhase, [](int row, int col, uint32_t p) {
        // The red, green and blue parts lie 4096 bytes apart, each with 16 cells of 256; the three
        // looked-up values add up to the palette index.
        const uint8_t* red = Dither252Table + row * 1024 + col * 256;
        return (red[(p >> 16) & 0xFF] + red[4096 + ((p >> 8) & 0xFF)] + red[8192 + (p & 0xFF)]) & 0xFF;
    });
}
