// The cross-fades over a whole 800x600 frame: the plain dissolve and the
// rule fade (one table look-up per pixel), beside memcpy of the same bytes.
#include <benchmark/benchmark.h>

#include <cstring>
#include <random>
#include <vector>

#include "core/class_ids.h"
#include "core/instance_mng.h"
#include "core/interface_mng.h"
#include "display/bg.h"
#include "staging/cross_fade.h"

namespace {

constexpr int kW = 800, kH = 600;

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
    for (auto _ : state) {
        fade->Draw(f.target.get(), &clip, f.new_frame.get());
        benchmark::DoNotOptimize(f.target->GetBits());
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * kW * kH * 4);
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
}

BENCHMARK(BM_PlainCrossFade)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_RuleFade)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_Memcpy)->Unit(benchmark::kMicrosecond);

}  // namespace
