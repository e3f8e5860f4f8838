/*
 * Fills the global lookup tables that the pixel kernels read. BuildPixelTables is the entry point:
 * it computes the alpha, weight and unpremultiply tables itself, then calls the four other
 * builders. Those read none of its results or each other's, so their order is free. A table holds
 * zeros until its builder has run, so building must come before the first lookup.
 */
#include "pixel/kernel_tables.h"

#include <cassert>
#include <cmath>

uint8_t OutAlphaTable[256][256];
uint8_t SourceWeightTable[256][256];
uint8_t SourceWeightTable65[65][256];
uint8_t OutAlphaTable65[65][256];
uint8_t UnpremultiplyTable[256][256];
uint32_t ReciprocalTable[256];
uint16_t ReciprocalTable16[256];
uint8_t Dither16Table[16 * 512];
uint8_t Dither252Table[3 * 4096];
uint8_t Palette252[3][256];
uint8_t LowestSetBitTable[4096];
uint8_t GolombParamTable[4096];
uint8_t OverlayTable[256][256];
uint8_t SoftLightTable[256][256];
uint8_t DodgeTable[256][256];
uint8_t BurnTable[256][256];

namespace {

// The weight of a source of alpha f over a destination of alpha c (c > 0);
// each named value is rounded to single precision as it is formed. This
// file is built without contraction so no step is fused.
uint8_t SourceWeight(float f, int c) {
    // The steps work out f / (f + (1 - f) * c / 255): f = 0.5 and c = 51 give q = 0.2, g = 2.5, h
    // = 0.833 and a weight of 212.
    const float q = static_cast<float>(c / 255.0);
    const float g = static_cast<float>(static_cast<double>(f) / q);
    const float h = static_cast<float>(static_cast<double>(g) / (static_cast<double>(g) + (1.0 - f)));
    const int v = static_cast<int>(static_cast<double>(h) * 255.0);
    return static_cast<uint8_t>(v > 255 ? 255 : v);
}

// The quotient floors before it is subtracted, so the result rounds up: s = c = 128 gives 255 - 63
// = 192.
uint8_t OutAlpha(int s, int c) { return static_cast<uint8_t>(255 - (255 - s) * (255 - c) / 255); }

constexpr int kBayer[4][4] = {{0, 12, 2, 14}, {8, 4, 10, 6}, {3, 15, 1, 13}, {11, 7, 9, 5}};

// Rounds up when the fraction beats m / 16: v = 100 with q = 31 scales to 12.157, giving 13 for m
// = 2 but 12 for m = 3. v = 255 lands on q exactly.
int DitherLevel(int v, int q, int m) {
    const double x = q * (v / 255.0);
    const int whole = static_cast<int>(x);
    return whole + ((x - whole) > m / 16.0 ? 1 : 0);
}

}  // namespace

// Also fills the two reciprocal tables, which the name does not show.
void BuildDitherTables() {
    for (int r = 0; r < 4; ++r) {
        for (int c = 0; c < 4; ++c) {
            uint8_t* cell = Dither16Table + (4 * r + c) * 512;
            uint8_t* red = Dither252Table + r * 1024 + c * 256;
            uint8_t* green = red + 4096;
            uint8_t* blue = red + 8192;
            for (int v = 0; v < 256; ++v) {
                cell[v] = static_cast<uint8_t>(DitherLevel(v, 31, kBayer[r][c]));
                cell[256 + v] = static_cast<uint8_t>(DitherLevel(v, 63, kBayer[(r + 1) % 2][(c + 1) % 2]));
                red[v] = static_cast<uint8_t>(DitherLevel(v, 5, kBayer[(c + 1) % 2][(r + 1) % 2]));
                // Green steps by 6 and blue by 42 so that red + green + blue is directly a
                // Palette252 index, at most 5 + 36 + 210 = 251.
                green[v] = static_cast<uint8_t>(6 * DitherLevel(v, 6, kBayer[c][(r + 1) % 2]));
                blue[v] = static_cast<uint8_t>(42 * DitherLevel(v, 5, kBayer[c][r]));
            }
        }
    }
    for (int i = 0; i < 256; ++i) Palette252[0][i] = Palette252[1][i] = Palette252[2][i] = 0;
    for (int b = 0; b < 6; ++b)
        for (int g = 0; g < 7; ++g)
            for (int r = 0; r < 6; ++r) {
                const int i = r + 6 * g + 42 * b;
                Palette252[0][i] = static_cast<uint8_t>(51 * b);
                Palette252[1][i] = static_cast<uint8_t>(255 * g / 6);
                Palette252[2][i] = static_cast<uint8_t>(51 * r);
            }
    ReciprocalTable[0] = 65536;
    ReciprocalTable16[0] = 0x7FFF;
    for (int k = 1; k < 256; ++k) {
        ReciprocalTable[k] = 65536u / static_cast<uint32_t>(k);
        ReciprocalTable16[k] = static_cast<uint16_t>(ReciprocalTable[k] > 0x7FFF ? 0x7FFF : ReciprocalTable[k]);
    }
}

