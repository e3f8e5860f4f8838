// The box blur: nanoseconds per blur of glyph-sized pictures (the font
// maker's use) and Mpixel/s over a whole 800x600 frame, each beside pixman's
// separable convolution of the same box on the same pictures; the goal is
// to be at least as fast as pixman.
#include <benchmark/benchmark.h>
#include <pixman.h>

#include <random>
#include <vector>

#include "goal.h"
#include "timed_calls.h"
#include "core/class_ids.h"
#include "core/interface_mng.h"
#include "display/bg.h"

namespace {

struct Registry {
    KestInterfaceMng registry;
};
Registry& R() {
    static Registry r;
    return r;
}

ref_ptr<IGBg> NewPicture(int w, int h, bool alpha) {
    R();
    ref_ptr<IGBg> bg;
    GetInterfaceManager()->CreateInstance(CLSID_KestBg, bg.out_ptr());
    bg->Create(w, h, alpha, false);
    std::mt19937 rng(w * 131 + h);
    for (int i = 0; i < w * h; ++i) bg->GetBits()[i] = rng();
    return bg;
}

// pixman: a box of 2e + 1 taps each way, composited SRC into a second picture.
struct PixmanBox {
    pixman_image_t *src, *dst;
    std::vector<uint32_t> out;
    PixmanBox(IGBg* bg, int w, int h, int e) : out(size_t(w) * h) {
        src = pixman_image_create_bits(PIXMAN_a8r8g8b8, w, h, bg->GetBits(), bg->GetPitch());
        dst = pixman_image_create_bits(PIXMAN_a8r8g8b8, w, h, out.data(), w * 4);
        const int taps = 2 * e + 1;
        std::vector<pixman_fixed_t> params{pixman_int_to_fixed(taps), pixman_int_to_fixed(taps), 0, 0};
        for (int i = 0; i < 2 * taps; ++i) params.push_back(pixman_double_to_fixed(1.0 / taps));
        pixman_image_set_filter(src, PIXMAN_FILTER_SEPARABLE_CONVOLUTION, params.data(), int(params.size()));
        pixman_image_set_repeat(src, PIXMAN_REPEAT_PAD);
    }
    ~PixmanBox() {
        pixman_image_unref(src);
        pixman_image_unref(dst);
    }
    void Run(int w, int h) { pixman_image_composite32(PIXMAN_OP_SRC, src, nullptr, dst, 0, 0, 0, 0, 0, 0, w, h); }
};

constexpr double kPixmanGoal = 1.0;

// Ours and pixman's, timed in turns.
void Report(benchmark::State& state, const Turns& turns, double pixels) {
    const double ours = turns.ours_seconds, pixman = turns.reference_seconds;
    state.counters["ns_per_blur"] = ours * 1e9;
    state.counters["pixman_ns"] = pixman * 1e9;
    state.counters["Mpixel_s"] = pixels / ours / 1e6;
    state.counters["pixman_Mpixel_s"] = pixels / pixman / 1e6;
    state.counters["x_pixman_speed"] = pixman / ours;
    state.counters["goal_at_least"] = kPixmanGoal;
    state.SetLabel(bench::AtLeast("x_pixman_speed", pixman / ours, kPixmanGoal));
}

// Glyph pictures with alpha, the font maker's blur (extents 1 to 3).
void BM_BlurGlyph(benchmark::State& state) {
    const int side = int(state.range(0)), e = int(state.range(1));
    auto bg = NewPicture(side, side, true);
    PixmanBox px(bg.get(), side, side, e);
    const Turns turns = TimedInTurns(state, [&] { bg->Blur(e, e, e, e, nullptr); }, [&] { px.Run(side, side); });
    Report(state, turns, double(side) * side);
}
// pixman's turn costs up to a hundred of ours here: the passes are counted,
// not drawn out until ours alone add up to Google Benchmark's half second.
BENCHMARK(BM_BlurGlyph)->ArgsProduct({{32, 64}, {1, 2, 3}})->Iterations(400)->UseManualTime()->Unit(benchmark::kMicrosecond);

// A whole frame, extents 8 (a 17 x 17 box, the 32-bit pass).
void BM_BlurFrame(benchmark::State& state) {
    const bool alpha = state.range(0);
    auto bg = NewPicture(800, 600, alpha);
    PixmanBox px(bg.get(), 800, 600, 8);
    const Turns turns = TimedInTurns(state, [&] { bg->Blur(8, 8, 8, 8, nullptr); }, [&] { px.Run(800, 600); });
    Report(state, turns, 800.0 * 600.0);
}
BENCHMARK(BM_BlurFrame)->Arg(0)->Arg(1)->Iterations(6)->UseManualTime()->Unit(benchmark::kMillisecond);

}  // namespace
