// What a reader sees of the fonts: sheets of the test sentences drawn from
// the committed font files, and from the face through FreeType (compared
// only under the FreeType version its golden was made with).
#include <fstream>
#include <iterator>

#include "platform/glyph_font.h"
#include "platform/text_codec.h"
#include "sprite/support/font_fixture.h"
#include "support/golden_png.h"

namespace {

const std::string kData = BRUME_TEST_DATA;

// The file is read whole and cut at each newline. A last line without a newline is still kept, and
// a final newline adds no empty line. A file that can't be opened gives no lines at all, which
// leaves the sheet 0 wide.
std::vector<std::string> TestLines() {
    std::ifstream f(kData + "/fonts/test_text.txt", std::ios::binary);
    std::string all((std::istreambuf_iterator<char>(f)), std::istreambuf_iterator<char>());
    std::vector<std::string> lines;
    size_t pos = 0;
    while (pos < all.size()) {
        size_t nl = all.find('\n', pos);
        if (nl == std::string::npos) nl = all.size();
        lines.push_back(platform::Utf8ToSjis(all.substr(pos, nl - pos)));
        // When no newline was left, nl is the size of the text, so this steps past the end and
        // stops the loop.
        pos = nl + 1;
    }
    return lines;
}

// Each line's glyphs side by side at their advances, white on black; a
// glyph that fails leaves a grey bar of the line height.
struct GlyphSheet {
    int width = 0, height = 0;
    std::vector<uint32_t> pixels;
};

// Works in two passes: the first fetches each glyph and adds up the advances, because the sheet's
// width is only known once the longest line is measured. The second paints the glyphs it kept.
GlyphSheet DrawSheet(IGFont* font, int line_height) {
    const std::vector<std::string> lines = TestLines();
    std::vector<std::vector<std::pair<ref_ptr<IGBg>, int>>> placed(lines.size());
    GlyphSheet s;
    for (size_t i = 0; i < lines.size(); ++i) {
        int x = 0;
        for (size_t p = 0; p < lines[i].size();) {
            int code = static_cast<unsigned char>(lines[i][p++]);
            // A lead byte joins the byte after it, so 0x82 and 0xA0 become 0x82A0. A lead byte
            // that ends the line has no partner and is asked for as a single byte.
            if (platform::IsSjisLead(static_cast<unsigned char>(code)) && p < lines[i].size())
                code = code << 8 | static_cast<unsigned char>(lines[i][p++]);
            ref_ptr<IGBg> bg;
            int16_t m[kGlyphMetricCount] = {};
            font->GetGlyphImage(code, bg.out_ptr(), m);
            // A glyph without a picture takes 4 pixels, so the failure shows in the golden and the
            // rest of the line moves.
            const int advance = bg ? m[kGlyphAdvance] : 4;
            placed[i].emplace_back(bg, advance);
            x += advance;
        }
        s.width = std::max(s.width, x);
    }
    s.height = int(lines.size()) * line_height;
    s.pixels.assign(size_t(s.width) * size_t(s.height), 0xFF000000u);
    for (size_t i = 0; i < placed.size(); ++i) {
        int x = 0;
        const int top = int(i) * line_height;
        for (auto& [bg, advance] : placed[i]) {
            for (int y = 0; y < line_height; ++y) {
                for (int dx = 0; dx < advance; ++dx) {
                    // Coverage is the picture's alpha. Where the advance or the line reaches past
                    // the picture it is 0, so the pixel stays black. Without a picture the value
                    // stays 0x40.
                    uint32_t v = 0x40;
                    if (bg) {
                        const SIZE* e = bg->GetExtent();
                        v = (dx < e->cx && y < e->cy) ? bg->GetRows()[y][dx] >> 24 : 0;
                    }
                    // Multiplying by 0x010101 copies the value into red, green and blue, so 0x40
                    // gives 0xFF404040.
                    s.pixels[size_t(top + y) * size_t(s.width) + size_t(x + dx)] = 0xFF000000u | v * 0x010101u;
                }
            }
            x += advance;
        }
    }
    return s;
}

using FontSheets = FontTest;

}  // namespace

TEST_F(FontSheets, CommittedFontFiles) {
    for (int size : {16, 24}) {
        ref_ptr<KestFont> font(new KestFont);
        const std::string name = "ipag" + std::to_string(size);
        ASSERT_EQ(font->LoadFontFileByName((kData + "/fonts/" + name + ".gfnt").c_str()), S_OK);
        GlyphSheet s = DrawSheet(font.get(), size);
        // Stops here if the test text gave no glyphs, before an empty sheet is compared.
        ASSERT_GT(s.width, 0);
        EXPECT_TRUE(golden::MatchesGolden(s.pixels, s.width, s.height, kData + "/golden/" + name + "_sheet.png", 0));
    }
}

TEST_F(FontSheets, FaceThroughFreeType) {
    const std::string version = platform::FreeTypeVersion();
    const std::string path = kData + "/golden/face_sheet_freetype-" + version + ".png";
    const char* update = std::getenv("BRUME_UPDATE_GOLDEN");
    // A golden missing for this FreeType version skips the test, unless the variable starts with
    // 1. Then the comparison is reached without the file.
    if (!(update && *update == '1') && !std::ifstream(path).good())
        GTEST_SKIP() << "no golden made under FreeType " << version;
    auto gothic = Gothic(24);
    GlyphSheet s = DrawSheet(gothic.get(), 24);
    EXPECT_TRUE(golden::MatchesGolden(s.pixels, s.width, s.height, path, 0));
}
