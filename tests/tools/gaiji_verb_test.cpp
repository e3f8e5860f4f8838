// brumetool's gaiji verb: both sheets at their sizes, cells drawn where
// the face has the character, glyphs as tall and plain as the page text's
// kanji, and bad usage refused.
#include <algorithm>
#include <vector>

#include "modules/loader/pgx_format.h"
#include "tools/verb_runner.h"

namespace {

using verbs_test::DataVerbs;
using verbs_test::ToolRun;

// True when any pixel of cell k (w x 32, 16 a row) is not transparent.
bool CellDrawn(const std::vector<uint32_t>& px, int sheet_w, int k, int w) {
    const int x0 = (k % 16) * w, y0 = (k / 16) * 32;
    for (int y = y0; y < y0 + 32; ++y)
        for (int x = x0; x < x0 + w; ++x)
            if (px[size_t(y) * sheet_w + x] >> 24) return true;
    return false;
}

TEST_F(DataVerbs, GaijiDrawsBothSheets) {
    ToolRun run = Tool("gaiji 'ＭＳ ゴシック' " + P("out"));
    ASSERT_EQ(run.status, 0) << Err();
    const struct {
        const char* file;
        uint32_t w, h;
        int cell_w, drawn, blank;
    } sheets[] = {{"out/g.pgx", 128, 192, 8, 64 /* '@' */, 0 /* ' ' */},
                  {"out/g2.pgx", 256, 768, 16, 194 /* あ */, 288 /* full-width space */}};
    for (const auto& s : sheets) {
        const std::string bytes = Read(s.file);
        PgxFile file;
        ASSERT_EQ(ParsePgx(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size(), file), S_OK) << s.file;
        EXPECT_EQ(file.width, s.w);
        EXPECT_EQ(file.height, s.h);
        EXPECT_EQ(file.flags & kPgxAlpha, kPgxAlpha);
        std::vector<uint32_t> px(size_t(file.width) * file.height);
        ASSERT_EQ(DecodePgxPixels(file, px.data()), S_OK);
        EXPECT_TRUE(CellDrawn(px, int(s.w), s.drawn, s.cell_w)) << s.file;
        EXPECT_FALSE(CellDrawn(px, int(s.w), s.blank, s.cell_w)) << s.file;
    }
    // A kana stands beside kanji of the 32-pixel page font: white without an
    // edge, nearly the cell's height, sitting on the custom glyph's baseline
    // two rows above the cell's foot (a round stroke dips one row under it).
    const std::string bytes = Read("out/g2.pgx");
    PgxFile file;
    ASSERT_EQ(ParsePgx(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size(), file), S_OK);
    std::vector<uint32_t> px(size_t(file.width) * file.height);
    ASSERT_EQ(DecodePgxPixels(file, px.data()), S_OK);
    for (int k : {194 /* あ */, 290 /* ア */}) {
        SCOPED_TRACE(k);
        int top = 32, bottom = -1;
        const int x0 = (k % 16) * 16, y0 = (k / 16) * 32;
        for (int y = 0; y < 32; ++y)
            for (int x = 0; x < 16; ++x) {
                const uint32_t p = px[size_t(y0 + y) * file.width + size_t(x0 + x)];
                if (p >> 24 == 0) continue;
                EXPECT_EQ(p & 0xFFFFFFu, 0xFFFFFFu) << "x " << x << " y " << y;
                top = std::min(top, y);
                bottom = std::max(bottom, y);
            }
        EXPECT_GE(bottom - top + 1, 22) << top << ".." << bottom;
        EXPECT_GE(bottom, 28) << top << ".." << bottom;
        EXPECT_LE(bottom, 31) << top << ".." << bottom;
    }
    EXPECT_EQ(Tool("gaiji").status, 2);
    EXPECT_EQ(Tool("gaiji a").status, 2);
    EXPECT_EQ(Tool("gaiji --help").status, 0);
}

}  // namespace
