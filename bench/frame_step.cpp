// One frame of the engine, headless: the frame step with an empty job tree
// and with a full-screen redraw, and the presenter's upload of a full frame,
// beside a memcpy of one frame as the ceiling.
#include <SDL.h>
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <cstring>
#include <vector>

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

void BM_FrameStepEmptyTree(benchmark::State& state) {
    Engine e(state.range(0) != 0);
    for (auto _ : state) e.app->Yield();
    state.SetItemsProcessed(state.iterations());
    state.SetLabel(state.range(0) ? "scaled texture path" : "window surface path");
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

void BM_PresenterUploadFullFrame(benchmark::State& state) {
    SDL_Init(SDL_INIT_VIDEO);
    SDL_Window* w = SDL_CreateWindow("bench", 0, 0, kW, kH, SDL_WINDOW_HIDDEN);
    {
        platform::TexturePresenter p;
        p.Init(w);
        p.CreateTexture(kW, kH);
        std::vector<uint32_t> frame(size_t(kW) * kH, 0xFF336699u);
        platform::DrawSurface src;
        src.pixels = frame.data();
        src.width = kW;
        src.height = kH;
        src.pitch = kW;
        for (auto _ : state) {
            platform::HDC dc = p.GetDC();
            platform::BitBlt(dc, 0, 0, kW, kH, &src, 0, 0);
            p.ReleaseDC();
            RECT d{0, 0, kW, kH};
            p.Present(&d, kW, kH);
        }
        state.SetItemsProcessed(state.iterations() * kW * kH);
    }
    SDL_DestroyWindow(w);
}
BENCHMARK(BM_PresenterUploadFullFrame)->Unit(benchmark::kMicrosecond);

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