void BuildLowestSetBitTable() {
    // __builtin_ctz is undefined for 0, so entry 0 is set by hand.
    LowestSetBitTable[0] = 0;
    for (int i = 1; i < 4096; ++i) LowestSetBitTable[i] = static_cast<uint8_t>(1 + __builtin_ctz(static_cast<unsigned>(i)));
}

void BuildGolombParamTable() {
    static constexpr int kCounts[4][9] = {{3, 7, 15, 27, 63, 108, 223, 448, 130},
                                          {3, 5, 13, 24, 51, 95, 192, 384, 257},
                                          {2, 5, 12, 21, 39, 86, 155, 320, 384},
                                          {2, 3, 9, 18, 33, 61, 129, 258, 511}};
    for (int n = 0; n < 4; ++n) {
        // The counts are run lengths per value: row 0 gives 0 for a = 0..2, then 1 for a = 3..9. A
        // row must sum to 1024 to fill its column.
        int a = 0;
        for (int v = 0; v < 9; ++v)
            for (int k = 0; k < kCounts[n][v] && a < 1024; ++k, ++a) GolombParamTable[a * 4 + n] = static_cast<uint8_t>(v);
        assert(a == 1024);
    }
}

void BuildBlendModeTables() {
    for (int i = 0; i < 256; ++i) {
        for (int k = 0; k < 256; ++k) {
            const int prod = 2 * i * k / 255;
            OverlayTable[i][k] = static_cast<uint8_t>(k < 128 ? prod : 2 * i + 2 * k - prod - 255);
            // The exponent falls from 2 at i = 0 through 1 at i = 128 to about 0.5 at i = 255, so
            // a low i darkens k and a high i brightens it.
            const double e = i < 128 ? 2.0 * (1.0 - i / 255.0) : 128.0 / i;
            SoftLightTable[i][k] = static_cast<uint8_t>(static_cast<int>(255.0 * std::pow(k / 255.0, e)));
            // The comparison also guards the divisor: i = 255 never reaches this division, nor i =
            // 0 the one in the burn line.
            DodgeTable[i][k] = static_cast<uint8_t>(255 - i > k ? 255 * k / (255 - i) : 255);
            BurnTable[i][k] = static_cast<uint8_t>(i > 255 - k ? 255 - 255 * (255 - k) / i : 0);
        }
    }
}

void BuildPixelTables() {
    for (int r = 0; r < 256; ++r)
        for (int c = 0; c < 256; ++c) {
            // A destination alpha of 0 would divide by zero in SourceWeight, so the source takes
            // full weight there.
            SourceWeightTable[r][c] = c == 0 ? 255 : SourceWeight(static_cast<float>(r / 255.0), c);
            OutAlphaTable[r][c] = OutAlpha(r, c);
        }
    for (int c = 0; c < 256; ++c)
        for (int j = 0; j <= 64; ++j) {
            SourceWeightTable65[j][c] = c == 0 ? 255 : SourceWeight(static_cast<float>(j * 0.015625), c);
            // 4 * j would be 256 at j = 64, past a byte; j = 63 counts as opaque too, so the
            // source alpha steps from 248 to 255.
            OutAlphaTable65[j][c] = OutAlpha(j <= 62 ? 4 * j : 255, c);
        }
    for (int a = 0; a < 256; ++a)
        for (int c = 0; c < 256; ++c) {
            const int v = a == 0 ? 0 : c * 255 / a;
            UnpremultiplyTable[a][c] = static_cast<uint8_t>(v > 255 ? 255 : v);
        }
    BuildDitherTables();
    BuildLowestSetBitTable();
    BuildGolombParamTable();
    BuildBlendModeTables();
}
