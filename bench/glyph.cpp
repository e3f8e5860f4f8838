// Glyph rasterising without a cache: KestFont's supersampled glyphs at 16,
// 24 and 32 pixels beside FreeType alone loading and rendering the same
// glyphs at the same supersampled size (the yardstick), and fetching glyphs
// from a font file. Each figure is printed beside its goal.
#include <benchmark/benchmark.h>

#include <ft2build.h>
#include FT_FREETYPE_H

#include <chrono>
#include <cstdio>
#include <map>
#include <string>
#include <vector>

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

// Microseconds per glyph of FreeType alone, by size.
std::map<int, double>& FreeTypeUs() {
    static std::map<int, double> us;
    return us;
}

void Report(benchmark::State& state, double seconds, int64_t glyphs) {
    state.SetItemsProcessed(glyphs);
    state.counters["us/glyph"] = seconds * 1e6 / double(glyphs ? glyphs : 1);
}

template <class Work>
double Timed(benchmark::State& state, const std::vector<uint16_t>& codes, Work work) {
    const auto start = std::chrono::steady_clock::now();
    int64_t n = 0;
    for (auto _ : state) {
        for (uint16_t c : codes) work(c);
        n += int64_t(codes.size());
    }
    const double secs = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    Report(state, secs, n);
    return secs * 1e6 / double(n ? n : 1);
}

void BM_FreeTypeAlone(benchmark::State& state) {
    const int size = int(state.range(0));
    KestInterfaceMng registry;
    ref_ptr<KestFont> probe(new KestFont);
    probe->SetFont(size, nullptr, kSupersampling);
    FT_Library lib = nullptr;
    FT_Face face = nullptr;
    if (!probe->GetGlyphFont() || FT_Init_FreeType(&lib) ||
        FT_New_Face(lib, probe->GetGlyphFont()->FilePath().c_str(), 0, &face)) {
        state.SkipWithError("no face");
        return;
    }
    FT_Set_Pixel_Sizes(face, 0, FT_UInt(size * kSupersampling));
    std::vector<uint16_t> codes = Codes();
    std::vector<FT_ULong> chars;
    for (uint16_t c : codes) chars.push_back(platform::Cp932ToUnicode(c));
    size_t i = 0;
    FreeTypeUs()[size] = Timed(state, codes, [&](uint16_t) {
        FT_Load_Char(face, chars[i++ % chars.size()], FT_LOAD_RENDER | FT_LOAD_TARGET_MONO | FT_LOAD_NO_AUTOHINT);
        benchmark::DoNotOptimize(face->glyph->bitmap.buffer);
    });
    state.SetLabel("yardstick: FT_Load_Char, mono, at the supersampled size");
    FT_Done_Face(face);
    FT_Done_FreeType(lib);
}
BENCHMARK(BM_FreeTypeAlone)->Arg(16)->Arg(24)->Arg(32)->Unit(benchmark::kMicrosecond);

void BM_FaceGlyph(benchmark::State& state) {
    const int size = int(state.range(0));
    KestInterfaceMng registry;
    ref_ptr<KestFont> font(new KestFont);
    font->SetFont(size, SJIS("ＭＳ ゴシック"), kSupersampling);
    const double us = Timed(state, Codes(), [&](uint16_t c) {
        ref_ptr<IGBuffer> alpha;
        int16_t m[kGlyphMetricCount];
        font->GetGlyphAlpha(c, alpha.out_ptr(), m);
        benchmark::DoNotOptimize(alpha.get());
    });
    char label[96];
    if (FreeTypeUs().count(size)) {
        const double ratio = us / FreeTypeUs()[size];
        state.counters["x_freetype"] = ratio;
        std::snprintf(label, sizeof label, "goal: x_freetype <= %.1f (%s)", kFaceGoal, ratio <= kFaceGoal ? "met" : "MISSED");
    } else {
        std::snprintf(label, sizeof label, "goal: x_freetype <= %.1f", kFaceGoal);
    }
    state.SetLabel(label);
}
BENCHMARK(BM_FaceGlyph)->Arg(16)->Arg(24)->Arg(32)->Unit(benchmark::kMicrosecond);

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
    char label[96];
    std::snprintf(label, sizeof label, "goal: us/glyph <= %.1f (%s), %zu packed glyphs at 24", kFetchGoalUs,
                  us <= kFetchGoalUs ? "met" : "MISSED", codes.size());
    state.SetLabel(label);
}
BENCHMARK(BM_GfntFetch)->Unit(benchmark::kMicrosecond);

}  // namespace
