// The title's text styles and gaiji: the styles registered by id with
// their fonts, the cell order of both sheets, and the glyphs of the page
// font taken from the right cells (sheets whose cells differ in colour).
#include <gtest/gtest.h>

#include "app/gaiji.h"
#include "app/text_styles.h"
#include "core/sjis.h"
#include "sprite/font.h"
#include "support/app_stage.h"

namespace {

using app_test::AppStage;

// Paints sheets whose cells each have their own colour, so that a pixel of a font's glyph tells
// which cell it was cut from. The cell number sits above the low byte: cell 194 is 0xFF00C211, and
// cell 383 still differs as 0xFF017F11. The tests check the code lists and cell rectangles first,
// then run the two setup functions on the stage and ask its font maker for the registered fonts.
// The sheets must be in the stage's pictures before SetupDirectorFonts runs, because it loads them
// from there.
uint32_t CellColour(int k) { return 0xFF000000u | uint32_t(k) << 8 | 0x11u; }

// A sheet of rows x 16 cells, each filled with its own colour.
ref_ptr<IGBg> Sheet(int cell_w, int rows) {
    // Sixteen cells to a row, each 32 pixels high: Sheet(16, 24) is 256 x 768 and holds 384 cells.
    ref_ptr<IGBg> bg = NewBg(cell_w * 16, rows * 32, true, false);
    for (int k = 0; k < rows * 16; ++k) {
        const RECT r = GaijiCellRect(k, cell_w);
        bg->Fill(CellColour(k), &r);
    }
    return bg;
}

uint16_t Code(const char* sjis) {
    const auto* p = reinterpret_cast<const unsigned char*>(sjis);
    // Puts the lead byte in the high half, so the bytes 82 A0 give 0x82A0. The text must start
    // with a two-byte character.
    return uint16_t(p[0] << 8 | p[1]);
}

TEST(Gaiji, CellOrderOfBothSheets) {
    const std::vector<uint16_t>& narrow = GaijiNarrowCodes();
    ASSERT_EQ(narrow.size(), 96u);
    EXPECT_EQ(narrow[0], 0x20);
    EXPECT_EQ(narrow[1], 0xA1);
    // The codes 0xA1 to 0xDF number 63 and fill cells 1 to 63, after the space in cell 0.
    EXPECT_EQ(narrow[63], 0xDF);
    EXPECT_EQ(narrow[64], 0x40);
    EXPECT_EQ(narrow[65], 0x21);
    EXPECT_EQ(narrow[95], 0x3F);

    const std::vector<uint16_t>& wide = GaijiWideCodes();
    // A sheet of 24 rows has 384 cells, so its last two have no code.
    ASSERT_EQ(wide.size(), 382u);
    int spaces = 0, last_space = -1;
    for (size_t k = 0; k < wide.size(); ++k) {
        EXPECT_GE(wide[k], 0x8140) << k;
        if (wide[k] == 0x8140) ++spaces, last_space = int(k);
    }
    EXPECT_EQ(spaces, 36);
    // The space code fills many cells, and the glyph test below expects the last of them, 288, to
    // be the one in use.
    EXPECT_EQ(last_space, 288);
    EXPECT_EQ(wide[194], Code(SJIS("あ")));
    EXPECT_EQ(wide[194], 0x82A0);
    EXPECT_EQ(wide[2], 0x8141);    // 、
    EXPECT_EQ(wide[87], 0x8197);   // ＠
    EXPECT_EQ(wide[381], Code(SJIS("哉")));

    // 194 is 12 x 16 + 2, hence row 12 and column 2, with the left edge at 2 x 16 = 32.
    const RECT r = GaijiCellRect(194, 16);
    EXPECT_EQ(r.left, 32);
    EXPECT_EQ(r.top, 12 * 32);
    EXPECT_EQ(r.right, 48);
    EXPECT_EQ(r.bottom, 13 * 32);
}

TEST_F(AppStage, AppStylesSixIdsOverFourFonts) {
    ASSERT_EQ(SetupAppFonts(), S_OK);
    const GUID ids[] = {kStyleApp10, kStyleApp12, kStyleApp16a, kStyleApp16b, kStyleApp16c, kStyleMessageBox};
    ref_ptr<IGFont> fonts[6];
    for (int i = 0; i < 6; ++i) {
        KestFontStyle style;
        ASSERT_EQ(maker->GetFontInfo(ids[i], fonts[i].out_ptr(), &style), S_OK) << i;
        EXPECT_EQ(style.fill_color1.red, 0xFF);
        EXPECT_EQ(style.fill_color1.alpha, 0xFF);
    }
    EXPECT_EQ(fonts[2].get(), fonts[3].get());
    EXPECT_EQ(fonts[3].get(), fonts[4].get());
    EXPECT_NE(fonts[1].get(), fonts[2].get());
    EXPECT_STREQ(fonts[5]->GetFaceName(), SJIS("ＭＳ ゴシック"));
    // Heights follow the sizes 10, 12, 16, 20.
    EXPECT_LT(fonts[0]->GetCellSize()->cy, fonts[1]->GetCellSize()->cy);
    EXPECT_LT(fonts[1]->GetCellSize()->cy, fonts[2]->GetCellSize()->cy);
    EXPECT_LT(fonts[2]->GetCellSize()->cy, fonts[5]->GetCellSize()->cy);

    // A second run replaces the registrations with new fonts.
    ref_ptr<IGFont> before = fonts[5];
    // The test still holds references to the old font, so a new one cannot reuse its address and
    // the pointer comparison below is meaningful.
    ASSERT_EQ(SetupAppFonts(), S_OK);
    ref_ptr<IGFont> after;
    ASSERT_EQ(maker->GetFontInfo(kStyleMessageBox, after.out_ptr(), nullptr), S_OK);
    EXPECT_NE(after.get(), before.get());
}

TEST_F(AppStage, DirectorStylesTakeGlyphsFromTheirCells) {
    pictures->files[kGaijiNarrowSheet] = Sheet(8, 6);
    pictures->files[kGaijiWideSheet] = Sheet(16, 24);
    ASSERT_EQ(SetupDirectorFonts(), S_OK);
    ASSERT_EQ(pictures->loads.size(), 2u);
    EXPECT_EQ(pictures->loads[0].tag, 5);

    ref_ptr<IGFont> page, ruby;
    ASSERT_EQ(maker->GetFontInfo(kStylePageText, page.out_ptr(), nullptr), S_OK);
    ASSERT_EQ(maker->GetFontInfo(kStylePageRuby, ruby.out_ptr(), nullptr), S_OK);
    EXPECT_LT(ruby->GetCellSize()->cy, page->GetCellSize()->cy);

    const struct {
        int code, cell, width;
    } cases[] = {
        {0x82A0, 194, 16},  // あ: row 12, column 2
        {0x40, 64, 8},      // @: row 4, column 0
        {0x8140, 288, 16},  // the full-width space: its last cell
        {0x20, 0, 8},
        {0xDF, 63, 8},
        {0x3F, 95, 8},
    };
    for (const auto& c : cases) {
        ref_ptr<IGBg> glyph;
        int16_t m[kGlyphMetricCount] = {};
        ASSERT_EQ(page->GetGlyphImage(c.code, glyph.out_ptr(), m), S_OK) << c.code;
        EXPECT_EQ(m[kGlyphAdvance], c.width);
        EXPECT_EQ(m[kGlyphHeight], 32);
        EXPECT_EQ(m[kGlyphAscent], 30);
        // The first pixel here and the last one below must both have the cell's colour, which
        // catches a cut that is shifted by a column or a row.
        EXPECT_EQ(glyph->GetRows()[0][0], CellColour(c.cell)) << std::hex << c.code;
        EXPECT_EQ(glyph->GetRows()[31][c.width - 1], CellColour(c.cell)) << std::hex << c.code;
    }
    // The ruby font has no gaiji.
    int16_t m[kGlyphMetricCount] = {};
    // The ruby face may have its own glyph for this code or none; a height of 32 would mean that
    // it came from a sheet.
    if (SUCCEEDED(ruby->GetGlyphImage(0x82A0, nullptr, m))) {
        EXPECT_NE(m[kGlyphHeight], 32);
    }
}

TEST_F(AppStage, MissingOrShortSheetsLeaveTheFacesGlyphs) {
    // g.pgx missing; g2.pgx only two rows high: cells 0-31 are installed.
    pictures->files[kGaijiWideSheet] = Sheet(16, 2);
    ASSERT_EQ(SetupDirectorFonts(), S_OK);
    ref_ptr<IGFont> page;
    ASSERT_EQ(maker->GetFontInfo(kStylePageText, page.out_ptr(), nullptr), S_OK);
    int16_t m[kGlyphMetricCount] = {};
    ASSERT_EQ(page->GetGlyphImage(0x8141, nullptr, m), S_OK);  // cell 2
    EXPECT_EQ(m[kGlyphAdvance], 16);
    for (int code : {0x82A0, 0x40}) {
        HRESULT hr = page->GetGlyphImage(code, nullptr, m);
        if (SUCCEEDED(hr)) {
            // Width and height are joined into one number, so the check fails only if both equal a
            // sheet cell's: 1632 for the wide code, 832 for the narrow one.
            EXPECT_NE(m[kGlyphAdvance] * 100 + m[kGlyphHeight], (code == 0x40 ? 8 : 16) * 100 + 32);
        }
    }
    ref_ptr<KestFont> bare(new KestFont);
    // A missing sheet installs no glyph and is no error; the result is the number of cells
    // installed.
    EXPECT_EQ(InstallGaijiSheet(bare.get(), nullptr, 16, GaijiWideCodes()), 0);
}

}  // namespace
