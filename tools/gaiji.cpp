// brumetool gaiji: draws the title's two gaiji sheets from a face. The
// glyphs stand in for the page font's own, so each is drawn as that font
// draws it (plain white at the page size) and condensed to its cell's width.
#include <algorithm>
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
#include "store/buffer.h"
#include "tools/data_io.h"
#include "tools/verbs.h"

namespace {

const char kUsage[] =
    "usage: brumetool gaiji FACE OUTDIR\n"
    "\n"
    "Draws OUTDIR/g.pgx (128 x 192: 96 cells of 8 x 32 for the single-byte codes)\n"
    "and OUTDIR/g2.pgx (256 x 768: 382 cells of 16 x 32 for the double-byte codes)\n"
    "in the title's cell order, 16 cells a row. Each character is drawn white by\n"
    "FACE (as the engine names it, e.g. \"ＭＳ ゴシック\", or a fontconfig family)\n"
    "at the page text's size of 32 pixels and condensed to its cell's width, its\n"
    "baseline where the page font puts a gaiji's, so it reads at the height and\n"
    "weight of the face's kanji beside it. A cell whose character the face lacks\n"
    "stays transparent.\n"
    "Exit status: 0 done, 1 bad data, 2 bad usage.\n";

// The page text's font size; a glyph of the face is as tall as the kanji
// that the same font draws beside it.
constexpr int32_t kPageFontSize = 32;
constexpr int32_t kSupersampling = 4;
// A custom glyph without metrics has its baseline two rows above its foot.
constexpr int32_t kCellBaseline = kGaijiCellHeight - 2;

struct Sheet {
    const char* file;
    int32_t cell_width;
    const std::vector<uint16_t>* codes;
};

// Squeezes a glyph's coverage (width x height) into the cell at (x0, y0),
// its baseline `ascent` rows down moved to the cell's. Each cell column
// takes the strongest of the glyph columns it covers, so a stem keeps the
// face's width instead of fading to half.
void Condense(const uint8_t* coverage, int32_t width, int32_t height, int32_t ascent, int32_t cell_width,
              uint32_t** rows, int32_t x0, int32_t y0) {
    for (int32_t y = 0; y < kGaijiCellHeight; ++y) {
        const int32_t sy = y - kCellBaseline + ascent;
        if (sy < 0 || sy >= height) continue;
        const uint8_t* src = coverage + size_t(sy) * size_t(width);
        for (int32_t x = 0; x < cell_width; ++x) {
            const int32_t a = x * width / cell_width, b = std::max(a + 1, (x + 1) * width / cell_width);
            const uint8_t c = *std::max_element(src + a, src + std::min(b, width));
            rows[y0 + y][x0 + x] = uint32_t(c) << 24 | 0xFFFFFFu;
        }
    }
}

// Draws each cell; the number of characters the face lacked.
int DrawSheet(IGFont& font, const Sheet& s, IGBg* out) {
    int missing = 0;
    for (size_t k = 0; k < s.codes->size(); ++k) {
        ref_ptr<IGBuffer> coverage;
        int16_t m[kGlyphMetricCount] = {};
        // The holder is filled when the call's statement ends.
        const HRESULT hr = font.GetGlyphAlpha((*s.codes)[k], coverage.out_ptr(), m);
        if (FAILED(hr) || !coverage || m[kGlyphAdvance] <= 0) {
            ++missing;
            continue;
        }
        const RECT cell = GaijiCellRect(int32_t(k), s.cell_width);
        Condense(coverage->GetData(), m[kGlyphAdvance], m[kGlyphHeight], m[kGlyphAscent], s.cell_width,
                 out->GetRows(), cell.left, cell.top);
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
    ref_ptr<IGFont> font = NewFont();
    if (!font) return brumetool::DataError("gaiji", "no font can be made");
    font->SetFont(kPageFontSize, face.c_str(), kSupersampling);
    const Sheet sheets[] = {
        {"g.pgx", kGaijiNarrowWidth, &GaijiNarrowCodes()},
        {"g2.pgx", kGaijiWideWidth, &GaijiWideCodes()},
    };
    for (const Sheet& s : sheets) {
        const int32_t rows = int32_t((s.codes->size() + kGaijiCellsPerRow - 1) / kGaijiCellsPerRow);
        const int32_t w = s.cell_width * kGaijiCellsPerRow, h = rows * kGaijiCellHeight;
        ref_ptr<IGBg> bg = NewBg(w, h, true, false);
        if (!bg || !bg->GetBits()) return brumetool::DataError("gaiji", "cannot make a %d x %d picture", w, h);
        bg->Fill(0, nullptr);
        const int missing = DrawSheet(*font, s, bg.get());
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
        std::string why;
        if (!brumetool::WriteOutFile(path, std::string_view(reinterpret_cast<const char*>(file.data()), file.size()),
                                     &why))
            return brumetool::DataError("gaiji", "%s: cannot be written: %s", path.c_str(), why.c_str());
        std::printf("%s: %d x %d, %zu cells", path.c_str(), w, h, s.codes->size());
        if (missing) std::printf(", %d without a glyph in the face", missing);
        std::printf("\n");
    }
    return 0;
}

}  // namespace

BRUMETOOL_VERB(gaiji, "gaiji", "draw the title's gaiji sheets g.pgx and g2.pgx from a face", RunGaiji);
