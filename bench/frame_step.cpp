// One frame of the engine, headless: the frame step with an empty job tree
// (nothing changes, so nothing may be drawn or presented) and with a
// full-screen redraw, and the presenter's upload of a dirty union apart from
// its present, beside a memcpy of the same bytes. Each figure is printed
// beside its goal.
#include <SDL.h>
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <functional>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <string>
#include <vector>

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

// Processor time of the calling thread, in microseconds.
double ThreadCpuMicroseconds() {
    timespec t{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
    return double(t.tv_sec) * 1e6 + double(t.tv_nsec) / 1e3;
}

// A frame where nothing changes: the walk of an empty tree, the input
// devices and the wait for the next slot (period 0), and no present. The
// frame's own cost is its processor time: its two Sleep(0)s hand the
// processor to whatever else is ready, which on a busy machine lengthens
// the wall time by other programs' work.
void BM_FrameStepEmptyTree(benchmark::State& state) {
    Engine e(state.range(0) != 0);
    for (int i = 0; i < 4; ++i) e.app->Yield();  // start-up's marks are shown
    const uint64_t presents = platform::PresentCount();
    const double cpu0 = ThreadCpuMicroseconds();
    for (auto _ : state) e.app->Yield();
    const double frames = double(std::max<int64_t>(state.iterations(), 1));
    state.SetItemsProcessed(state.iterations());
    state.counters["cpu_us/frame"] = (ThreadCpuMicroseconds() - cpu0) / frames;
    state.counters["goal_cpu_us"] = 20;
    state.counters["presents/frame"] = double(platform::PresentCount() - presents) / frames;
    state.counters["goal_presents"] = 0;
    state.SetLabel(std::string(state.range(0) ? "scaled texture path" : "window surface path") +
                   "; goal <= 20 us of processor time a frame, 0 presents");
}
BENCHMARK(BM_FrameStepEmptyTree)->Arg(0)->Arg(1)->Unit(benchmark::kMicrosecond);

void BM_FrameStepFullRedraw(benchmark::State& state) {
    Engine e(state.range(0) != 0);
    for (auto _ : state) {
        if (IGDrawTarget* t = e.app->Display()->GetDrawTarget()) t->GetDirtyRects()->AddRect(nullptr);
        e.app->Display()->Invalidate(nullptr);
        e.app->Yield();
    }
    state.SetItemsProcessed(state.iterations() * kW * kH);
    state.SetLabel(state.range(0) ? "scaled texture path" : "window surface path");
}
BENCHMARK(BM_FrameStepFullRedraw)->Arg(0)->Arg(1)->Unit(benchmark::kMicrosecond);

// The presenter's upload of a dirty union (drawn into its surface, then
// sent to the texture at ReleaseDC) without the present, against a memcpy
// of the same rows. Args: the union's width and height.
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
        auto upload = [&] {
            platform::HDC dc = p.GetDC();
            platform::BitBlt(dc, x, y, w, h, &src, x, y);
            p.ReleaseDC();
        };
        for (auto _ : state) upload();
        state.SetItemsProcessed(state.iterations() * w * h);

        std::vector<uint32_t> copy(frame.size());
        const double memcpy_s = SecondsPerCall([&] {
            for (int row = y; row < y + h; ++row)
                std::memcpy(copy.data() + size_t(row) * kW + x, frame.data() + size_t(row) * kW + x, size_t(w) * 4);
            benchmark::ClobberMemory();
        });
        const double upload_s = SecondsPerCall(upload);
        state.counters["x_memcpy"] = upload_s / memcpy_s;
        state.counters["goal_x"] = 3;
        state.SetLabel(std::string(p.VSync() ? "vsync renderer" : "renderer without vsync") +
                       "; goal <= 3x memcpy of the same bytes");
    }
    SDL_DestroyWindow(window);
}
BENCHMARK(BM_PresenterUpload)->Args({kW, kH})->Args({400, 128})->Args({64, 32})->Unit(benchmark::kMicrosecond);

void BM_MemcpyOneFrame(benchmark::State& state) {
    std::vector<uint32_t> a(size_t(kW) * kH, 1), b(size_t(kW) * kH, 2);
    for (auto _ : state) {
        std::memcpy(b.data(), a.data(), a.size() * 4);
        benchmark::DoNotOptimize(b.data());
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(state.iterations() * kW * kH);
    state.SetLabel("reference: memcpy");
}
BENCHMARK(BM_MemcpyOneFrame)->Unit(benchmark::kMicrosecond);

}  // namespace
