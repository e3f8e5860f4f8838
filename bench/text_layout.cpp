// A 200-glyph page appended to a text sprite and laid out, glyph metrics
// from a warm glyph cache. The goal, in processor time, is well under a
// 16.7 ms frame. And a long
// page of 160,000 glyphs beside one of 40,000, the two shown in turns:
// past the processor's caches a page's work is linear in its length, so a
// glyph of the longer one may cost at most 1.5 times a glyph of the
// shorter.
#include <benchmark/benchmark.h>

#include <cstring>
#include <string>
#include <vector>

#include "core/class_ids.h"
#include "core/interface_mng.h"
#include "core/sjis.h"
#include "core/text_font_sets.h"
#include "sprite/font_maker.h"
#include "sprite/text_container.h"
#include "sprite/text_sprite.h"
#include "goal.h"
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
    const Stopwatch times;
    for (auto _ : state) {
        s->Clear();
        AddPage(*s);
        s->Layout();
        glyphs = s->GetGlyphs().size();
    }
    const double ms = times.CpuMsEach(state.iterations());
    state.counters["glyphs"] = double(glyphs);
    state.counters["cpu_ms"] = ms;
    state.SetLabel(bench::AtMost("CPU a page", ms, kGoalMs, "ms"));
}
BENCHMARK(BM_TextPageLayout)->Unit(benchmark::kMillisecond);

constexpr double kLongPageGoal = 1.5;
constexpr int kLongPageReference = 40000;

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

// The yardstick beside it: what memory alone costs per glyph on this
// machine. Every glyph has a container sprite of about a kilobyte; making,
// filling and freeing n blocks of that size, with a small node beside each,
// shows the ratio the caches and the allocator impose before any layout.
double FloorSeconds(int n) {
    std::vector<void*> blocks(size_t(n) * 2);
    return SecondsPerCall(
        [&] {
            for (size_t i = 0; i < blocks.size(); i += 2) {
                blocks[i] = ::operator new(sizeof(KestTextSpriteContainer));
                std::memset(blocks[i], 0, sizeof(KestTextSpriteContainer));
                blocks[i + 1] = ::operator new(48);
                benchmark::DoNotOptimize(blocks[i]);
            }
            for (void* b : blocks) ::operator delete(b);
        },
        std::chrono::milliseconds(500));
}

void BM_LongPageLayout(benchmark::State& state) {
    Setup setup;
    const int n = int(state.range(0));
    // Each page on a sprite of its own, shown once first (the first showing
    // grows the heap to the page's size), then the two in turns so that
    // both meet the same load.
    ref_ptr<KestTextSprite> short_sprite(new KestTextSprite), s(new KestTextSprite);
    short_sprite->SetSize(640, 400);
    s->SetSize(640, 400);
    const std::string short_text = LongPage(kLongPageReference), page = LongPage(n);
    ShowPage(*short_sprite, short_text);
    ShowPage(*s, page);
    const Turns turns =
        TimedInTurns(state, [&] { ShowPage(*s, page); }, [&] { ShowPage(*short_sprite, short_text); });
    const double long_page = turns.ours_seconds, short_page = turns.reference_seconds;
    s = nullptr;
    short_sprite = nullptr;
    const double floor_long = FloorSeconds(n);
    const double floor_short = FloorSeconds(kLongPageReference);
    const double per_glyph = long_page / n, per_glyph_short = short_page / kLongPageReference;
    const double ratio = per_glyph / per_glyph_short;
    state.counters["glyphs"] = double(n);
    state.counters["ms_page"] = long_page * 1e3;
    state.counters["ms_40000"] = short_page * 1e3;
    state.counters["us_glyph"] = per_glyph * 1e6;
    state.counters["us_glyph_40000"] = per_glyph_short * 1e6;
    state.counters["x_glyph_40000"] = ratio;
    state.counters["us_glyph_memory"] = floor_long * 1e6 / n;
    state.counters["memory_x_glyph_40000"] = (floor_long / n) / (floor_short / kLongPageReference);
    state.SetLabel(bench::AtMost("x_glyph_40000", ratio, kLongPageGoal) + " (memory alone: memory_x_glyph_40000)");
}
// A few passes of the long page, not the two its half second would take.
BENCHMARK(BM_LongPageLayout)->Arg(160000)->MinTime(1.5)->UseManualTime()->Unit(benchmark::kMillisecond);

}  // namespace
