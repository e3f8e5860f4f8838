// The root job's frame pass over 300 real sprites (their own state pass,
// inheritance and change test), a third of them rotated by a matrix, on an
// 800x600 target: nothing moving, and ten sprites moving each frame. The
// goals, in processor time, are shares of a 16.7 ms frame: a thirty-second
// still (0.5 ms), a sixteenth moving (1 ms).
#include <benchmark/benchmark.h>

#include <vector>

#include "goal.h"
#include "timed_calls.h"
#include "../tests/sprite/support/solid_sprite.h"
#include "core/interface_mng.h"
#include "core/root_job.h"

namespace {

struct Scene {
    KestInterfaceMng registry;
    ref_ptr<KestRootJob> root;
    std::vector<ref_ptr<SolidSprite>> sprites;

    Scene() {
        root = ref_ptr<KestRootJob>(new KestRootJob);
        const SIZE size = {800, 600};
        root->InitDrawTarget(&size);
        // Groups of three: a parent and two children, one of each group
        // rotated (the children of a rotated parent inherit its matrix).
        for (int i = 0; i < 300; ++i) {
            ref_ptr<SolidSprite> s(new SolidSprite(0x102030u * uint32_t(i)));
            const bool parent = i % 3 == 0;
            s->SetSize(24, 24);
            s->SetPosition(parent ? (i * 37) % 760 : 8 * (i % 3), parent ? (i * 53) % 560 : 6, 0);
            s->SetAlpha(parent ? 255 : 192);
            if (i % 9 == 0 || i % 9 == 4 || i % 9 == 8) {
                s->builder.params.angles[2] = 0.1f * float(i % 7);
                s->builder.Build(s.get());
            }
            KestJob* under = parent ? static_cast<KestJob*>(root.get()) : sprites[size_t(i - i % 3)].get();
            under->AddChild(s.get(), i);
            sprites.push_back(s);
        }
        for (int i = 0; i < 3; ++i) root->RunFrame();
    }
};

void BM_SpriteFrameStill(benchmark::State& state) {
    Scene scene;
    const Stopwatch times;
    for (auto _ : state) scene.root->RunFrame();
    const double us = times.CpuMsEach(state.iterations()) * 1e3;
    state.SetItemsProcessed(state.iterations() * 300);
    state.counters["goal_us"] = 500;
    state.SetLabel(bench::AtMost("CPU a frame", us, 500, "us"));
}
BENCHMARK(BM_SpriteFrameStill)->Unit(benchmark::kMicrosecond);

void BM_SpriteFrameMoving(benchmark::State& state) {
    Scene scene;
    int step = 1;
    const Stopwatch times;
    for (auto _ : state) {
        for (int i = 0; i < 10; ++i) {
            SolidSprite* s = scene.sprites[size_t(i) * 31 % scene.sprites.size()].get();
            const float* p = s->GetPositionVec();
            const float moved[3] = {p[0] + float(step) * 0.5f, p[1], p[2]};
            s->SetPositionVec(moved);
        }
        step = -step;
        scene.root->RunFrame();
    }
    const double us = times.CpuMsEach(state.iterations()) * 1e3;
    state.counters["goal_us"] = 1000;
    state.SetLabel("300 sprites, 10 moving; " + bench::AtMost("CPU a frame", us, 1000, "us"));
}
BENCHMARK(BM_SpriteFrameMoving)->Unit(benchmark::kMicrosecond);

}  // namespace
