// Decorated glyphs drawn into a frame: through the font maker's cache (a
// lookup and a blit) against rendering afresh (rasterise, decorate, blit),
// default style, at 16 and 32 pixels. The ratio is printed beside its goal;
// the cached row times rendering afresh again just after its loop, on the
// same glyphs, for it.
#include <benchmark/benchmark.h>

#include <chrono>
#include <vector>

#include "core/creation.h"
#include "core/interface_mng.h"
#include "core/sjis.h"
#include "display/bg.h"
#include "sprite/font_maker.h"
#include "goal.h"
#include "timed_calls.h"

namespace {

// The cache must make a glyph draw at least this many times cheaper.
constexpr double kCacheGoal = 10.0;
constexpr GUID kSet = MakeGUID("{C0C0C0C0-1111-2222-3333-444444444444}");

std::vector<int32_t> Codes() {
    std::vector<int32_t> codes;
    for (int32_t c = 0x829F; c <= 0x82F1; ++c) codes.push_back(c);
    return codes;
}

struct Setup {
    KestInterfaceMng registry;
    ref_ptr<KestFontMaker> maker{new KestFontMaker};
    ref_ptr<IGBg> frame = NewBg(800, 600, false, false);
    ref_ptr<IGFont> font{new KestFont};
    explicit Setup(int size) {
        font->SetFont(size, SJIS("ＭＳ ゴシック"), 4);
        const KestFontStyle style = DefaultFontStyle();
        maker->RegisterFont(kSet, font.get(), &style);
    }
};

template <class Work>
double Timed(benchmark::State& state, Work work) {
    const std::vector<int32_t> codes = Codes();
    const auto start = std::chrono::steady_clock::now();
    int64_t n = 0;
    for (auto _ : state) {
        for (int32_t c : codes) work(c);
        n += int64_t(codes.size());
    }
    const double secs = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    state.SetItemsProcessed(n);
    const double us = secs * 1e6 / double(n ? n : 1);
    state.counters["us/glyph"] = us;
    return us;
}

// A glyph rendered afresh and drawn.
void DrawUncached(Setup& s, int32_t c) {
    const KestFontStyle style = DefaultFontStyle();
    ref_ptr<IGBg> g;
    s.maker->RenderGlyph(c, s.font.get(), &style, g.out_ptr(), nullptr, nullptr);
    if (g) s.frame->Blt(g.get(), 100, 100, 255, nullptr, nullptr, nullptr, 0);
}

void BM_UncachedGlyphDraw(benchmark::State& state) {
    Setup s(int(state.range(0)));
    Timed(state, [&](int32_t c) { DrawUncached(s, c); });
    state.SetLabel(bench::Reference("rendering afresh, the yardstick of the cached draw"));
}
BENCHMARK(BM_UncachedGlyphDraw)->Arg(16)->Arg(32)->Unit(benchmark::kMicrosecond);

void BM_CachedGlyphDraw(benchmark::State& state) {
    const int size = int(state.range(0));
    Setup s(size);
    for (int32_t c : Codes()) {
        ref_ptr<IGBg> g;
        s.maker->GetFont(c, &kSet, g.out_ptr(), nullptr, nullptr);
    }
    const double us = Timed(state, [&](int32_t c) {
        ref_ptr<IGBg> g;
        s.maker->GetFont(c, &kSet, g.out_ptr(), nullptr, nullptr);
        if (g) s.frame->Blt(g.get(), 100, 100, 255, nullptr, nullptr, nullptr, 0);
    });
    const std::vector<int32_t> codes = Codes();
    const double uncached_us = SecondsPerCall([&] {
        for (int32_t c : codes) DrawUncached(s, c);
    }) * 1e6 / double(codes.size());
    const double ratio = uncached_us / us;
    state.counters["x_faster"] = ratio;
    state.SetLabel(bench::AtLeast("x_faster", ratio, kCacheGoal));
}
BENCHMARK(BM_CachedGlyphDraw)->Arg(16)->Arg(32)->Unit(benchmark::kMicrosecond);

}  // namespace
