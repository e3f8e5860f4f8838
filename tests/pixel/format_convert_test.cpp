/*
 * Checks the row converters between 1, 4, 8, 16, 24 and 32-bit pixels, including the ordered
 * dithers. Fixed pixels pin exact values first, then random rows are compared with per-pixel
 * references written out in the test, at several output offsets and with filler around the output
 * to expose stray writes. Dither calls also take an x and y phase, which lets one row be converted
 * in pieces. The last test runs converters in place and looks at which routines the kernel slots
 * hold.
 */
#include <gtest/gtest.h>

#include <random>
#include <vector>

#include "display/support/bg_helpers.h"
#include "pixel/format_convert.h"
#include "pixel/kernel_slots.h"
#include "pixel/kernel_tables.h"
#include "pixel/support/span_rows.h"

namespace {

class FormatConvertTest : public BgTestBase {
protected:
    void SetUp() override { NewBg(1, 1, false); }
};

TEST_F(FormatConvertTest, TheCases) {
    // A 1-bit row of 9: 8 pixels from the first byte, the ninth from bit 7 of the second.
    const uint8_t mono[2] = {0xA5, 0x80};
    uint8_t idx[9];
    // The top bit is the leftmost pixel: 0xA5 is 10100101, which gives 1, 0, 1, 0, 0, 1, 0, 1.
    MonoToIndex8(idx, mono, 9);
    EXPECT_EQ(std::vector<uint8_t>(idx, idx + 9), (std::vector<uint8_t>{1, 0, 1, 0, 0, 1, 0, 1, 1}));
    // A 4-bit row of 5: the fifth is the high nibble of the third byte, for all three kernels.
    const uint8_t nib[3] = {0x12, 0x34, 0x5F};
    // Entry 5 is wider than a byte on purpose: the 8-bit kernel keeps its low byte, 0x55, and the
    // 32-bit one keeps 0x155. The F nibble in the last source byte is padding beyond the fifth
    // pixel.
    const uint32_t pal[16] = {0, 0x11, 0x22, 0x33, 0x44, 0x155, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15};
    uint8_t n8[5], p8[5];
    uint32_t p32[5];
    Nibble4ToIndex8(n8, nib, 5);
    Nibble4ToPalette8(p8, nib, 5, pal);
    Nibble4ToPalette32(p32, nib, 5, pal);
    EXPECT_EQ(std::vector<uint8_t>(n8, n8 + 5), (std::vector<uint8_t>{1, 2, 3, 4, 5}));
    EXPECT_EQ(p8[4], 0x55);
    EXPECT_EQ(p32[4], 0x155u);

    uint32_t px[1];
    uint8_t g[1];
    const uint8_t grey = 0x80;
    Grey8ToXrgb32(px, &grey, 1);
    EXPECT_EQ(px[0], 0xFF808080u);
    // Bit 15 carries no colour or alpha, so 0x8000 is opaque black. A full field of 31 must reach
    // 255, not 248, which is why the high bits are repeated below.
    for (auto [in, out] : {std::pair<uint16_t, uint32_t>{0x7FFF, 0xFFFFFFFF}, {0x8000, 0xFF000000}}) {
        Rgb555ToXrgb32(px, &in, 1);
        EXPECT_EQ(px[0], out);
    }
    // Blue alone gives 31 * 21504 >> 15 = 20, the fraction dropped.
    for (auto [in, out] : {std::pair<uint16_t, int>{0x7FFF, 255}, {0x001F, 20}}) {
        Rgb555ToGrey8(g, &in, 1);
        EXPECT_EQ(g[0], out);
    }
    // Bytes run blue, green, red, so the 255 in the third place is red: 54 * 255 / 256 = 53. The
    // three weights add up to 256, which keeps white at 255.
    const uint8_t white[3] = {255, 255, 255}, red[3] = {0, 0, 255};
    Bgr24ToGrey8(g, white, 1);
    EXPECT_EQ(g[0], 255);
    Bgr24ToGrey8(g, red, 1);
    EXPECT_EQ(g[0], 53);
    // Alpha 0 clears the colour as well, and alpha 255 changes nothing. At alpha 0x80 a channel of
    // 0x40 becomes 64 * 255 / 128 = 127.5, cut to 0x7F.
    for (auto [in, out] : {std::pair<uint32_t, uint32_t>{0x00123456, 0}, {0xFF123456, 0xFF123456}, {0x80404040, 0x807F7F7F}}) {
        PremultipliedToStraight32(px, &in, 1);
        EXPECT_EQ(px[0], out);
    }
    // The palette dither: black is index 0 and white 251 in every cell.
    for (int y = 0; y < 4; ++y)
        for (int x = 0; x < 4; ++x) {
            const uint32_t bw[2] = {0xFF000000, 0x00FFFFFF};
            uint8_t out[2];
            // Two calls of one pixel each, so that black and white meet the same dither cell.
            // Their alphas are 0xFF and 0, which must not affect the index.
            DitherToPalette252(out, bw, 1, x, y);
            DitherToPalette252(out + 1, bw + 1, 1, x, y);
            EXPECT_EQ(out[0], 0);
            EXPECT_EQ(out[1], 251);
        }
}

TEST_F(FormatConvertTest, DitherPhasesContinueAcrossCalls) {
    std::mt19937 rng(109);
    std::vector<uint32_t> src(40);
    for (auto& p : src) p = rng();
    for (int yPhase : {0, 3, 6, -1}) {
        std::vector<uint16_t> whole(40), split(40), phase5(40), phase1(40);
        DitherToRgb565(whole.data(), src.data(), 40, 1, yPhase);
        DitherToRgb565(split.data(), src.data(), 13, 1, yPhase);
        // The second piece starts 13 pixels in, so its x phase is 1 + 13 = 14. Passing 1 again
        // would restart the pattern and break the match with the whole row.
        DitherToRgb565(split.data() + 13, src.data() + 13, 27, 14, yPhase);
        EXPECT_EQ(whole, split);
        DitherToRgb555(phase5.data(), src.data(), 40, 5, yPhase);
        // Phases count modulo 4 on both axes: x 5 equals x 1, and y equals y + 4.
        DitherToRgb555(phase1.data(), src.data(), 40, 1, yPhase + 4);
        EXPECT_EQ(phase5, phase1);
        std::vector<uint8_t> a(40), b(40);
        // A phase of -3 must act as 1. Masking with 3 gives that, while the % operator would give
        // -3 and a cell outside the pattern.
        DitherToPalette252(a.data(), src.data(), 40, -3, yPhase);
        DitherToPalette252(b.data(), src.data(), 40, 1, yPhase);
        EXPECT_EQ(a, b);
    }
}

// Every converter against a per-pixel reference, counts 0-67 at output
// offsets 0-3, with each source ending where its block ends.
TEST_F(FormatConvertTest, RowsMatchTheReferences) {
    std::mt19937 rng(5109);
    uint32_t pal[256];
    for (auto& p : pal) p = rng();
    // Bit 7 of a byte is its first pixel.
    auto bit = [](const uint8_t* s, int i) { return (s[i / 8] >> (7 - i % 8)) & 1; };
    // Even pixels take the high nibble, odd ones the low.
    auto nib = [](const uint8_t* s, int i) { return i % 2 ? s[i / 2] & 15 : s[i / 2] >> 4; };
    auto grey = [](int b, int g, int r) { return (19 * b + 183 * g + 54 * r) / 256; };
    for (int off = 0; off < 4; ++off)
        for (int n = -1; n <= 67; ++n) {
            const size_t c = n < 0 ? 0 : size_t(n);
            // Sizes round up to whole bytes: 9 mono pixels need 2 bytes and 5 nibble pixels need
            // 3.
            Tail<uint8_t> bits((c + 7) / 8, rng), nibs((c + 1) / 2, rng), bytes(c, rng), bgr(3 * c, rng);
            Tail<uint16_t> w16(c, rng);
            Tail<uint32_t> w32(c, rng);
            // Eight spare cells leave at least five after the pixels even at offset 3. The wanted
            // row starts as the same filler and changes only where pixels belong, so a write on
            // either side shows up in the comparison.
            std::vector<uint8_t> o8(c + 8, 0xCD), want8 = o8;
            std::vector<uint32_t> o32(c + 8, 0xCDCDCDCD), want32 = o32;
            std::vector<uint16_t> o16(c + 8, 0xCDCD), want16 = o16;
            // The buffers are shared by all the 8-bit converters, so they are refilled first;
            // otherwise pixels left by the previous converter could pass for output.
            auto check8 = [&](auto kernel, auto f, const char* name) {
                std::fill(o8.begin(), o8.end(), 0xCD);
                want8 = o8;
                kernel(o8.data() + off);
                for (size_t i = 0; i < c; ++i) want8[off + i] = uint8_t(f(int(i)));
                EXPECT_EQ(o8, want8) << name << " n " << n;
            };
            auto check32 = [&](auto kernel, auto f, const char* name) {
                std::fill(o32.begin(), o32.end(), 0xCDCDCDCD);
                want32 = o32;
                kernel(o32.data() + off);
                for (size_t i = 0; i < c; ++i) want32[off + i] = uint32_t(f(int(i)));
                EXPECT_EQ(o32, want32) << name << " n " << n;
            };
            const uint8_t* b1 = bits.data();
            const uint8_t* b4 = nibs.data();
            const uint8_t* b8 = bytes.data();
            const uint8_t* b24 = bgr.data();
            const uint16_t* s16 = w16.data();
            const uint32_t* s32 = w32.data();
            check8([&](uint8_t* d) { MonoToPalette8(d, b1, n, pal); }, [&](int i) { return pal[bit(b1, i)] & 255; }, "MonoToPalette8");
            check8([&](uint8_t* d) { MonoToIndex8(d, b1, n); }, [&](int i) { return bit(b1, i); }, "MonoToIndex8");
            check32([&](uint32_t* d) { MonoToPalette32(d, b1, n, pal); }, [&](int i) { return pal[bit(b1, i)]; }, "MonoToPalette32");
            check8([&](uint8_t* d) { Nibble4ToPalette8(d, b4, n, pal); }, [&](int i) { return pal[nib(b4, i)] & 255; }, "Nibble4ToPalette8");
            check8([&](uint8_t* d) { Nibble4ToIndex8(d, b4, n); }, [&](int i) { return nib(b4, i); }, "Nibble4ToIndex8");
            check32([&](uint32_t* d) { Nibble4ToPalette32(d, b4, n, pal); }, [&](int i) { return pal[nib(b4, i)]; }, "Nibble4ToPalette32");
            check8([&](uint8_t* d) { Index8ToPalette8(d, b8, n, pal); }, [&](int i) { return pal[b8[i]] & 255; }, "Index8ToPalette8");
            check32([&](uint32_t* d) { Index8ToPalette32(d, b8, n, pal); }, [&](int i) { return pal[b8[i]]; }, "Index8ToPalette32");
            check32([&](uint32_t* d) { Grey8ToXrgb32(d, b8, n); }, [&](int i) { return 0xFF000000u | b8[i] * 0x10101u; }, "Grey8ToXrgb32");
            check8([&](uint8_t* d) { Rgb555ToGrey8(d, s16, n); },
                   [&](int i) {
                       // The sum works on fields still shifted to their place in the word, hence
                       // the factors 1024 and 32. Over 32768 the three weights come to 8.25, so 31
                       // in each field gives 255.75, cut to 255.
                       const uint32_t r = (s16[i] >> 10) & 31, g = (s16[i] >> 5) & 31, b = s16[i] & 31;
                       return (r * 1024 * 56 + g * 32 * 5984 + b * 21504) >> 15;
                   },
                   "Rgb555ToGrey8");
            check32([&](uint32_t* d) { Rgb555ToXrgb32(d, s16, n); },
                    [&](int i) {
                        uint32_t out = 0xFF000000u;
                        for (int k = 0; k < 3; ++k) {
                            // Field k moves to byte k, widened by repeating its top three bits at
                            // the bottom: 20 becomes 160 | 5 = 165.
                            const uint32_t f = (s16[i] >> (5 * k)) & 31;
                            out |= ((f << 3) | (f >> 2)) << (8 * k);
                        }
                        return out;
                    },
                    "Rgb555ToXrgb32");
            check8([&](uint8_t* d) { Bgr24ToGrey8(d, b24, n); }, [&](int i) { return grey(b24[3 * i], b24[3 * i + 1], b24[3 * i + 2]); }, "Bgr24ToGrey8");
            check32([&](uint32_t* d) { Bgr24ToXrgb32(d, b24, n); },
                    [&](int i) { return 0xFF000000u | b24[3 * i + 2] << 16 | b24[3 * i + 1] << 8 | b24[3 * i]; }, "Bgr24ToXrgb32");
            check8([&](uint8_t* d) { Argb32ToGrey8(d, s32, n); },
                   [&](int i) { return grey(s32[i] & 255, (s32[i] >> 8) & 255, (s32[i] >> 16) & 255); }, "Argb32ToGrey8");
            check32([&](uint32_t* d) { Argb32ToOpaque32(d, s32, n); }, [&](int i) { return s32[i] | 0xFF000000u; }, "Argb32ToOpaque32");
            check32([&](uint32_t* d) { Argb32Copy(d, s32, n); }, [&](int i) { return s32[i]; }, "Argb32Copy");
            check32([&](uint32_t* d) { PremultipliedToStraight32(d, s32, n); },
                    [&](int i) {
                        // Expected colours come from UnpremultiplyTable, row alpha and column
                        // colour, with alpha itself passed through. The table's values are pinned
                        // by the fixed pixels in TheCases.
                        const uint32_t a = s32[i] >> 24;
                        uint32_t out = a << 24;
                        for (int k = 0; k < 3; ++k) {
                            const uint32_t v = (s32[i] >> (8 * k)) & 255;
                            out |= uint32_t(UnpremultiplyTable[a][v]) << (8 * k);
                        }
                        return out;
                    },
                    "PremultipliedToStraight32");
            // Phases from -4 to 4 cover negative values and both ends of the 4 by 4 pattern.
            const int xp = int(rng() % 9) - 4, yp = int(rng() % 9) - 4;
            std::fill(o16.begin(), o16.end(), 0xCDCD);
            want16 = o16;
            DitherToRgb565(o16.data() + off, s32, n, xp, yp);
            for (size_t i = 0; i < c; ++i) {
                // Each of the 16 cells takes 512 bytes: 256 for red and blue, then 256 for green,
                // which has six bits in the output. For y phase -1 and column 2 the cell is 3 * 4
                // + 2 = 14, at offset 7168.
                const uint8_t* cell = Dither16Table + ((yp & 3) * 4 + ((xp + int(i)) & 3)) * 512;
                const uint32_t p = s32[i];
                want16[off + i] = uint16_t(cell[(p >> 16) & 255] << 11 | cell[256 + ((p >> 8) & 255)] << 5 | cell[p & 255]);
            }
            EXPECT_EQ(o16, want16) << "DitherToRgb565 n " << n;
            check8([&](uint8_t* d) { DitherToPalette252(d, s32, n, xp, yp); },
                   [&](int i) {
                       // Here the table is split by channel first: 4096 bytes each for red, green
                       // and blue, holding 16 cells of 256. The index is the sum of the three
                       // entries.
                       const int cell = (yp & 3) * 4 + ((xp + i) & 3);
                       const uint32_t p = s32[i];
                       return (Dither252Table[cell * 256 + ((p >> 16) & 255)] +
                               Dither252Table[4096 + cell * 256 + ((p >> 8) & 255)] +
                               Dither252Table[8192 + cell * 256 + (p & 255)]) & 255;
                   },
                   "DitherToPalette252");
        }
}

TEST_F(FormatConvertTest, InPlaceAndTheirSlots) {
    uint32_t row[3] = {0x00112233, 0x80404040, 0xFF000000};
    Argb32ToOpaque32(row, row, 3);
    EXPECT_EQ(row[0], 0xFF112233u);
    // The opaque pass has set this alpha to 0xFF, which would leave the colour unchanged below, so
    // the translucent pixel is put back.
    row[1] = 0x80404040;
    PremultipliedToStraight32(row, row, 3);
    EXPECT_EQ(row[1], 0x807F7F7Fu);
    Argb32Copy(row, row, 3);
    EXPECT_EQ(row[2], 0xFF000000u);
    // One 24-bit routine in two slots; its MMX twin is installed in the first only.
    KernelSlotSet set;
    InstallPlainForms(set);
    InstallSimdForms(set, kCpuMmx);
    EXPECT_EQ(set.routine[int(KernelSlot::Bgr24ToXrgb32)], AsKernel(&Bgr24ToXrgb32));
    EXPECT_EQ(set.routine[int(KernelSlot::Bgr24ToXrgb32Second)], AsKernel(&Bgr24ToXrgb32));
    // Both slots hold the same routine pointer even after the MMX install, so the form field has
    // to show that the second stayed plain.
    EXPECT_EQ(set.form[int(KernelSlot::Bgr24ToXrgb32Second)], KernelForm::Plain);
    EXPECT_EQ(set.routine[int(KernelSlot::DitherToPalette252)], AsKernel(&DitherToPalette252));
}

}  // namespace
