// brumetool's gaiji verb: both sheets at their sizes, cells drawn where
// the face has the character, and bad usage refused.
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
    EXPECT_EQ(Tool("gaiji").status, 2);
    EXPECT_EQ(Tool("gaiji a").status, 2);
    EXPECT_EQ(Tool("gaiji --help").status, 0);
}

}  // namespace
