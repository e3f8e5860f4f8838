// The moving and blurring transitions at 800x600: the shading-off fade's
// buffer building (it runs inside one frame, so a reader sees a stall when
// the transition starts) and each plug-in's Draw per frame, beside the
// plain cross-fade.
#include <benchmark/benchmark.h>

#include <random>

#include "core/class_ids.h"
#include "core/diag_hooks.h"
#include "core/instance_mng.h"
#include "core/interface_mng.h"
#include "display/bg.h"
#include "staging/cross_fade.h"
#include "staging/panel_fade.h"
#include "staging/rotate_fade.h"
#include "staging/shading_off_fade.h"
#include "staging/zoom_fade.h"

namespace {

constexpr int kW = 800, kH = 600;

struct Frames {
    KestInterfaceMng registry;
    ref_ptr<IGBg> old_frame, new_frame, target;
    Frames() {
        // The building time would go to the debugger channel on each run.
        GetDiagHooks().debug_output = [](const char*) {};
        std::mt19937 rng(7);
        for (auto* bg : {&old_frame, &new_frame, &target}) {
            *bg = NewById<IGBg>(CLSID_KestBg);
            (*bg)->Create(kW, kH, false, false);
            for (int i = 0; i < kW * kH; ++i) (*bg)->GetBits()[i] = rng() & 0xFFFFFF;
        }
    }
};
Frames& F() {
    static Frames f;
    return f;
}

void BM_ShadeBuild(benchmark::State& state) {
    Frames& f = F();
    for (auto _ : state) {
        ref_ptr<SfShadingOffFade> fade(new SfShadingOffFade(0));
        fade->Build(f.old_frame.get());
        benchmark::DoNotOptimize(fade->GetBuffers().data());
    }
}
void BM_ShadeBuild2(benchmark::State& state) {
    Frames& f = F();
    for (auto _ : state) {
        ref_ptr<SfShadingOffFade> fade(new SfShadingOffFade(2));
        fade->Build2(f.new_frame.get(), f.old_frame.get());
        benchmark::DoNotOptimize(fade->GetBuffers().data());
    }
}

// One frame's Draw half-way through 800 ms.
void DrawFrames(benchmark::State& state, IGFaderPlugin* plugin) {
    ref_ptr<IGFaderPlugin> hold(plugin);
    Frames& f = F();
    plugin->Begin(800, f.old_frame.get());
    plugin->Update(800, 0, f.new_frame.get());
    plugin->SetNewFrame(800, f.old_frame.get(), f.new_frame.get());
    plugin->Update(800, 400, f.new_frame.get());
    const RECT clip = {0, 0, kW, kH};
    for (auto _ : state) {
        plugin->Draw(f.target.get(), &clip, f.new_frame.get());
        benchmark::DoNotOptimize(f.target->GetBits());
    }
}

void BM_DrawCrossFade(benchmark::State& state) { DrawFrames(state, new SfCrossFade(kCurveLinear)); }
void BM_DrawPanel(benchmark::State& state) { DrawFrames(state, new SfPanelFade(0)); }
void BM_DrawRotate(benchmark::State& state) { DrawFrames(state, new SfRotateFade(0x11, 0.5f)); }
void BM_DrawZoom(benchmark::State& state) {
    ZoomRecord from, to;
    from.picture = F().old_frame;
    to.picture = F().new_frame;
    to.zoomX = to.zoomY = 1.5f;
    DrawFrames(state, new SfZoomFade(&from, &to));
}
void BM_DrawShadingOff(benchmark::State& state) {
    DrawFrames(state, new SfShadingOffFade(static_cast<int>(state.range(0))));
}

BENCHMARK(BM_ShadeBuild)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ShadeBuild2)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_DrawCrossFade)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_DrawPanel)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_DrawRotate)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_DrawZoom)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_DrawShadingOff)->Arg(0)->Arg(1)->Arg(2)->Unit(benchmark::kMicrosecond);

}  // namespace
