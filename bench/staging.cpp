// The staging's picture work: a blurred background made cold (the zoom
// mode's first page with a background; later pages take it from the
// cache) and the tone overlay recolouring a whole 800x600 frame.
#include <benchmark/benchmark.h>

#include <random>

#include "core/creation.h"
#include "core/interface_mng.h"
#include "staging/blurred_bg.h"
#include "staging/focus_out_filter.h"
#include "staging/sepia_sprite.h"
#include "goal.h"
#include "timed_calls.h"

namespace {

ref_ptr<IGBg> NoisyPicture(int w, int h) {
    ref_ptr<IGBg> bg = NewBg(w, h, false, false);
    std::mt19937 rng(7);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) bg->GetRows()[y][x] = rng() & 0xFFFFFF;
    return bg;
}

// Processor time a call, in ms, from a stopwatch started at the loop.
double CpuMsPerCall(benchmark::State& state, const Stopwatch& times) {
    const double ms = times.CpuMsEach(state.iterations());
    state.counters["cpu_ms"] = ms;
    return ms;
}

// Made behind a scene transition once per background and zoom mode: it
// should cost no more than a couple of frames.
void BM_BlurredBackgroundCold(benchmark::State& state) {
    KestInterfaceMng registry;
    ref_ptr<IGBg> picture = NoisyPicture(800, 600);
    const Stopwatch times;
    for (auto _ : state) benchmark::DoNotOptimize(MakeBlurredBg(picture.get()).get());
    state.counters["goal_ms"] = 33;
    state.SetLabel(bench::AtMost("CPU", CpuMsPerCall(state, times), 33, "ms"));
}
BENCHMARK(BM_BlurredBackgroundCold)->Unit(benchmark::kMillisecond);

// Its filter alone on the half-size picture, beside the full disk sum (the
// reference it saves). The filter is most of the cold background's work:
// it has one of its two frames.
void BM_FocusOutSliding(benchmark::State& state) {
    KestInterfaceMng registry;
    ref_ptr<IGBg> picture = NoisyPicture(400, 300);
    ref_ptr<IGBg> out = NewById<IGBg>(CLSID_KestBg);
    const Stopwatch times;
    for (auto _ : state) BgFocusOutFilter(picture.get(), 7).Apply(out.get());
    state.SetLabel(bench::AtMost("CPU", CpuMsPerCall(state, times), 16.7, "ms"));
}
BENCHMARK(BM_FocusOutSliding)->Unit(benchmark::kMillisecond);

void BM_FocusOutFullDisk(benchmark::State& state) {
    KestInterfaceMng registry;
    ref_ptr<IGBg> picture = NoisyPicture(400, 300);
    ref_ptr<IGBg> out = NewById<IGBg>(CLSID_KestBg);
    for (auto _ : state) ApplyFocusOutDirect(picture.get(), 7, out.get());
    state.SetLabel(bench::Reference("the full disk sum the sliding filter saves"));
}
BENCHMARK(BM_FocusOutFullDisk)->Unit(benchmark::kMillisecond);

// Drawn in every frame that changes under a "#sep" or "#mono" page: a
// small share of a 16 ms frame.
void BM_ToneOverlayFullScreen(benchmark::State& state) {
    KestInterfaceMng registry;
    ref_ptr<IGBg> frame = NoisyPicture(800, 600);
    ref_ptr<KestScSepiaSprite> overlay(new KestScSepiaSprite(nullptr));
    KestSprite::DrawState draw_state;
    const RECT dirty = {0, 0, 800, 600};
    const Stopwatch times;
    for (auto _ : state) overlay->Draw(frame.get(), &draw_state, &dirty);
    state.counters["goal_ms"] = 2;
    state.SetLabel(bench::AtMost("CPU", CpuMsPerCall(state, times), 2, "ms"));
    state.SetItemsProcessed(state.iterations() * 800 * 600);
}
BENCHMARK(BM_ToneOverlayFullScreen)->Unit(benchmark::kMillisecond);

}  // namespace
