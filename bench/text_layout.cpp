// A 200-glyph page appended to a text sprite and laid out, glyph metrics
// from a warm glyph cache. The goal is well under a 16 ms frame. And a long
// page of 40,000 glyphs beside one of 400: a page's cost grows with its
// length, so the long one may take at most 150 times as long.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <string>

#include "core/class_ids.h"
#include "core/interface_mng.h"
#include "core/sjis.h"
#include "core/text_font_sets.h"
#include "sprite/font_maker.h"
#include "sprite/text_sprite.h"
#include "timed_calls.h"

namespace {

constexpr double kGoalMs = 2.0;

struct Setup {
    KestInterfaceMng registry;
    ref_ptr<KestFontMaker> maker{new KestFontMaker};
    Setup() {
        ref_ptr<IUnknown> counter;
        GetInterfaceManager()->CreateInstance(CLSID_KestCounter, counter.out_ptr());
        GetInterfaceManager()->SetInterface(KEY_Counter, counter.get());
        const KestFontStyle style = DefaultFontStyle();
        for (const GUID* set : {&kDefaultTextFontSet, &kDefaultRubyFontSet}) {
            ref_ptr<KestFont> font(new KestFont);
            font->LoadFontFileByName(BRUME_SOURCE_DIR "/tests/sprite/data/fonts/ipag16.gfnt");
            maker->RegisterFont(*set, font.get(), &style);
        }
        GetInterfaceManager()->SetInterface(KEY_FontMakerText, maker.get());
    }
};

// About 200 glyphs of plain text, punctuation, line breaks and ruby.
void AddPage(KestTextSprite& s) {
    static const std::string line = SJIS("「今日は、いい天気ですね。」と彼女は言った。");
    for (int i = 0; i < 8; ++i) {
        s.AddText(line.c_str(), nullptr);
        s.AddText(SJIS("天気"), SJIS("てんき"));
        if (i % 3 == 2) s.AddLineBreak();
    }
}

void BM_TextPageLayout(benchmark::State& state) {
    Setup setup;
    ref_ptr<KestTextSprite> s(new KestTextSprite);
    s->SetSize(640, 400);
    AddPage(*s);  // warms the cache
    size_t glyphs = 0;
    for (auto _ : state) {
        s->Clear();
        AddPage(*s);
        s->Layout();
        glyphs = s->GetGlyphs().size();
    }
    state.counters["glyphs"] = double(glyphs);
    char label[64];
    std::snprintf(label, sizeof label, "goal: < %.1f ms a page", kGoalMs);
    state.SetLabel(label);
}
BENCHMARK(BM_TextPageLayout)->Unit(benchmark::kMillisecond);

constexpr double kLongPageGoal = 150.0;

// A page of n copies of あ.
std::string LongPage(int n) {
    std::string page;
    for (int i = 0; i < n; ++i) page += SJIS("あ");
    return page;
}

void ShowPage(KestTextSprite& s, const std::string& page) {
    s.Clear();
    s.AddText(page.c_str(), nullptr);
    s.Layout();
}

double PageSeconds(KestTextSprite& s, int n) {
    const std::string page = LongPage(n);
    return SecondsPerCall([&] { ShowPage(s, page); }, std::chrono::milliseconds(500));
}

void BM_LongPageLayout(benchmark::State& state) {
    Setup setup;
    ref_ptr<KestTextSprite> s(new KestTextSprite);
    s->SetSize(640, 400);
    const int n = int(state.range(0));
    const std::string page = LongPage(n);
    for (auto _ : state) ShowPage(*s, page);
    const double long_page = PageSeconds(*s, n);
    const double short_page = PageSeconds(*s, 400);
    state.counters["glyphs"] = double(n);
    state.counters["ms_page"] = long_page * 1e3;
    state.counters["ms_400"] = short_page * 1e3;
    state.counters["x_400"] = long_page / short_page;
    char label[64];
    std::snprintf(label, sizeof label, "goal: x_400 <= %.0f at 40000", kLongPageGoal);
    state.SetLabel(label);
}
BENCHMARK(BM_LongPageLayout)->Arg(400)->Arg(40000)->Unit(benchmark::kMillisecond);

}  // namespace
