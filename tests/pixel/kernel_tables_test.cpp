/*
 * Spot-checks the lookup tables the pixel kernels read, after the fixture has created a picture.
 * One test compares single entries of the compositing tables with fixed values and then checks
 * their edge rows and columns for all 256 bytes. The other checks the layout and end points of the
 * dither tables together with the palette they index, and a few Golomb parameters.
 */
#include "display/support/bg_helpers.h"
#include "pixel/kernel_tables.h"

namespace {

// The first picture builds the tables.
class KernelTablesTest : public BgTestBase {
protected:
    void SetUp() override { NewBg(1, 1, false); }
};

TEST_F(KernelTablesTest, CompositingSamples) {
    struct Sample {
        const char* name;
        int value, want;
    };
    // Some entries show a rule. ReciprocalTable16[3] is 65536 / 3 = 21845, but entry 1 is held at
    // 0x7FFF, the largest signed 16-bit value. LowestSetBitTable counts bits from 1, so 2048,
    // which is bit 11, gives 12, and 0 means that no bit is set.
    const Sample samples[] = {
        {"SW[128][128]", SourceWeightTable[128][128], 170},
        {"SW[64][200]", SourceWeightTable[64][200], 76},
        {"SW[200][64]", SourceWeightTable[200][64], 238},
        {"SW[1][255]", SourceWeightTable[1][255], 1},
        {"SW[0][0]", SourceWeightTable[0][0], 255},
        {"SW65[32][128]", SourceWeightTable65[32][128], 169},
        {"SW65[63][128]", SourceWeightTable65[63][128], 252},
        {"OA[128][128]", OutAlphaTable[128][128], 192},
        {"OA[64][200]", OutAlphaTable[64][200], 214},
        {"OA65[63][10]", OutAlphaTable65[63][10], 255},
        {"UP[1][1]", UnpremultiplyTable[1][1], 255},
        {"UP[128][64]", UnpremultiplyTable[128][64], 127},
        {"R[0]", int(ReciprocalTable[0]), 65536},
        {"R[1]", int(ReciprocalTable[1]), 65536},
        {"R16[3]", ReciprocalTable16[3], 21845},
        {"R16[255]", ReciprocalTable16[255], 257},
        {"R16[1]", ReciprocalTable16[1], 0x7FFF},
        {"LSB[2048]", LowestSetBitTable[2048], 12},
        {"LSB[4095]", LowestSetBitTable[4095], 1},
        {"LSB[0]", LowestSetBitTable[0], 0},
        {"SL[0][128]", SoftLightTable[0][128], 64},
        {"SL[64][128]", SoftLightTable[64][128], 90},
        {"SL[128][128]", SoftLightTable[128][128], 128},
        {"SL[192][128]", SoftLightTable[192][128], 161},
        {"SL[255][128]", SoftLightTable[255][128], 180},
        {"OV[200][100]", OverlayTable[200][100], 156},
        {"OV[255][128]", OverlayTable[255][128], 255},
        {"Burn[255][255]", BurnTable[255][255], 255},
    };
    for (const Sample& s : samples) EXPECT_EQ(s.value, s.want) << s.name;
    for (int c = 0; c < 256; ++c) {
        EXPECT_EQ(OutAlphaTable[0][c], c);
        EXPECT_EQ(OutAlphaTable[c][0], c);
        EXPECT_EQ(OutAlphaTable[255][c], 255);
        EXPECT_EQ(SourceWeightTable[255][c], 255);
        // Entry [0][0] is left out because it is 255, not 0: over a fully transparent destination
        // the source takes the whole weight, as the check after this one requires for every c.
        if (c > 0) {
            EXPECT_EQ(SourceWeightTable[0][c], 0);
        }
        EXPECT_EQ(SourceWeightTable[c][0], 255);
        EXPECT_EQ(SourceWeightTable65[64][c], 255);
        EXPECT_EQ(DodgeTable[255][c], 255);
        EXPECT_EQ(BurnTable[0][c], 0);
    }
}

TEST_F(KernelTablesTest, DitherAndPalette) {
    for (int cell = 0; cell < 16; ++cell) {
        // Each of the 16 cells has 512 entries: 256 that map a byte to 0..31, then 256 that map it
        // to 0..63.
        EXPECT_EQ(Dither16Table[cell * 512], 0);
        EXPECT_EQ(Dither16Table[cell * 512 + 255], 31);
        EXPECT_EQ(Dither16Table[cell * 512 + 256 + 255], 63);
        // The cells form a 4 by 4 grid with 256 entries per cell and 1024 per row, so cell 6 (row
        // 1, column 2) starts at 1536. Each of the three tables takes 4 * 1024 = 4096 entries.
        const int at = (cell / 4) * 1024 + (cell % 4) * 256;
        EXPECT_EQ(Dither252Table[at] + Dither252Table[4096 + at] + Dither252Table[8192 + at], 0);
        // The three looked-up parts add up to a palette index. Full white must reach 251, the last
        // of 252 entries, in every cell, so that dithering leaves pure white without a pattern.
        const int white = Dither252Table[at + 255] + Dither252Table[4096 + at + 255] + Dither252Table[8192 + at + 255];
        EXPECT_EQ(white, 251);
        EXPECT_EQ(Palette252[0][white], 255);
        EXPECT_EQ(Palette252[1][white], 255);
        EXPECT_EQ(Palette252[2][white], 255);
    }
    EXPECT_EQ(Palette252[1][6], 42);
    // A row holds four entries, one for each n, so the index is row * 4 + n.
    for (int n = 0; n < 4; ++n) EXPECT_EQ(GolombParamTable[1023 * 4 + n], 8);
    EXPECT_EQ(GolombParamTable[0], 0);
    EXPECT_EQ(GolombParamTable[3 * 4], 1);  // column 0: three zeros, then ones
}

}  // namespace
