// The cross-fades over a whole 800x600 frame: the plain dissolve and the
// rule fade (one table look-up per pixel), beside memcpy of the same bytes
// and beside pixman blending the same two frames. A fade's Draw is most of
// a fading frame's own work: its goal is a quarter of the 16.7 ms frame in
// processor time, the rest left to the scene and the present.
#include <benchmark/benchmark.h>
#include <pixman.h>

#include <chrono>

#include <cstring>
#include <random>
#include <vector>

#include "core/class_ids.h"
#include "core/instance_mng.h"
#include "core/interface_mng.h"
#include "display/bg.h"
#include "staging/cross_fade.h"
#include "goal.h"
#include "timed_calls.h"

namespace {

constexpr int kW = 800, kH = 600;
constexpr double kQuarterFrameMs = 4.2;

struct Frames {
    KestInterfaceMng registry;
    ref_ptr<IGBg> old_frame, new_frame, target;
    ref_ptr<IGAlphaMap> rule;
    Frames() {
        std::mt19937 rng(7);
        for (auto* bg : {&old_frame, &new_frame, &target}) {
            *bg = NewById<IGBg>(CLSID_KestBg);
            (*bg)->Create(kW, kH, true, false);
            for (int i = 0; i < kW * kH; ++i) (*bg)->GetBits()[i] = rng();
        }
        rule = NewById<IGAlphaMap>(CLSID_KestAlphaMap);
        rule->Create(kW, kH);
        for (int i = 0; i < kW * kH; ++i) rule->GetBits()[i] = uint8_t(rng());
    }
};
Frames& F() {
    static Frames f;
    return f;
}

void Run(benchmark::State& state, SfCrossFade* fade) {
    ref_ptr<SfCrossFade> hold(fade);
    Frames& f = F();
    fade->Begin(800, f.old_frame.get());
    fade->Update(800, 400, f.new_frame.get());
    const RECT clip = {0, 0, kW, kH};
    const Stopwatch times;
    for (auto _ : state) {
        fade->Draw(f.target.get(), &clip, f.new_frame.get());
        benchmark::DoNotOptimize(f.target->GetBits());
    }
    const double ms = times.CpuMsEach(state.iterations());
    state.counters["cpu_ms"] = ms;
    state.SetBytesProcessed(int64_t(state.iterations()) * kW * kH * 4);
    state.SetLabel(bench::AtMost("CPU a frame", ms, kQuarterFrameMs, "ms"));
}

void BM_PlainCrossFade(benchmark::State& state) { Run(state, new SfCrossFade(kCurveLinear)); }
void BM_RuleFade(benchmark::State& state) {
    Run(state, new SfCrossFade(F().rule.get(), uint8_t(32), false, nullptr, kCurveLinear));
}
void BM_Memcpy(benchmark::State& state) {
    Frames& f = F();
    for (auto _ : state) {
        std::memcpy(f.target->GetBits(), f.new_frame->GetBits(), size_t(kW) * kH * 4);
        benchmark::DoNotOptimize(f.target->GetBits());
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * kW * kH * 4);
    state.SetLabel(bench::Reference("memcpy of a frame"));
}

// The plain dissolve half-way against pixman's: the old frame over the
// new one through a solid mask of the old one's share, both reading two
// frames and writing one, the two in turns. Our time over pixman's, beside
// the goal.
void BM_CrossFadeVsPixman(benchmark::State& state) {
    Frames& f = F();
    ref_ptr<SfCrossFade> fade(new SfCrossFade(kCurveLinear));
    fade->Begin(800, f.old_frame.get());
    fade->Update(800, 400, f.new_frame.get());
    const RECT clip = {0, 0, kW, kH};
    std::vector<uint32_t> blended(f.new_frame->GetBits(), f.new_frame->GetBits() + kW * kH);
    pixman_image_t* px_old =
        pixman_image_create_bits(PIXMAN_x8r8g8b8, kW, kH, f.old_frame->GetBits(), f.old_frame->GetPitch());
    pixman_image_t* px_target = pixman_image_create_bits(PIXMAN_x8r8g8b8, kW, kH, blended.data(), kW * 4);
    const pixman_color_t share{0, 0, 0, uint16_t(fade->GetLevel() * 257)};
    pixman_image_t* mask = pixman_image_create_solid_fill(&share);
    const Turns turns = TimedInTurns(
        state, [&] { fade->Draw(f.target.get(), &clip, f.new_frame.get()); },
        [&] { pixman_image_composite32(PIXMAN_OP_OVER, px_old, mask, px_target, 0, 0, 0, 0, 0, 0, kW, kH); });
    state.counters["time_vs_pixman"] = turns.Ratio();
    state.counters["goal_at_most"] = 1.0;
    state.SetLabel(bench::AtMost("time_vs_pixman", turns.Ratio(), 1.0));
    for (pixman_image_t* i : {px_old, px_target, mask}) pixman_image_unref(i);
}

BENCHMARK(BM_CrossFadeVsPixman)->UseManualTime()->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_PlainCrossFade)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_RuleFade)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_Memcpy)->Unit(benchmark::kMicrosecond);

}  // namespace
