// The moving and blurring transitions at 800x600: the shading-off fade's
// frames as the fader paces them, each frame's hold on the presenting
// thread (the hand-over of the new scene, Update and Draw, and its waits
// for the blur passes, which run on a thread of their own) against a
// quarter frame, the whole building on its own, and each plug-in's Draw
// per frame beside the plain cross-fade.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <random>
#include <string>
#include <thread>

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
#include "goal.h"
#include "timed_calls.h"

namespace {

constexpr int kW = 800, kH = 600;
// A fading frame's own work (Update and Draw) within a quarter of a 60 Hz
// frame leaves the rest of its 16.7 ms to the scene's drawing and the
// present.
constexpr double kQuarterFrameMs = 4.2;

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

// The whole building, from the new scene to the last buffer. It runs on a
// thread of its own, off the frames: what they wait of it is
// BM_ShadeFrames' blur wait, which has the goal.
constexpr const char* kBuildReference = "the building alone, off the frames (their wait: BM_ShadeFrames)";
void BM_ShadeBuild(benchmark::State& state) {
    Frames& f = F();
    for (auto _ : state) {
        ref_ptr<SfShadingOffFade> fade(new SfShadingOffFade(0));
        fade->Build(f.old_frame.get());
        benchmark::DoNotOptimize(fade->GetBuffers().data());
    }
    state.SetLabel(bench::Reference(kBuildReference));
}
void BM_ShadeBuild2(benchmark::State& state) {
    Frames& f = F();
    for (auto _ : state) {
        ref_ptr<SfShadingOffFade> fade(new SfShadingOffFade(2));
        fade->Build2(f.new_frame.get(), f.old_frame.get());
        benchmark::DoNotOptimize(fade->GetBuffers().data());
    }
    state.SetLabel(bench::Reference(kBuildReference));
}

double Ms(std::chrono::steady_clock::duration d) { return std::chrono::duration<double, std::milli>(d).count(); }

// A shading-off transition of 800 ms as the fader drives it, a frame every
// 16.7 ms: the new scene handed over in frame 3, elapsed time 0 in frames 3
// and 4. A frame holds the presenting thread for its processor time on it
// and its waits for the blur thread, timed where the frame blocks; their
// sum in the largest frame has the goal of a quarter frame. The largest
// wall time is printed beside it: on a busy machine it adds what other
// programs take of the processor, which no frame of ours can help.
void BM_ShadeFrames(benchmark::State& state) {
    constexpr int kDuration = 800;
    Frames& f = F();
    const RECT clip = {0, 0, kW, kH};
    double largest_cpu = 0, largest_wait = 0, largest_held = 0, largest_wall = 0;
    for (auto _ : state) {
        ref_ptr<SfShadingOffFade> fade(new SfShadingOffFade(static_cast<int>(state.range(0))));
        fade->Begin(kDuration, f.old_frame.get());
        const auto start = std::chrono::steady_clock::now();
        for (int frame = 2;; ++frame) {
            std::this_thread::sleep_until(start + std::chrono::microseconds(16667 * (frame - 2)));
            const int elapsed = frame <= 4 ? 0 : std::min(kDuration, (frame - 4) * 16667 / 1000);
            const auto waited = fade->BuildingWaited();
            const Stopwatch times;
            if (frame == 3) fade->SetNewFrame(kDuration, f.old_frame.get(), f.new_frame.get());
            fade->Update(kDuration, elapsed, f.new_frame.get());
            if (frame >= 3) fade->Draw(f.target.get(), &clip, f.new_frame.get());
            benchmark::DoNotOptimize(f.target->GetBits());
            const double cpu = times.CpuSeconds() * 1e3, wait = Ms(fade->BuildingWaited() - waited);
            largest_cpu = std::max(largest_cpu, cpu);
            largest_wait = std::max(largest_wait, wait);
            largest_held = std::max(largest_held, cpu + wait);
            largest_wall = std::max(largest_wall, times.WallSeconds() * 1e3);
            if (elapsed >= kDuration) break;
        }
        fade->End();
    }
    state.counters["largest_cpu_ms"] = largest_cpu;
    state.counters["largest_blur_wait_ms"] = largest_wait;
    state.counters["largest_held_ms"] = largest_held;
    state.counters["largest_wall_ms"] = largest_wall;
    state.counters["goal_ms"] = kQuarterFrameMs;
    state.SetLabel(bench::AtMost("largest frame's CPU + blur wait", largest_held, kQuarterFrameMs, "ms") +
                   "; largest blur wait " + bench::Figure(largest_wait) + " ms, CPU " + bench::Figure(largest_cpu) +
                   " ms; wall, with preemption, " + bench::Figure(largest_wall) + " ms");
}

// One frame's Draw half-way through 800 ms, its processor time against a
// quarter frame.
void DrawFrames(benchmark::State& state, IGFaderPlugin* plugin) {
    ref_ptr<IGFaderPlugin> hold(plugin);
    Frames& f = F();
    plugin->Begin(800, f.old_frame.get());
    plugin->Update(800, 0, f.new_frame.get());
    plugin->SetNewFrame(800, f.old_frame.get(), f.new_frame.get());
    plugin->Update(800, 400, f.new_frame.get());
    const RECT clip = {0, 0, kW, kH};
    const Stopwatch times;
    for (auto _ : state) {
        plugin->Draw(f.target.get(), &clip, f.new_frame.get());
        benchmark::DoNotOptimize(f.target->GetBits());
    }
    const double ms = times.CpuMsEach(state.iterations());
    state.counters["cpu_ms"] = ms;
    state.SetLabel(bench::AtMost("CPU a frame", ms, kQuarterFrameMs, "ms"));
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
BENCHMARK(BM_ShadeFrames)->Arg(0)->Arg(1)->Arg(2)->Iterations(5)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_DrawCrossFade)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_DrawPanel)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_DrawRotate)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_DrawZoom)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_DrawShadingOff)->Arg(0)->Arg(1)->Arg(2)->Unit(benchmark::kMicrosecond);

}  // namespace
