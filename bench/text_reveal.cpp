// A 200-glyph marked-up page under a root job: appended, laid out and
// realised as glyph sprites with a cold and with a warm glyph cache, and
// one frame of its reveal redrawn (every glyph fading).
#include <benchmark/benchmark.h>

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

namespace {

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
    void Show() {
        text->Clear();
        text->AddMarkup(page.c_str());
        root->RunFrame();
        root->RunFrame();
    }
};

void BM_MarkedUpPageRealise(benchmark::State& state) {
    const bool cold = state.range(0) == 0;
    Setup s;
    s.Show();
    for (auto _ : state) {
        if (cold) {
            state.PauseTiming();
            s.maker->ClearCache();
            s.maker->SetCacheLimit(KestFontMaker::kDefaultCacheLimit);
            state.ResumeTiming();
        }
        s.Show();
    }
    state.counters["glyphs"] = double(s.text->GetGlyphs().size());
    state.SetLabel(cold ? "cold cache" : "warm cache");
}
BENCHMARK(BM_MarkedUpPageRealise)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

void BM_RevealFrame(benchmark::State& state) {
    Setup s;
    s.text->SetCharDelay(0);
    s.text->SetDefaultAttrib();
    s.Show();
    for (auto _ : state) {
        s.clock->total_ += 1;
        if (s.text->IsRevealDone()) {
            state.PauseTiming();
            s.Show();
            state.ResumeTiming();
        }
        s.root->RunFrame();
    }
    state.SetLabel("every glyph fading; goal well under 16 ms");
}
BENCHMARK(BM_RevealFrame)->Unit(benchmark::kMillisecond);

}  // namespace
