// Glyph rasterising without a cache: KestFont's supersampled glyphs at 16,
// 24 and 32 pixels against FreeType alone loading and rendering the same
// glyphs of the same face at the same supersampled size (the yardstick),
// the two taking turns glyph by glyph in one loop so that both meet the
// same load; and fetching glyphs from a font file. Each figure is printed
// beside its goal.
#include <benchmark/benchmark.h>

#include <ft2build.h>
#include FT_FREETYPE_H

#include <chrono>
#include <string>
#include <vector>

#include "goal.h"
#include "timed_calls.h"
#include "core/interface_mng.h"
#include "core/sjis.h"
#include "platform/cp932_table.h"
#include "platform/glyph_font.h"
#include "sprite/font.h"
#include "store/buffer.h"

namespace {

constexpr int kSupersampling = 4;
// Uncached glyphs may cost at most this many times FreeType's own work.
constexpr double kFaceGoal = 1.5;
// A glyph from a font file, in microseconds.
constexpr double kFetchGoalUs = 5.0;

// Hiragana and a row of common kanji: what a page of text is made of.
std::vector<uint16_t> Codes() {
    std::vector<uint16_t> codes;
    for (uint16_t c = 0x829F; c <= 0x82F1; ++c) codes.push_back(c);
    for (uint16_t c = 0x889F; c <= 0x88FC; ++c) codes.push_back(c);
    return codes;
}

// Microseconds of this thread's processor time per glyph.
template <class Work>
double Timed(benchmark::State& state, const std::vector<uint16_t>& codes, Work work) {
    const Stopwatch times;
    for (auto _ : state)
        for (uint16_t c : codes) work(c);
    const int64_t n = int64_t(state.iterations()) * int64_t(codes.size());
    state.SetItemsProcessed(n);
    const double us = times.CpuSeconds() * 1e6 / double(n ? n : 1);
    state.counters["us/glyph"] = us;
    return us;
}

// FreeType alone on a face file at a size: load and render, mono.
class FreeTypeFace {
public:
    FreeTypeFace(const std::string& path, int pixels) {
        if (FT_Init_FreeType(&lib_) || FT_New_Face(lib_, path.c_str(), 0, &face_)) return;
        FT_Set_Pixel_Sizes(face_, 0, FT_UInt(pixels));
    }
    ~FreeTypeFace() {
        if (face_) FT_Done_Face(face_);
        if (lib_) FT_Done_FreeType(lib_);
    }
    bool Open() const { return face_ != nullptr; }
    void Render(FT_ULong c) {
        FT_Load_Char(face_, c, FT_LOAD_RENDER | FT_LOAD_TARGET_MONO | FT_LOAD_NO_AUTOHINT);
        benchmark::DoNotOptimize(face_->glyph->bitmap.buffer);
    }

private:
    FT_Library lib_ = nullptr;
    FT_Face face_ = nullptr;
};

// Passes over the codes, ours and FreeType's in turns (TimedInTurns), each
// with its caches warm as a page's glyphs find them. The row's time is
// ours.
void BM_FaceGlyph(benchmark::State& state) {
    const int size = int(state.range(0));
    KestInterfaceMng registry;
    ref_ptr<KestFont> font(new KestFont);
    font->SetFont(size, SJIS("ＭＳ ゴシック"), kSupersampling);
    if (!font->GetGlyphFont()) {
        state.SkipWithError("no face");
        return;
    }
    FreeTypeFace freetype(font->GetGlyphFont()->FilePath(), size * kSupersampling);
    if (!freetype.Open()) {
        state.SkipWithError("FreeType cannot open the face");
        return;
    }
    const std::vector<uint16_t> codes = Codes();
    std::vector<FT_ULong> chars;
    for (uint16_t c : codes) chars.push_back(platform::Cp932ToUnicode(c));
    auto ours = [&](uint16_t c) {
        ref_ptr<IGBuffer> alpha;
        int16_t m[kGlyphMetricCount];
        font->GetGlyphAlpha(c, alpha.out_ptr(), m);
        benchmark::DoNotOptimize(alpha.get());
    };
    const Turns turns = TimedInTurns(
        state, [&] { for (uint16_t c : codes) ours(c); }, [&] { for (FT_ULong c : chars) freetype.Render(c); });
    const double glyphs = double(state.iterations()) * double(codes.size());
    const double us = turns.ours_seconds * 1e6 / double(codes.size());
    const double freetype_us = turns.reference_seconds * 1e6 / double(codes.size());
    const double ratio = turns.Ratio();
    state.SetItemsProcessed(int64_t(glyphs));
    state.counters["us/glyph"] = us;
    state.counters["freetype_us/glyph"] = freetype_us;
    state.counters["x_freetype"] = ratio;
    state.SetLabel(bench::AtMost("x_freetype", ratio, kFaceGoal) + "; FreeType: FT_Load_Char, mono");
}
BENCHMARK(BM_FaceGlyph)->Arg(16)->Arg(24)->Arg(32)->UseManualTime()->Unit(benchmark::kMicrosecond);

void BM_GfntFetch(benchmark::State& state) {
    KestInterfaceMng registry;
    ref_ptr<KestFont> font(new KestFont);
    const std::string path = std::string(BRUME_SOURCE_DIR) + "/tests/sprite/data/fonts/ipag24.gfnt";
    if (FAILED(font->LoadFontFileByName(path.c_str()))) {
        state.SkipWithError("cannot load ipag24.gfnt");
        return;
    }
    std::vector<uint16_t> codes;
    for (uint16_t c : Codes()) {
        if (font->GetGlyphImage(c, nullptr, nullptr) == S_OK) codes.push_back(c);
    }
    const double us = Timed(state, codes, [&](uint16_t c) {
        ref_ptr<IGBuffer> alpha;
        font->GetGlyphAlpha(c, alpha.out_ptr(), nullptr);
        benchmark::DoNotOptimize(alpha.get());
    });
    state.SetLabel(bench::AtMost("CPU us/glyph", us, kFetchGoalUs) + ", " + std::to_string(codes.size()) +
                   " packed glyphs at 24");
}
BENCHMARK(BM_GfntFetch)->Unit(benchmark::kMicrosecond);

}  // namespace
