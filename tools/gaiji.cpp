// brumetool gaiji: draws the title's two gaiji sheets from a face, each
// character in its cell, white with a dark edge.
#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "app/gaiji.h"
#include "core/creation.h"
#include "display/bg.h"
#include "modules/loader/pgx_format.h"
#include "platform/text_codec.h"
#include "sprite/font.h"
#include "sprite/font_maker.h"
#include "sprite/font_set_definition.h"
#include "tools/data_io.h"
#include "tools/verbs.h"

namespace {

const char kUsage[] =
    "usage: brumetool gaiji FACE OUTDIR\n"
    "\n"
    "Draws OUTDIR/g.pgx (128 x 192: 96 cells of 8 x 32 for the single-byte codes)\n"
    "and OUTDIR/g2.pgx (256 x 768: 382 cells of 16 x 32 for the double-byte codes)\n"
    "in the title's cell order, 16 cells a row, each character of FACE (as the\n"
    "engine names it, e.g. \"ＭＳ ゴシック\", or a fontconfig family) white with a\n"
    "dark edge, its baseline 28 pixels down the cell. A cell whose character the\n"
    "face lacks stays transparent.\n"
    "Exit status: 0 done, 1 bad data, 2 bad usage.\n";

constexpr int32_t kBaseline = 28;
constexpr char kStyle[] = "<font color=FFFFFFFF><edge size=1 color=202020FF>";

struct Sheet {
    const char* file;
    int32_t cell_width;
    int32_t face_size;  // a glyph and its edge fit the cell's width
    const std::vector<uint16_t>* codes;
};

// Draws each cell; the number of characters the face lacked.
int DrawSheet(KestFontMaker& maker, const std::string& face, const Sheet& s, IGBg* out) {
    ref_ptr<KestFont> font(new KestFont);
    font->SetFont(s.face_size, face.c_str(), KestFont::kDefaultSupersampling);
    KestFontStyle style;
    BuildFontStyle(kStyle, &style);
    int missing = 0;
    for (size_t k = 0; k < s.codes->size(); ++k) {
        ref_ptr<IGBg> glyph;
        int32_t rect[4] = {};
        int16_t m[kGlyphMetricCount] = {};
        // The holder is filled when the call's statement ends.
        const HRESULT hr = maker.RenderGlyph((*s.codes)[k], font.get(), &style, glyph.out_ptr(), rect, m);
        if (FAILED(hr) || !glyph) {
            ++missing;
            continue;
        }
        const RECT cell = GaijiCellRect(int32_t(k), s.cell_width);
        const int32_t x = cell.left + (s.cell_width - m[kGlyphAdvance]) / 2 - rect[0];
        const int32_t y = cell.top + kBaseline - m[kGlyphAscent] - rect[1];
        out->Blt(glyph.get(), x, y, 255, nullptr, nullptr, &cell, 0);
    }
    return missing;
}

int RunGaiji(int argc, char** argv) {
    if (brumetool::WantsHelp(argc, argv)) {
        std::fputs(kUsage, stdout);
        return 0;
    }
    if (argc != 3) return brumetool::UsageError(kUsage, "gaiji takes FACE and OUTDIR");
    const std::string face = platform::Utf8ToSjis(argv[1]);
    const std::string dir = argv[2];
    brumetool::RegistryScope registry;
    if (!registry.ok()) return brumetool::DataError("gaiji", "the interface registry cannot start");
    std::error_code ec;
    std::filesystem::create_directories(dir, ec);
    KestFontMaker* maker = new KestFontMaker;
    ref_ptr<KestFontMaker> maker_holder(maker);
    const Sheet sheets[] = {
        {"g.pgx", kGaijiNarrowWidth, 12, &GaijiNarrowCodes()},
        {"g2.pgx", kGaijiWideWidth, 14, &GaijiWideCodes()},
    };
    for (const Sheet& s : sheets) {
        const int32_t rows = int32_t((s.codes->size() + kGaijiCellsPerRow - 1) / kGaijiCellsPerRow);
        const int32_t w = s.cell_width * kGaijiCellsPerRow, h = rows * kGaijiCellHeight;
        ref_ptr<IGBg> bg = NewBg(w, h, true, false);
        if (!bg || !bg->GetBits()) return brumetool::DataError("gaiji", "cannot make a %d x %d picture", w, h);
        bg->Fill(0, nullptr);
        const int missing = DrawSheet(*maker, face, s, bg.get());
        if (missing == int(s.codes->size()))
            return brumetool::DataError("gaiji", "the face '%s' draws none of the characters", argv[1]);
        std::vector<uint32_t> pixels;
        pixels.reserve(size_t(w) * size_t(h));
        for (int32_t y = 0; y < h; ++y) pixels.insert(pixels.end(), bg->GetRows()[y], bg->GetRows()[y] + w);
        std::vector<uint8_t> file;
        std::string error;
        if (!WritePgx(uint32_t(w), uint32_t(h), true, pixels.data(), {}, true, file, error))
            return brumetool::DataError("gaiji", "%s", error.c_str());
        const std::string path = (std::filesystem::path(dir) / s.file).string();
        ref_ptr<KestFileStream> out = brumetool::OpenFile(path, "wb");
        if (!out.get() || out->Write(file.data(), uint32_t(file.size())) != file.size() || !out->CloseChecked())
            return brumetool::DataError("gaiji", "%s: cannot be written", path.c_str());
        std::printf("%s: %d x %d, %zu cells", path.c_str(), w, h, s.codes->size());
        if (missing) std::printf(", %d without a glyph in the face", missing);
        std::printf("\n");
    }
    return 0;
}

}  // namespace

BRUMETOOL_VERB(gaiji, "gaiji", "draw the title's gaiji sheets g.pgx and g2.pgx from a face", RunGaiji);
