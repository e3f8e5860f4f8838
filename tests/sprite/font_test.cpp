/*
 * Checks what a font answers for a character code in its three forms: coverage bytes, a picture,
 * and metrics alone. The tests go from the face's own glyphs and the codes that must fail, through
 * clipping, supersampling, sizes and face names, to custom glyphs that take precedence over the
 * face. Fonts come mostly from the fixture's helpers, and a character is named by its Shift-JIS
 * code, such as 0x82A0. Several tests change one font step by step, so the order of their calls
 * matters.
 */
#include "sprite/font.h"

#include <unistd.h>

#include <cstring>

#include "sprite/support/font_fixture.h"

namespace {

using KestFontFace = FontTest;

// Compares whole vectors, so a failure prints all the metrics together.
void ExpectMetrics(const int16_t* m, std::vector<int16_t> want) {
    EXPECT_EQ(std::vector<int16_t>(m, m + kGlyphMetricCount), want);
}

}  // namespace

TEST_F(KestFontFace, GothicAt32RendersTheSystemNumbers) {
    auto font = Gothic(32);
    EXPECT_EQ(font->GetCellSize()->cx, 32);
    EXPECT_EQ(font->GetCellSize()->cy, 32);
    EXPECT_TRUE(font->UsesGdi());
    EXPECT_STREQ(font->GetFaceName(), SJIS("ＭＳ ゴシック"));

    Glyph a = Alpha(font.get(), 0x82A0);  // あ
    ASSERT_EQ(a.hr, S_OK);
    EXPECT_EQ(a.m[kGlyphAdvance], 32);
    EXPECT_EQ(a.m[kGlyphHeight], 32);
    EXPECT_EQ(a.m[kGlyphAscent], 28);
    ASSERT_EQ(a.alpha.size(), 32u * 32u);
    int full = 0, partial = 0;
    // A full pixel has 4 x 4 = 16 sub-pixels at 16 each, which makes 256 and is held at 255. That
    // is why 255 is allowed beside the multiples of 16.
    for (uint8_t c : a.alpha) {
        // Each set sub-pixel adds 16: multiples of 16, a full pixel 255.
        EXPECT_TRUE(c == 255 || c % 16 == 0) << int(c);
        full += c == 255;
        partial += c != 0 && c != 255;
    }
    // Both counts must be well above zero: the glyph needs solid strokes as well as softened
    // edges, so an empty or a purely two-level result fails.
    EXPECT_GT(full, 50);
    EXPECT_GT(partial, 20);

    // The picture carries the same coverage in the alpha of white pixels.
    int16_t pm[kGlyphMetricCount];
    auto bg = Picture(font.get(), 0x82A0, pm);
    ASSERT_TRUE(bg);
    EXPECT_TRUE(bg->HasAlpha());
    ASSERT_EQ(bg->GetExtent()->cx, 32);
    ASSERT_EQ(bg->GetExtent()->cy, 32);
    // Coverage 0x80 is expected as 0x80FFFFFF: the colour stays white even where the alpha is 0.
    for (int y = 0; y < 32; ++y)
        for (int x = 0; x < 32; ++x)
            ASSERT_EQ(bg->GetRows()[y][x], uint32_t(a.alpha[y * 32 + x]) << 24 | 0xFFFFFF) << x << "," << y;
    ExpectMetrics(pm, std::vector<int16_t>(a.m, a.m + kGlyphMetricCount));

    // Measuring alone gives the advance that drawing gives.
    int16_t mm[kGlyphMetricCount] = {};
    // A null picture argument asks for the metrics only.
    EXPECT_EQ(font->GetGlyphImage(0x82A0, nullptr, mm), S_OK);
    EXPECT_EQ(mm[kGlyphAdvance], 32);
    EXPECT_EQ(mm[kGlyphHeight], 32);
    EXPECT_EQ(mm[kGlyphAscent], 28);
}

TEST_F(KestFontFace, BlankGlyphsAreEmptyPicturesOfTheirAdvance) {
    auto font = Gothic(32);
    // The single-byte space is half a cell wide and the double-byte one a full cell. Both must
    // succeed with zeroed coverage, 16 x 32 = 512 and 32 x 32 = 1024 bytes, and not fail like a
    // code without a glyph.
    const struct {
        int code;
        int advance;
    } blanks[] = {{0x20, 16}, {0x8140, 32}};
    for (const auto& b : blanks) {
        Glyph g = Alpha(font.get(), b.code);
        ASSERT_EQ(g.hr, S_OK) << std::hex << b.code;
        EXPECT_EQ(g.m[kGlyphAdvance], b.advance);
        EXPECT_EQ(g.m[kGlyphHeight], 32);
        EXPECT_EQ(g.alpha, std::vector<uint8_t>(size_t(b.advance) * 32, 0));
        auto bg = Picture(font.get(), b.code);
        ASSERT_TRUE(bg);
        EXPECT_EQ(bg->GetExtent()->cx, b.advance);
        EXPECT_EQ(bg->GetExtent()->cy, 32);
    }
}

