/*
 * Checks the two routines that shrink a one-bit glyph bitmap to coverage bytes, each output pixel
 * summing a block of s by s bits. Hand-computed blocks pin down the values for both. After that
 * the plain routine serves as the reference for the byte-wise one, first on random bitmaps that
 * overhang the area and then on glyphs from real faces.
 */
#include "sprite/glyph_filter.h"

#include <gtest/gtest.h>

#include <cstring>
#include <random>
#include <vector>

#include "core/sjis.h"
#include "platform/text_codec.h"

namespace {

using Bytes = std::vector<uint8_t>;

// One bit per pixel, the highest bit leftmost, in rows of pitch bytes. Image only points into
// bits, so the Bitmap must outlive the image it returns.
struct Bitmap {
    int width, rows, pitch;
    Bytes bits;
    platform::GlyphImage Image(int origin_x, int origin_y) const {
        platform::GlyphImage g;
        g.width = width;
        g.rows = rows;
        g.pitch = pitch;
        g.bits = bits.data();
        g.origin_x = origin_x;
        g.origin_y = origin_y;
        return g;
    }
};

Bitmap Random(int width, int rows, unsigned seed) {
    // Rows are padded to 16 bits: a width of 5 takes 2 bytes, and 17 takes 4.
    Bitmap b{width, rows, (width + 15) / 16 * 2, {}};
    b.bits.assign(size_t(b.pitch) * size_t(rows), 0);
    std::mt19937 rng(seed);
    for (int r = 0; r < rows; ++r)
        for (int x = 0; x < width; ++x)
            if (rng() % 3) b.bits[size_t(r) * b.pitch + x / 8] |= uint8_t(0x80 >> (x % 8));
    return b;
}

Bytes Filter(bool plain, const platform::GlyphImage& g, const GlyphFilterArea& a) {
    Bytes out(size_t(a.width) * size_t(a.height), 0);
    (plain ? BoxFilterGlyphPlain : BoxFilterGlyph)(g, a, out.data());
    return out;
}

}  // namespace

TEST(GlyphFilter, FullBlocksSumToTheCapAndPartsToSteps) {
    // 8 x 8 all set at s = 4, origin (0, ascent): four full output pixels.
    Bitmap b{8, 8, 2, Bytes(16, 0)};
    for (int r = 0; r < 8; ++r) b.bits[r * 2] = 0xFF;
    for (bool plain : {true, false}) {
        EXPECT_EQ(Filter(plain, b.Image(0, 8), {4, 8, 3, 3}), (Bytes{255, 255, 0, 255, 255, 0, 0, 0, 0}));
        // Shifted right and down by one sub-pixel: blocks covered 3, 4 and 1
        // sub-pixels wide and high.
        EXPECT_EQ(Filter(plain, b.Image(1, 7), {4, 8, 3, 3}), (Bytes{144, 192, 48, 192, 255, 64, 48, 64, 16}));
        // At s = 1 every set bit is a full pixel; ink left of the pen and
        // below the area is clipped.
        Bytes one = Filter(plain, b.Image(-6, 8), {1, 8, 4, 4});
        EXPECT_EQ(one, (Bytes{255, 255, 0, 0, 255, 255, 0, 0, 255, 255, 0, 0, 255, 255, 0, 0}));
    }
}

TEST(GlyphFilter, ByteWiseMatchesThePlainRoutine) {
    for (int s = 1; s <= 16; ++s) {
        for (unsigned seed = 0; seed < 12; ++seed) {
            Bitmap b = Random(5 + int(seed) * 7, 3 + int(seed) * 5, seed * 31 + unsigned(s));
            // The origins run from -5 to 7 across and from 2 to 14 up, against ascents of 6, 11
            // and 16. Ink therefore also starts left of the area or above it: seed 3 has origin 14
            // over ascent 6, so 8 rows are cut.
            const int origin_x = int(seed % 5) * 3 - 5;
            const int origin_y = int(seed % 4) * 4 + 2;
            GlyphFilterArea area{s, int(seed % 3) * 5 + 6, 2 + int(seed % 4), 3 + int(seed % 5)};
            auto g = b.Image(origin_x, origin_y);
            ASSERT_EQ(Filter(false, g, area), Filter(true, g, area)) << "s " << s << " seed " << seed;
        }
    }
}

TEST(GlyphFilter, ByteWiseMatchesThePlainRoutineOnRealGlyphs) {
    for (const char* face : {"ＭＳ ゴシック", "ＭＳ Ｐ明朝"}) {
        for (int s : {1, 2, 3, 4, 8}) {
            LOGFONTA d{};
            d.lfHeight = 24 * s;
            std::string name = platform::Utf8ToSjis(face);
            // Copies no terminator; the zeroed structure supplies it.
            std::memcpy(d.lfFaceName, name.c_str(), name.size());
            auto font = platform::GlyphFont::Create(d);
            ASSERT_TRUE(font);
            for (uint32_t code : {0x41u, 0x6Au, 0x28u, 0x82A0u, 0x889Fu, 0x8160u, 0x849Fu}) {
                platform::GlyphImage g;
                ASSERT_TRUE(font->Load(code, true, &g));
                // The ascent stays in sub-pixels while the width is in output pixels, rounded to
                // the nearest: an advance of 94 at s = 4 gives (94 + 2) / 4 = 24.
                GlyphFilterArea area{s, font->Metrics().ascent, (g.advance + s / 2) / s, 24};
                ASSERT_EQ(Filter(false, g, area), Filter(true, g, area)) << face << " s " << s << " " << code;
            }
        }
    }
}
