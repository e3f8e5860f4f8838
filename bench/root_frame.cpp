// The root job's frame pass over a tree of solid sprites on an 800x600
// target: nothing moving (only the walk and the state pass), a few sprites
// moving (dirty rectangles cleared and redrawn), and the dirty set alone.
// Goals, in processor time as shares of a 16.7 ms frame: a still tree of
// 1000 sprites within a sixteenth (1 ms), one with sprites moving within a
// quarter (4.2 ms), and the dirty set of fifty rectangles within 50 us.
#include <benchmark/benchmark.h>

#include <vector>

#include "goal.h"
#include "timed_calls.h"
#include "core/interface_mng.h"
#include "core/root_job.h"
#include "display/bg.h"
#include "display/draw_target.h"
#include "display/multi_rects.h"
#include "sprite/sprite.h"

namespace {

class SolidSprite final : public KestSprite {
public:
    SolidSprite(float x, float y, uint32_t color) : x_(x), y_(y), color_(color) {
        SetFlags(0x3);
        SetSize(24, 24);
    }
    void MoveBy(float dx) { x_ += dx; }
    bool UpdateDrawState(const DrawState*, IGDrawTarget* target) override {
        previous = current;
        current.target = target;
        current.position[0] = x_;
        current.position[1] = y_;
        current.size[0] = props.size[0];
        current.size[1] = props.size[1];
        return previous.target != target || previous.position[0] != x_ || previous.position[1] != y_;
    }
    void Draw(IGBg* picture, const DrawState* s, const RECT* clip) override {
        RECT r = {int32_t(s->position[0]), int32_t(s->position[1]), int32_t(s->position[0]) + s->size[0],
                  int32_t(s->position[1]) + s->size[1]};
        picture->FillRect(color_, 255, &r, clip, 0);
    }

private:
    float x_, y_;
    uint32_t color_;
};

struct Scene {
    KestInterfaceMng registry;
    ref_ptr<KestRootJob> root;
    std::vector<ref_ptr<SolidSprite>> sprites;
    explicit Scene(int count) {
        root = ref_ptr<KestRootJob>(new KestRootJob);
        const SIZE size = {800, 600};
        root->InitDrawTarget(&size);
        for (int i = 0; i < count; ++i) {
            ref_ptr<SolidSprite> s(new SolidSprite(float((i * 37) % 776), float((i * 53) % 576), 0x102030u * i));
            root->AddChild(s.get(), i);
            sprites.push_back(s);
        }
        for (int i = 0; i < 3; ++i) root->RunFrame();
    }
};

void BM_RootFrameStill(benchmark::State& state) {
    Scene scene(int(state.range(0)));
    const Stopwatch times;
    for (auto _ : state) scene.root->RunFrame();
    const double us = times.CpuMsEach(state.iterations()) * 1e3;
    state.SetItemsProcessed(state.iterations() * state.range(0));
    state.counters["goal_us"] = 1000;
    state.SetLabel(bench::AtMost("CPU a frame", us, 1000, "us"));
}
BENCHMARK(BM_RootFrameStill)->Arg(100)->Arg(1000)->Unit(benchmark::kMicrosecond);

void BM_RootFrameMoving(benchmark::State& state) {
    Scene scene(1000);
    const int moving = int(state.range(0));
    float step = 1;
    const Stopwatch times;
    for (auto _ : state) {
        for (int i = 0; i < moving; ++i) scene.sprites[size_t(i) * 97 % scene.sprites.size()]->MoveBy(step);
        step = -step;
        scene.root->RunFrame();
    }
    const double us = times.CpuMsEach(state.iterations()) * 1e3;
    state.counters["goal_us"] = 4200;
    state.SetLabel("1000 sprites; " + bench::AtMost("CPU a frame", us, 4200, "us"));
}
BENCHMARK(BM_RootFrameMoving)->Arg(1)->Arg(20)->Unit(benchmark::kMicrosecond);

void BM_DirtySetMarkAndCollect(benchmark::State& state) {
    ref_ptr<KestMultiRects> set;
    set.create();
    const RECT area = {0, 0, 800, 600};
    const int32_t cell[2] = {16, 32};
    set->SetGrid(&area, cell);
    const Stopwatch times;
    for (auto _ : state) {
        set->Clear();
        for (int i = 0; i < 50; ++i) {
            const RECT r = {(i * 37) % 760, (i * 53) % 560, (i * 37) % 760 + 40, (i * 53) % 560 + 40};
            set->AddRect(&r);
        }
        benchmark::DoNotOptimize(set->GetCount());
    }
    const double us = times.CpuMsEach(state.iterations()) * 1e3;
    state.counters["goal_us"] = 50;
    state.SetLabel(bench::AtMost("CPU", us, 50, "us"));
}
BENCHMARK(BM_DirtySetMarkAndCollect)->Unit(benchmark::kMicrosecond);

}  // namespace
