/*
 * Ties the cells of two glyph sheets to character codes and puts their pictures on a font. Each
 * code list is built on first use and kept; the index of a code in it is the index of its cell.
 * InstallGaijiSheet turns that index into a rectangle, cuts the cell out and hands it to the font
 * under the code.
 */
#include "app/gaiji.h"

#include "core/creation.h"
#include "core/sjis.h"
#include "display/bg.h"
#include "sprite/font.h"

namespace {

// One character per cell of the wide sheet; a full-width space fills each
// unused cell.
const char* WideSheetText() {
    return SJIS(
        "　　、。，．・：；？！゛゜´｀¨＾￣＿ヽヾゝゞ〃仝々〆〇ー―‐／＼～∥｜…‥‘’“”（）〔〕［］｛｝〈〉《》「」『』【】＋－±×÷＝≠＜＞≦≧∞∴♂♀°′″℃￥＄￠￡％＃＆＊＠§☆★○●◎◇　"
        "　◆□■△▲▽▼※〒→←↑↓〓　０１２３４５６７８９　　　　　　　ＡＢＣＤＥＦＧＨＩＪＫＬＭＮＯＰＱＲＳＴＵＶＷＸＹＺ　　　　　　ａｂｃｄｅｆｇｈｉｊｋｌｍｎｏｐｑｒｓｔｕｖｗｘｙｚ　　　　　"
        "　ぁあぃいぅうぇえぉおかがきぎくぐけげこごさざしじすずせぜそぞただちぢっつづてでとどなにぬねのはばぱひびぴふぶぷへべぺほぼぽまみむめもゃやゅゆょよらりるれろゎわゐゑをん♪　　　　　　　　　　　"
        "　ァアィイゥウェエォオカガキギクグケゲコゴサザシジスズセゼソゾタダチヂッツヅテデトドナニヌネノハバパヒビピフブプヘベペホボポマミムメモャヤュユョヨラリルレロヮワヰヱヲンヴヵヶ愛歌悠恋鳥優哉");
}

}  // namespace

const std::vector<uint16_t>& GaijiNarrowCodes() {
    static const std::vector<uint16_t> codes = [] {
        std::vector<uint16_t> c;
        // The order is that of the cells and must not be sorted: 1 + 63 + 1 + 31 codes make the 96
        // cells, six full rows.
        c.push_back(0x20);
        for (uint16_t b = 0xA1; b <= 0xDF; ++b) c.push_back(b);
        c.push_back(0x40);
        for (uint16_t b = 0x21; b <= 0x3F; ++b) c.push_back(b);
        return c;
    }();
    return codes;
}

const std::vector<uint16_t>& GaijiWideCodes() {
    static const std::vector<uint16_t> codes = [] {
        std::vector<uint16_t> c;
        // The text is read in pairs, lead byte high: 0x81, 0x40 gives 0x8140. A single-byte
        // character in it would shift every later code.
        for (const unsigned char* p = reinterpret_cast<const unsigned char*>(WideSheetText()); p[0] && p[1]; p += 2)
            c.push_back(static_cast<uint16_t>(p[0] << 8 | p[1]));
        return c;
    }();
    return codes;
}

RECT GaijiCellRect(int32_t k, int32_t cell_width) {
    // Cell 17 at width 16 is column 1 of row 1: left 16, top 32, right 32, bottom 64.
    const int32_t x = (k % kGaijiCellsPerRow) * cell_width;
    const int32_t y = (k / kGaijiCellsPerRow) * kGaijiCellHeight;
    return RECT{x, y, x + cell_width, y + kGaijiCellHeight};
}

int32_t InstallGaijiSheet(IGFont* font, IGBg* sheet, int32_t cell_width, const std::vector<uint16_t>& codes) {
    if (!font || !sheet || cell_width <= 0) return 0;
    int32_t w = 0, h = 0;
    sheet->GetSize(&w, &h);
    int32_t installed = 0;
    for (size_t k = 0; k < codes.size(); ++k) {
        const RECT cell = GaijiCellRect(static_cast<int32_t>(k), cell_width);
        // A cell off a short sheet would be a blank glyph in place of the face's.
        if (cell.right > w || cell.bottom > h) continue;
        ref_ptr<IGBg> glyph = NewBg(cell_width, kGaijiCellHeight, true, false);
        if (!glyph) continue;
        glyph->Fill(0, nullptr);
        glyph->Blt(sheet, 0, 0, 255, &cell, nullptr, nullptr, 0);
        font->SetCustomGlyph(codes[k], glyph.get(), nullptr);
        ++installed;
    }
    return installed;
}