TEST_F(KestFontFace, CodesWithoutAGlyphFail) {
    auto font = Gothic(16);
    // Unmapped in the code page, absent from the face, or outside 16 bits.
    for (int code : {0, -1, 0x80, 0xA0, 0xFD, 0x81, 0x8794, 0xF040, 0x10041}) {
        // Coverage, picture and measuring must agree on the failure. 0x10041 is there because its
        // low 16 bits are 0x41: a code cut to 16 bits would wrongly find the letter A.
        Glyph g = Alpha(font.get(), code);
        EXPECT_EQ(g.hr, E_FAIL) << std::hex << code;
        // Starts as success, so the E_FAIL checked below can't be a leftover value.
        HRESULT hr = S_OK;
        EXPECT_FALSE(Picture(font.get(), code, nullptr, &hr));
        EXPECT_EQ(hr, E_FAIL);
        int16_t m[kGlyphMetricCount];
        EXPECT_EQ(font->GetGlyphImage(code, nullptr, m), E_FAIL);
    }
}

TEST_F(KestFontFace, InkOutsideTheCellIsClipped) {
    // IPAPGothic's "j" reaches left of its pen position and below the em.
    auto font = MakeFont(32, SJIS("ＭＳ Ｐゴシック"));
    ASSERT_NE(font->GetGlyphFont(), nullptr);
    for (int code : {'j', '(', 'g', ';'}) {
        Glyph g = Alpha(font.get(), code);
        ASSERT_EQ(g.hr, S_OK) << char(code);
        // The buffer stays advance by cell height however far the ink reaches, so ink outside has
        // to be dropped and not written past the buffer.
        ASSERT_EQ(g.alpha.size(), size_t(g.m[kGlyphAdvance]) * 32u);
        int ink = 0;
        // The sum shows that clipping left some of the glyph in place.
        for (uint8_t c : g.alpha) ink += c;
        EXPECT_GT(ink, 0);
    }
    // The same at the largest supersampling, where the bitmap is 16 times
    // the cell.
    auto big = MakeFont(24, SJIS("ＭＳ Ｐ明朝"), 16);
    Glyph g = Alpha(big.get(), '(');
    ASSERT_EQ(g.hr, S_OK);
    EXPECT_EQ(g.alpha.size(), size_t(g.m[kGlyphAdvance]) * 24u);
}

TEST_F(KestFontFace, SupersamplingIsClampedAndSetsTheSteps) {
    struct Case {
        // The step is 256 / (n x n) for a factor n: 64 at 2, 16 at 4, 1 at 16. At 1 it would be
        // 256, which is held at 255. Requests below 1 are used as 1 and those above 16 as 16.
        int asked, used, step;
    } cases[] = {{0, 1, 255}, {-3, 1, 255}, {1, 1, 255}, {2, 2, 64}, {4, 4, 16}, {16, 16, 1}, {17, 16, 1}, {1000, 16, 1}};
    for (const Case& c : cases) {
        auto font = MakeFont(16, SJIS("ＭＳ ゴシック"), c.asked);
        EXPECT_EQ(font->GetSupersampling(), c.used);
        Glyph g = Alpha(font.get(), 0x82A0);
        ASSERT_EQ(g.hr, S_OK) << c.asked;
        // The advance is in output pixels, so it stays 16 whatever the factor.
        EXPECT_EQ(g.m[kGlyphAdvance], 16);
        for (uint8_t v : g.alpha) ASSERT_TRUE(v == 255 || v % c.step == 0) << c.asked << ": " << int(v);
    }
}

TEST_F(KestFontFace, SizesWithoutAFaceLeaveGlyphsFailing) {
    // The object is still made for such a size; only its face is missing, so callers notice when a
    // glyph fails. The last size no longer fits 32 bits once multiplied by a factor above 1.
    for (int size : {0, -5, 5000, 0x7FFFFFFF}) {
        auto font = MakeFont(size, SJIS("ＭＳ ゴシック"));
        EXPECT_EQ(font->GetGlyphFont(), nullptr) << size;
        EXPECT_EQ(Alpha(font.get(), 0x41).hr, E_FAIL) << size;
    }
}

TEST_F(KestFontFace, FaceNamesAreCutAtAWholeCharacter) {
    struct Case {
        std::string face;
        size_t kept;
    } cases[] = {
        {"", 0},
        {SJIS("ＭＳ Ｐ明朝"), std::strlen(SJIS("ＭＳ Ｐ明朝"))},
        {std::string(31, 'x'), 31},
        {std::string(40, 'x'), 31},
        // 16 two-byte characters: the 16th would end at byte 32.
        {SJIS("あいうえおかきくけこさしすせそた"), 30},
        // One byte, then two-byte characters: 1 + 15 x 2 = 31 fits.
        {std::string("a") + SJIS("あいうえおかきくけこさしすせそた"), 31},
    };
    for (const Case& c : cases) {
        auto font = MakeFont(16, c.face.c_str());
        // At most 31 bytes are kept. Sixteen two-byte characters take 32, and cutting at 31 would
        // leave half a character, so 30 remain.
        EXPECT_EQ(std::string(font->GetFaceName()), c.face.substr(0, c.kept));
    }
    // A null face keeps the default.
    auto font = MakeFont(16, nullptr);
    EXPECT_STREQ(font->GetFaceName(), SJIS("ＭＳ ゴシック"));
}

