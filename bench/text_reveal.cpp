// A 200-glyph marked-up page under a root job: appended, laid out and
// realised as glyph sprites with a cold and with a warm glyph cache; a
// plain page against the same page in colour (every glyph with a colour
// attribute), the ratio beside its goal; and one frame of its reveal
// redrawn (every glyph fading). A page is realised in the frame that
// shows it and a reveal frame is redrawn every frame: warm, each is held
// to a quarter of the 16.7 ms frame in processor time, as the rest of a
// frame's own work is; the first page in a font, with the cache cold, to
// the whole frame, so that it shows at most one frame late.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <string>

#include "core/class_ids.h"
#include "core/counter.h"
#include "core/interface_mng.h"
#include "core/root_job.h"
#include "core/sjis.h"
#include "core/text_font_sets.h"
#include "sprite/font_maker.h"
#include "sprite/text_sprite.h"
#include "support/stage_doubles.h"
#include "goal.h"
#include "timed_calls.h"

namespace {

constexpr double kQuarterFrameMs = 4.2, kFrameMs = 16.7;

struct Setup {
    KestInterfaceMng registry;
    ref_ptr<stage::HandCounter> clock{new stage::HandCounter};
    ref_ptr<KestFontMaker> maker{new KestFontMaker};
    ref_ptr<KestRootJob> root{new KestRootJob};
    ref_ptr<KestTextSprite> text;
    std::string page;
    Setup() {
        clock->total_ = 10;
        GetInterfaceManager()->SetInterface(KEY_Counter, clock.get());
        const KestFontStyle style = DefaultFontStyle();
        const char* files[] = {"ipag24.gfnt", "ipag16.gfnt"};
        const GUID* sets[] = {&kDefaultTextFontSet, &kDefaultRubyFontSet};
        for (int i = 0; i < 2; ++i) {
            ref_ptr<KestFont> font(new KestFont);
            font->LoadFontFileByName((std::string(BRUME_SOURCE_DIR "/tests/sprite/data/fonts/") + files[i]).c_str());
            maker->RegisterFont(*sets[i], font.get(), &style);
        }
        GetInterfaceManager()->SetInterface(KEY_FontMakerText, maker.get());
        const SIZE size = {800, 600};
        root->InitDrawTarget(&size);
        text = ref_ptr<KestTextSprite>(new KestTextSprite);
        text->SetSize(700, 500);
        text->SetPosition(50, 50, 0);
        text->SetEffector(nullptr, 250);
        text->SetCharDelay(30);
        text->SetDefaultAttrib();  // kept by every Clear
        root->AddChild(text.get(), 0);
        for (int i = 0; i < 8; ++i)
            page += SJIS("「今日は、いい<天気=てんき>ですね。」と<#FFA040>彼女<#FFFFFF>は言った。");
    }
    ~Setup() { root->DetachAll(); }
    // Appends the page and runs the frames that lay it out and realise it.
    void Show() { Show(page); }
    void Show(const std::string& markup) {
        text->Clear();
        text->AddMarkup(markup.c_str());
        root->RunFrame();
        root->RunFrame();
    }
};

void BM_MarkedUpPageRealise(benchmark::State& state) {
    const bool cold = state.range(0) == 0;
    Setup s;
    s.Show();
    double cpu = 0;
    for (auto _ : state) {
        if (cold) {
            state.PauseTiming();
            s.maker->ClearCache();
            s.maker->SetCacheLimit(KestFontMaker::kDefaultCacheLimit);
            state.ResumeTiming();
        }
        const double start = ThreadCpuSeconds();
        s.Show();
        cpu += ThreadCpuSeconds() - start;
    }
    const double ms = cpu * 1e3 / double(std::max<int64_t>(state.iterations(), 1));
    state.counters["glyphs"] = double(s.text->GetGlyphs().size());
    state.counters["cpu_ms"] = ms;
    state.SetLabel(cold ? "cold cache; " + bench::AtMost("CPU a page", ms, kFrameMs, "ms")
                        : "warm cache; " + bench::AtMost("CPU a page", ms, kQuarterFrameMs, "ms"));
}
BENCHMARK(BM_MarkedUpPageRealise)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

// Plain and coloured pages of the same 200 glyphs, warm: a colour
// attribute must not cost the glyph cache. The coloured page's row times
// the plain one again just after its loop, on the same sprite, for its
// ratio.

void BM_PageRealise(benchmark::State& state) {
    constexpr double kColourGoal = 2.0;
    const bool coloured = state.range(0) == 1;
    Setup s;
    std::string plain;
    for (int i = 0; i < 8; ++i) plain += SJIS("「今日は、いい<天気=てんき>ですね。」と彼女は言った。");
    const std::string page = coloured ? "<#FFA040>" + plain : plain;
    s.Show(page);
    const auto start = std::chrono::steady_clock::now();
    int64_t n = 0;
    for (auto _ : state) {
        s.Show(page);
        ++n;
    }
    const double ms =
        std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count() / double(n ? n : 1);
    state.counters["glyphs"] = double(s.text->GetGlyphs().size());
    if (!coloured) {
        state.SetLabel(bench::Reference("plain page, warm cache: the yardstick of the coloured one"));
        return;
    }
    const double ratio = ms / (SecondsPerCall([&] { s.Show(plain); }) * 1e3);
    state.counters["x_plain"] = ratio;
    state.SetLabel("coloured page; " + bench::AtMost("x_plain", ratio, kColourGoal));
}
BENCHMARK(BM_PageRealise)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

void BM_RevealFrame(benchmark::State& state) {
    Setup s;
    s.text->SetCharDelay(0);
    s.text->SetDefaultAttrib();
    s.Show();
    double cpu = 0;
    for (auto _ : state) {
        s.clock->total_ += 1;
        if (s.text->IsRevealDone()) {
            state.PauseTiming();
            s.Show();
            state.ResumeTiming();
        }
        const double start = ThreadCpuSeconds();
        s.root->RunFrame();
        cpu += ThreadCpuSeconds() - start;
    }
    const double ms = cpu * 1e3 / double(std::max<int64_t>(state.iterations(), 1));
    state.counters["cpu_ms"] = ms;
    state.SetLabel("every glyph fading; " + bench::AtMost("CPU a frame", ms, kQuarterFrameMs, "ms"));
}
BENCHMARK(BM_RevealFrame)->Unit(benchmark::kMillisecond);

}  // namespace
