// One frame of the engine, headless: the frame step with an empty job tree
// (nothing changes, so nothing may be drawn or presented) and with a
// full-screen redraw, and the presenter's upload of a dirty union apart from
// its present, beside a memcpy of the same bytes. Each figure is printed
// beside its goal, in processor time where it is the frame's own cost.
#include <SDL.h>
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "goal.h"
#include "timed_calls.h"
#include "core/app.h"
#include "core/interface_mng.h"
#include "core/root_job.h"
#include "display/display.h"
#include "display/draw_target.h"
#include "display/multi_rects.h"
#include "platform/presenter.h"

namespace {

constexpr int kW = 800, kH = 600;

class BenchApp final : public KestApp {
public:
    IGDisplay* Display() { return display_.get(); }
};

struct Engine {
    KestInterfaceMng registry;
    ref_ptr<BenchApp> app;
    explicit Engine(bool scaled) {
        setenv("SDL_VIDEODRIVER", "dummy", 0);
        setenv("SDL_AUDIODRIVER", "dummy", 0);
        app = ref_ptr<BenchApp>(new BenchApp());
        KestAppInfo info;
        info.module_folder = std::string(BRUME_BINARY_DIR) + "/module/";
        info.use_d3d = scaled;
        app->SetAppInfo(&info, nullptr);
        app->active_period = 0;
        app->inactive_period = 0;
        RegisterCurrentApp(app.get());
        app->Init();
    }
    ~Engine() {
        app->Term();
        app.reset();
    }
};

// A frame where nothing changes: the walk of an empty tree, the input
// devices and the wait for the next slot (period 0), and no present. The
// frame's own cost is its processor time: its two Sleep(0)s hand the
// processor to whatever else is ready, which on a busy machine lengthens
// the wall time by other programs' work.
void BM_FrameStepEmptyTree(benchmark::State& state) {
    Engine e(state.range(0) != 0);
    for (int i = 0; i < 4; ++i) e.app->Yield();  // start-up's marks are shown
    const uint64_t presents = platform::PresentCount();
    const Stopwatch times;
    for (auto _ : state) e.app->Yield();
    const double frames = double(std::max<int64_t>(state.iterations(), 1));
    const double cpu_us = times.CpuSeconds() * 1e6 / frames;
    const double presented = double(platform::PresentCount() - presents) / frames;
    state.SetItemsProcessed(state.iterations());
    state.counters["cpu_us/frame"] = cpu_us;
    state.counters["goal_cpu_us"] = 20;
    state.counters["presents/frame"] = presented;
    state.counters["goal_presents"] = 0;
    state.SetLabel(std::string(state.range(0) ? "scaled texture path; " : "window surface path; ") +
                   bench::AtMost("CPU a frame", cpu_us, 20, "us") + "; " +
                   bench::AtMost("presents a frame", presented, 0));
}
BENCHMARK(BM_FrameStepEmptyTree)->Arg(0)->Arg(1)->Unit(benchmark::kMicrosecond);

// A frame where all of the screen changes (a scene change, a fade): its
// redraw and present, before any sprite's own drawing. With a fade's Draw
// (a quarter frame) it is held to another quarter of the 16.7 ms frame in
// processor time, leaving half the frame to the scene.
void BM_FrameStepFullRedraw(benchmark::State& state) {
    Engine e(state.range(0) != 0);
    const Stopwatch times;
    for (auto _ : state) {
        if (IGDrawTarget* t = e.app->Display()->GetDrawTarget()) t->GetDirtyRects()->AddRect(nullptr);
        e.app->Display()->Invalidate(nullptr);
        e.app->Yield();
    }
    const double cpu_ms = times.CpuMsEach(state.iterations());
    state.counters["cpu_ms/frame"] = cpu_ms;
    state.SetItemsProcessed(state.iterations() * kW * kH);
    state.SetLabel(std::string(state.range(0) ? "scaled texture path; " : "window surface path; ") +
                   bench::AtMost("CPU a frame", cpu_ms, 4.2, "ms"));
}
BENCHMARK(BM_FrameStepFullRedraw)->Arg(0)->Arg(1)->Unit(benchmark::kMicrosecond);

// The presenter's upload of a dirty union (drawn into its surface, then
// sent to the texture at ReleaseDC) without the present, against a memcpy
// of the same rows, the two taking turns (TimedInTurns) so both meet the
// same load. Args: the union's width and height.
void BM_PresenterUpload(benchmark::State& state) {
    const int w = int(state.range(0)), h = int(state.range(1));
    SDL_Init(SDL_INIT_VIDEO);
    SDL_Window* window = SDL_CreateWindow("bench", 0, 0, kW, kH, SDL_WINDOW_HIDDEN);
    {
        platform::TexturePresenter p;
        p.Init(window);
        p.CreateTexture(kW, kH);
        std::vector<uint32_t> frame(size_t(kW) * kH, 0xFF336699u);
        platform::DrawSurface src;
        src.pixels = frame.data();
        src.width = kW;
        src.height = kH;
        src.pitch = kW;
        const int x = (kW - w) / 2, y = (kH - h) / 2;
        std::vector<uint32_t> copy(frame.size());
        const Turns turns = TimedInTurns(
            state,
            [&] {
                platform::HDC dc = p.GetDC();
                platform::BitBlt(dc, x, y, w, h, &src, x, y);
                p.ReleaseDC();
            },
            [&] {
                for (int row = y; row < y + h; ++row)
                    std::memcpy(copy.data() + size_t(row) * kW + x, frame.data() + size_t(row) * kW + x,
                                size_t(w) * 4);
            });
        state.SetItemsProcessed(state.iterations() * w * h);
        state.counters["x_memcpy"] = turns.Ratio();
        state.counters["goal_x"] = 3;
        state.SetLabel(std::string(p.VSync() ? "vsync renderer; " : "renderer without vsync; ") +
                       bench::AtMost("x_memcpy of the same bytes", turns.Ratio(), 3));
    }
    SDL_DestroyWindow(window);
}
BENCHMARK(BM_PresenterUpload)
    ->Args({kW, kH})
    ->Args({400, 128})
    ->Args({64, 32})
    ->UseManualTime()
    ->Unit(benchmark::kMicrosecond);

void BM_MemcpyOneFrame(benchmark::State& state) {
    std::vector<uint32_t> a(size_t(kW) * kH, 1), b(size_t(kW) * kH, 2);
    for (auto _ : state) {
        std::memcpy(b.data(), a.data(), a.size() * 4);
        benchmark::DoNotOptimize(b.data());
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(state.iterations() * kW * kH);
    state.SetLabel(bench::Reference("memcpy"));
}
BENCHMARK(BM_MemcpyOneFrame)->Unit(benchmark::kMicrosecond);

}  // namespace