TEST_F(KestFontFace, SetFontIndirectKeepsTheDescriptionWithItsOwnSize) {
    LOGFONTA d{};
    // Deliberately not 20: the size argument below must win over the height in the description.
    d.lfHeight = 99;
    d.lfWidth = 7;
    d.lfWeight = 700;
    d.lfCharSet = 0;
    // Fills all 32 bytes, so the name's end has to come from the 31-byte limit and not from a
    // terminator.
    std::memset(d.lfFaceName, 'y', sizeof d.lfFaceName);  // no terminator
    ref_ptr<KestFont> font(new KestFont);
    EXPECT_EQ(font->SetFontIndirect(20, &d, 4), S_OK);
    EXPECT_EQ(std::string(font->GetFaceName()), std::string(31, 'y'));
    // Not the Shift-JIS character set: only single bytes count as faced.
    EXPECT_TRUE(font->UsesGdiFor(0x41));
    EXPECT_FALSE(font->UsesGdiFor(0x82A0));
    EXPECT_EQ(font->GetCellSize()->cy, 20);
    // The advance is still a full cell of 20, although UsesGdiFor has just answered false for this
    // code.
    EXPECT_EQ(Alpha(font.get(), 0x82A0).m[kGlyphAdvance], 20);
}

TEST_F(KestFontFace, CustomGlyphsComeFirstAndGoWithSetFont) {
    auto font = Gothic(16);
    auto pic = NewBg(24, 26, true, false);
    ASSERT_TRUE(pic);
    // The alpha differs from pixel to pixel and peaks at 23 x 7 + 25 = 186, so it never wraps, and
    // swapped rows and columns would show.
    for (int y = 0; y < 26; ++y)
        for (int x = 0; x < 24; ++x) pic->GetRows()[y][x] = uint32_t((x * 7 + y) & 0xFF) << 24 | 0x123456;
    // Without metrics the font derives its own from the 24 by 26 picture; the expected five are
    // checked below.
    EXPECT_EQ(font->SetCustomGlyph(0x82A0, pic.get(), nullptr), S_OK);

    int16_t m[kGlyphMetricCount];
    auto got = Picture(font.get(), 0x82A0, m);
    EXPECT_EQ(got.get(), pic.get());  // shared, not copied
    ExpectMetrics(m, {24, 26, 24, 1, 22});
    Glyph g = Alpha(font.get(), 0x82A0);
    ASSERT_EQ(g.alpha.size(), 24u * 26u);
    for (int y = 0; y < 26; ++y)
        for (int x = 0; x < 24; ++x) ASSERT_EQ(g.alpha[y * 24 + x], (x * 7 + y) & 0xFF);

    // Given metrics are kept as given; codes beyond 16 bits work too.
    const int16_t given[kGlyphMetricCount] = {30, 2, 3, -4, 5};
    EXPECT_EQ(font->SetCustomGlyph(0x12345, pic.get(), given), S_OK);
    EXPECT_EQ(font->GetGlyphImage(0x12345, nullptr, m), S_OK);
    ExpectMetrics(m, {30, 2, 3, -4, 5});

    // A null picture removes the glyph: the face answers again.
    EXPECT_EQ(font->SetCustomGlyph(0x82A0, nullptr, nullptr), S_OK);
    // The advance falls from the picture's 24 back to the face's 16.
    EXPECT_EQ(Alpha(font.get(), 0x82A0).m[kGlyphAdvance], 16);

    EXPECT_EQ(font->SetCustomGlyph(0x41, pic.get(), nullptr), S_OK);
    // SetFont drops the custom glyphs even at an unchanged size. Code 0x41 returns to the face's
    // half-width 8, and 0x12345 fails because the face has no codes beyond 16 bits.
    font->SetFont(16, nullptr, 4);
    EXPECT_EQ(Alpha(font.get(), 0x41).m[kGlyphAdvance], 8);
    EXPECT_EQ(font->GetGlyphImage(0x12345, nullptr, m), E_FAIL);
}

TEST_F(KestFontFace, ResetLeavesNoSource) {
    auto font = Gothic(16);
    font->Reset();
    EXPECT_EQ(font->GetCellSize()->cx, 0);
    EXPECT_EQ(font->GetCellSize()->cy, 0);
    EXPECT_EQ(font->GetSupersampling(), 4);
    EXPECT_EQ(Alpha(font.get(), 0x41).hr, E_FAIL);
    // Both still answer true after the reset, so they don't tell whether a glyph can be drawn.
    EXPECT_TRUE(font->UsesGdi());
    EXPECT_TRUE(font->UsesGdiFor(0x82A0));
}

TEST_F(KestFontFace, IsMadeByClassId) {
    ref_ptr<IGFont> font = NewFont();
    ASSERT_TRUE(font);
    EXPECT_EQ(font->SetFont(24, nullptr, 4), S_OK);
    EXPECT_EQ(font->GetCellSize()->cy, 24);
}
