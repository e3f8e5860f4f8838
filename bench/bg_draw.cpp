// Picture blits, fills and quadrilateral blits against pixman doing the same work
// on the same 800x600 pictures, with one frame's memcpy as the ceiling. What
// blends is a stand (stand_picture.h), and pixman is handed its
// premultiplied copy, as its a8r8g8b8 is.
#include <benchmark/benchmark.h>
#include <pixman.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstring>
#include <functional>
#include <random>
#include <string>

#include "goal.h"
#include "stand_picture.h"
#include "timed_calls.h"
#include "core/class_ids.h"
#include "core/interface_mng.h"
#include "display/bg.h"

namespace {

constexpr int kW = 800, kH = 600, kSpriteW = 400, kSpriteH = 600;
constexpr double kAngle = 30.0 * 3.14159265358979323846 / 180.0;

struct Scene {
    KestInterfaceMng registry;
    ref_ptr<IGBg> frame;   // alpha-less, like the presented frame
    ref_ptr<IGBg> sprite;  // a stand
    std::vector<uint32_t> seed_frame, px_sprite_bits;
    pixman_image_t* px_frame = nullptr;
    pixman_image_t* px_sprite = nullptr;

    Scene() {
        std::mt19937 rng(1234);
        frame = New(kW, kH, false);
        sprite = New(kSpriteW, kSpriteH, true);
        for (int i = 0; i < kW * kH; ++i) frame->GetBits()[i] = rng() & 0x00FFFFFF;
        PaintStand(sprite.get(), 1234);
        seed_frame.assign(frame->GetBits(), frame->GetBits() + kW * kH);
        px_frame = pixman_image_create_bits(PIXMAN_x8r8g8b8, kW, kH, frame->GetBits(), frame->GetPitch());
        px_sprite_bits = Premultiplied(sprite.get());
        px_sprite = pixman_image_create_bits(PIXMAN_a8r8g8b8, kSpriteW, kSpriteH, px_sprite_bits.data(), kSpriteW * 4);
    }
    ~Scene() {
        pixman_image_unref(px_frame);
        pixman_image_unref(px_sprite);
    }
    static ref_ptr<IGBg> New(int w, int h, bool alpha) {
        ref_ptr<IGBg> bg;
        GetInterfaceManager()->CreateInstance(CLSID_KestBg, bg.out_ptr());
        bg->Create(w, h, alpha, false);
        return bg;
    }
    void Reset() { std::memcpy(frame->GetBits(), seed_frame.data(), seed_frame.size() * 4); }
};

Scene& S() {
    static Scene scene;
    return scene;
}

// Runs the loop and reports items per second; with pixman_work, pixman
// doing the same takes turns with it (TimedInTurns), and the row's verdict
// is our rate over pixman's, at least goal. Without it the row is the
// reference named.
void Run(benchmark::State& state, const char* reference, double pixels, const std::function<void()>& work,
         const std::function<void()>& pixman_work = nullptr, double goal = 0) {
    S().Reset();
    if (pixman_work) {
        const Turns turns = TimedInTurns(state, work, pixman_work);
        state.SetItemsProcessed(static_cast<int64_t>(double(state.iterations()) * pixels));
        state.counters["Mpix/s"] = pixels / turns.ours_seconds / 1e6;
        state.counters["vs_pixman"] = 1 / turns.Ratio();
        state.SetLabel(bench::AtLeast("vs_pixman", 1 / turns.Ratio(), goal));
        return;
    }
    using clock = std::chrono::steady_clock;
    const auto start = clock::now();
    int64_t n = 0;
    for (auto _ : state) {
        work();
        benchmark::ClobberMemory();
        ++n;
    }
    const double secs = std::chrono::duration<double>(clock::now() - start).count();
    state.SetItemsProcessed(static_cast<int64_t>(n * pixels));
    state.counters["Mpix/s"] = n * pixels / secs / 1e6;
    state.SetLabel(bench::Reference(reference));
}

// An opaque fill only writes memory, as the row copy does: it is held to
// that copy's goal beside memcpy. A translucent fill blends, and is held
// to the blending rows' goal: at least pixman's speed.
constexpr double kOpaqueFillGoal = 0.8, kBlendFillGoal = 1.0;

const RECT kFull{0, 0, kW, kH};
constexpr uint32_t kColour = 0x3080C0;

void PixmanFillOpaque() {
    const pixman_color_t c{0x3030, 0x8080, 0xC0C0, 0xFFFF};
    const pixman_rectangle16_t r{0, 0, kW, kH};
    pixman_image_fill_rectangles(PIXMAN_OP_SRC, S().px_frame, &c, 1, &r);
}
void PixmanFillOpacity() {
    static pixman_image_t* solid = [] {
        const pixman_color_t c{0x3030, 0x8080, 0xC0C0, 0xFFFF};
        return pixman_image_create_solid_fill(&c);
    }();
    static pixman_image_t* mask = [] {
        const pixman_color_t m{0, 0, 0, 0x8080};
        return pixman_image_create_solid_fill(&m);
    }();
    pixman_image_composite32(PIXMAN_OP_OVER, solid, mask, S().px_frame, 0, 0, 0, 0, 0, 0, kW, kH);
}
void BM_Memcpy_Frame(benchmark::State& state) {
    static std::vector<uint32_t> to(kW * kH);
    Run(state, "one frame's memcpy, the ceiling", kW * kH,
        [] { std::memcpy(to.data(), S().frame->GetBits(), to.size() * 4); });
}

void BM_Pixman_FillOpaque(benchmark::State& state) {
    Run(state, "pixman's fill, the yardstick", kW * kH, PixmanFillOpaque);
}
void BM_Bg_FillRectOpaque(benchmark::State& state) {
    Run(state, nullptr, kW * kH, [] { S().frame->FillRect(kColour, 255, &kFull, nullptr, 0); }, PixmanFillOpaque,
        kOpaqueFillGoal);
}

void BM_Pixman_FillOpacity(benchmark::State& state) {
    Run(state, "pixman's fill, the yardstick", kW * kH, PixmanFillOpacity);
}
void BM_Bg_FillRectOpacity(benchmark::State& state) {
    Run(state, nullptr, kW * kH, [] { S().frame->FillRect(kColour, 128, &kFull, nullptr, 0); }, PixmanFillOpacity,
        kBlendFillGoal);
}

// --- The picture blit on a visual-novel frame ----------------------------
// An opaque 800x600 background, three 400x600 stands and a 760x200 window,
// all through Blt, against pixman's SRC and OVER on the same pictures.

struct VnFrame {
    ref_ptr<IGBg> background, frame, stand, window;
    std::vector<uint32_t> px_stand_bits, px_window_bits;
    pixman_image_t *px_background, *px_frame, *px_stand, *px_window;

    // figure: stands; otherwise every pixel translucent.
    explicit VnFrame(bool figure) {
        std::mt19937 rng(figure ? 77 : 78);
        background = Scene::New(kW, kH, false);
        frame = Scene::New(kW, kH, false);
        stand = Scene::New(kSpriteW, kSpriteH, true);
        window = Scene::New(760, 200, true);
        for (int i = 0; i < kW * kH; ++i) background->GetBits()[i] = rng() & 0x00FFFFFF;
        auto paint = [&](IGBg* bg, int w, int h, uint32_t seed) {
            if (figure) return PaintStand(bg, seed);
            for (int y = 0; y < h; ++y)
                for (int x = 0; x < w; ++x) bg->GetRows()[y][x] = (1 + rng() % 254) << 24 | (rng() & 0x00FFFFFF);
        };
        paint(stand.get(), kSpriteW, kSpriteH, 77);
        paint(window.get(), 760, 200, 78);
        px_stand_bits = Premultiplied(stand.get());
        px_window_bits = Premultiplied(window.get());
        px_background = pixman_image_create_bits(PIXMAN_x8r8g8b8, kW, kH, background->GetBits(), background->GetPitch());
        px_frame = pixman_image_create_bits(PIXMAN_x8r8g8b8, kW, kH, frame->GetBits(), frame->GetPitch());
        px_stand = pixman_image_create_bits(PIXMAN_a8r8g8b8, kSpriteW, kSpriteH, px_stand_bits.data(), kSpriteW * 4);
        px_window = pixman_image_create_bits(PIXMAN_a8r8g8b8, 760, 200, px_window_bits.data(), 760 * 4);
    }
    ~VnFrame() {
        for (pixman_image_t* i : {px_background, px_frame, px_stand, px_window}) pixman_image_unref(i);
    }
    void Engine(int32_t opacity) {
        frame->Blt(background.get(), 0, 0, 255, nullptr, nullptr, nullptr, 0);
        for (int x : {0, 200, 400}) frame->Blt(stand.get(), x, 0, opacity, nullptr, nullptr, nullptr, 0);
        frame->Blt(window.get(), 20, 390, opacity, nullptr, nullptr, nullptr, 0);
    }
    void Pixman(int32_t opacity) {
        static pixman_image_t* half = [] {
            const pixman_color_t m{0, 0, 0, 0x8080};
            return pixman_image_create_solid_fill(&m);
        }();
        pixman_image_t* mask = opacity == 255 ? nullptr : half;
        pixman_image_composite32(PIXMAN_OP_SRC, px_background, nullptr, px_frame, 0, 0, 0, 0, 0, 0, kW, kH);
        for (int x : {0, 200, 400})
            pixman_image_composite32(PIXMAN_OP_OVER, px_stand, mask, px_frame, 0, 0, 0, 0, x, 0, kSpriteW, kSpriteH);
        pixman_image_composite32(PIXMAN_OP_OVER, px_window, mask, px_frame, 0, 0, 0, 0, 20, 390, 760, 200);
    }
};

VnFrame& Vn(bool figure) {
    S();  // the registry the pictures are made through
    static VnFrame shaped(true), translucent(false);
    return figure ? shaped : translucent;
}

// One run: our time over pixman's, beside the goal (at most 1.0).
void BM_Bg_BltVnFrame(benchmark::State& state) {
    const bool figure = state.range(0) != 0;
    const int32_t opacity = static_cast<int32_t>(state.range(1));
    VnFrame& vn = Vn(figure);
    const Turns turns = TimedInTurns(state, [&] { vn.Engine(opacity); }, [&] { vn.Pixman(opacity); });
    state.counters["time_vs_pixman"] = turns.Ratio();
    state.counters["goal_at_most"] = 1.0;
    state.SetLabel(std::string(figure ? "figure-shaped alpha; " : "every pixel translucent; ") +
                   bench::AtMost("time_vs_pixman", turns.Ratio(), 1.0));
}

// Copy rows over the same bytes as memcpy, beside the goal (at least 0.8).
void BM_Bg_BltCopyRows(benchmark::State& state) {
    VnFrame& vn = Vn(true);
    static std::vector<uint32_t> to(kW * kH);
    const Turns turns =
        TimedInTurns(state, [&] { vn.frame->Blt(vn.background.get(), 0, 0, 255, nullptr, nullptr, nullptr, 0); },
                     [&] { std::memcpy(to.data(), vn.background->GetBits(), to.size() * 4); });
    state.counters["speed_vs_memcpy"] = 1 / turns.Ratio();
    state.counters["goal_at_least"] = 0.8;
    state.SetLabel(bench::AtLeast("speed_vs_memcpy", 1 / turns.Ratio(), 0.8));
}

// One blending row kind (a stand over the frame), beside pixman's speed on
// the same content (goal: at least 1.0).
void BM_Bg_BltBlendRows(benchmark::State& state) {
    const bool figure = state.range(0) != 0;
    const int32_t opacity = static_cast<int32_t>(state.range(1));
    VnFrame& vn = Vn(figure);
    static pixman_image_t* half = [] {
        const pixman_color_t m{0, 0, 0, 0x8080};
        return pixman_image_create_solid_fill(&m);
    }();
    const Turns turns = TimedInTurns(
        state, [&] { vn.frame->Blt(vn.stand.get(), 200, 0, opacity, nullptr, nullptr, nullptr, 0); },
        [&] {
            pixman_image_composite32(PIXMAN_OP_OVER, vn.px_stand, opacity == 255 ? nullptr : half, vn.px_frame, 0, 0,
                                     0, 0, 200, 0, kSpriteW, kSpriteH);
        });
    state.counters["speed_vs_pixman"] = 1 / turns.Ratio();
    state.counters["goal_at_least"] = 1.0;
    state.SetLabel(std::string(figure ? "figure-shaped alpha; " : "every pixel translucent; ") +
                   bench::AtLeast("speed_vs_pixman", 1 / turns.Ratio(), 1.0));
}

// The smoothed blit as the zoom fade draws it: an 800x600 picture scaled
// to 1200x900 about the frame's centre, against pixman's bilinear transform
// of the same picture. Our time over pixman's, beside the goal (at most 1.5).
void BM_Bg_BltSmoothed(benchmark::State& state) {
    const bool alpha = state.range(0) != 0;
    const int32_t opacity = static_cast<int32_t>(state.range(1));
    VnFrame& vn = Vn(false);
    static ref_ptr<IGBg> pictures[2];
    static std::vector<uint32_t> px_bits[2];
    ref_ptr<IGBg>& picture = pictures[alpha];
    if (!picture) {
        picture = Scene::New(kW, kH, alpha);
        if (alpha) {
            PaintStand(picture.get(), 91);
        } else {
            std::mt19937 rng(90);
            for (int i = 0; i < kW * kH; ++i) picture->GetBits()[i] = 0xFF000000u | (rng() & 0x00FFFFFF);
        }
        px_bits[alpha] = alpha ? Premultiplied(picture.get())
                               : std::vector<uint32_t>(picture->GetBits(), picture->GetBits() + kW * kH);
    }
    pixman_image_t* px_picture = pixman_image_create_bits(alpha ? PIXMAN_a8r8g8b8 : PIXMAN_x8r8g8b8, kW, kH,
                                                          px_bits[alpha].data(), kW * 4);
    pixman_transform_t t;
    pixman_transform_init_scale(&t, pixman_double_to_fixed(2.0 / 3.0), pixman_double_to_fixed(2.0 / 3.0));
    pixman_image_set_transform(px_picture, &t);
    pixman_image_set_filter(px_picture, PIXMAN_FILTER_BILINEAR, nullptr, 0);
    pixman_image_set_repeat(px_picture, PIXMAN_REPEAT_PAD);
    const pixman_color_t share{0, 0, 0, uint16_t(opacity * 257)};
    pixman_image_t* mask = opacity == 255 ? nullptr : pixman_image_create_solid_fill(&share);
    const pixman_op_t op = !alpha && opacity == 255 ? PIXMAN_OP_SRC : PIXMAN_OP_OVER;
    const SIZE zoomed{kW * 3 / 2, kH * 3 / 2};
    const Turns turns = TimedInTurns(
        state, [&] { vn.frame->Blt(picture.get(), -200, -150, opacity, nullptr, &zoomed, nullptr, 2); },
        [&] { pixman_image_composite32(op, px_picture, mask, vn.px_frame, 200, 150, 0, 0, 0, 0, kW, kH); });
    state.counters["time_vs_pixman"] = turns.Ratio();
    state.counters["goal_at_most"] = 1.5;
    state.SetLabel(std::string(alpha ? "source with alpha; " : "alpha-less source; ") +
                   bench::AtMost("time_vs_pixman", turns.Ratio(), 1.5));
    if (mask) pixman_image_unref(mask);
    pixman_image_unref(px_picture);
}

// --- Quadrilaterals ---------------------------------------------------------
// A picture through BltQuad, upright or turned 30 degrees about the frame's
// centre as the rotate and panel fades and turned sprites draw it: the
// whole alpha-less frame picture (copy) or a stand (alpha), at full opacity
// or 128. pixman draws the same picture with the same nearest-sample turn
// over the outline's bounding box with OVER, so that what lies outside the
// picture stays, as it does for the quad. Our time over pixman's, beside
// the goal (at most 1.5).

void QuadCorners(int w, int h, double angle, POINT out[4]) {
    const double xs[4] = {-w / 2.0, w / 2.0, -w / 2.0, w / 2.0};
    const double ys[4] = {-h / 2.0, -h / 2.0, h / 2.0, h / 2.0};
    for (int i = 0; i < 4; ++i) {
        out[i].x = static_cast<int32_t>(std::lround(kW / 2.0 + xs[i] * std::cos(angle) - ys[i] * std::sin(angle)));
        out[i].y = static_cast<int32_t>(std::lround(kH / 2.0 + xs[i] * std::sin(angle) + ys[i] * std::cos(angle)));
    }
}

// pixman maps destination to source: the inverse turn about the centre.
// Upright, it is given no transform, which its untransformed paths need.
pixman_image_t* PixmanQuadSource(pixman_format_code_t format, int w, int h, uint32_t* bits, double angle) {
    pixman_image_t* image = pixman_image_create_bits(format, w, h, bits, w * 4);
    if (angle == 0) return image;
    pixman_transform_t t;
    pixman_transform_init_identity(&t);
    pixman_transform_translate(&t, nullptr, pixman_double_to_fixed(-kW / 2.0), pixman_double_to_fixed(-kH / 2.0));
    pixman_transform_rotate(&t, nullptr, pixman_double_to_fixed(std::cos(-angle)),
                            pixman_double_to_fixed(std::sin(-angle)));
    pixman_transform_translate(&t, nullptr, pixman_double_to_fixed(w / 2.0), pixman_double_to_fixed(h / 2.0));
    pixman_image_set_transform(image, &t);
    pixman_image_set_filter(image, PIXMAN_FILTER_NEAREST, nullptr, 0);
    pixman_image_set_repeat(image, PIXMAN_REPEAT_NONE);
    return image;
}

void BM_Bg_BltQuad(benchmark::State& state) {
    const double angle = state.range(0) != 0 ? kAngle : 0.0;
    const bool alpha = state.range(1) != 0;
    const int32_t opacity = static_cast<int32_t>(state.range(2));
    Scene& sc = S();
    static ref_ptr<IGBg> picture = [] {
        ref_ptr<IGBg> bg = Scene::New(kW, kH, false);
        std::mt19937 rng(95);
        for (int i = 0; i < kW * kH; ++i) bg->GetBits()[i] = rng() & 0x00FFFFFF;
        return bg;
    }();
    IGBg* source = alpha ? sc.sprite.get() : picture.get();
    const int w = alpha ? kSpriteW : kW, h = alpha ? kSpriteH : kH;
    const POINT from[4] = {{0, 0}, {w, 0}, {0, h}, {w, h}};
    POINT to[4];
    QuadCorners(w, h, angle, to);
    RECT box{kW, kH, 0, 0};
    for (const POINT& p : to) {
        box.left = std::max(0, std::min<int32_t>(box.left, p.x));
        box.top = std::max(0, std::min<int32_t>(box.top, p.y));
        box.right = std::min(kW, std::max<int32_t>(box.right, p.x));
        box.bottom = std::min(kH, std::max<int32_t>(box.bottom, p.y));
    }
    pixman_image_t* px = alpha ? PixmanQuadSource(PIXMAN_a8r8g8b8, w, h, sc.px_sprite_bits.data(), angle)
                               : PixmanQuadSource(PIXMAN_x8r8g8b8, w, h, picture->GetBits(), angle);
    const pixman_color_t share{0, 0, 0, uint16_t(opacity * 257)};
    pixman_image_t* mask = opacity == 255 ? nullptr : pixman_image_create_solid_fill(&share);
    sc.Reset();
    // Where the box starts in the source: through the transform when turned.
    const int32_t sx = angle == 0 ? box.left - to[0].x : box.left, sy = angle == 0 ? box.top - to[0].y : box.top;
    const Turns turns = TimedInTurns(
        state, [&] { sc.frame->BltQuad(source, from, to, opacity, nullptr, false, 0); },
        [&] {
            pixman_image_composite32(PIXMAN_OP_OVER, px, mask, sc.px_frame, sx, sy, 0, 0, box.left, box.top,
                                     box.right - box.left, box.bottom - box.top);
        });
    state.counters["time_vs_pixman"] = turns.Ratio();
    state.counters["goal_at_most"] = 1.5;
    state.SetLabel(std::string(angle != 0 ? "turned " : "upright ") + (alpha ? "stand; " : "alpha-less frame (copy); ") +
                   bench::AtMost("time_vs_pixman", turns.Ratio(), 1.5));
    if (mask) pixman_image_unref(mask);
    pixman_image_unref(px);
}

}  // namespace

// The rows timed in turns with their yardstick report our time alone.
BENCHMARK(BM_Bg_BltVnFrame)->ArgsProduct({{1, 0}, {255, 128}})->UseManualTime();
BENCHMARK(BM_Bg_BltSmoothed)->ArgsProduct({{0, 1}, {255, 128}})->UseManualTime();
BENCHMARK(BM_Bg_BltCopyRows)->UseManualTime();
BENCHMARK(BM_Bg_BltBlendRows)->ArgsProduct({{1, 0}, {255, 128}})->UseManualTime();
BENCHMARK(BM_Memcpy_Frame);
BENCHMARK(BM_Pixman_FillOpaque);
BENCHMARK(BM_Bg_FillRectOpaque)->UseManualTime();
BENCHMARK(BM_Pixman_FillOpacity);
BENCHMARK(BM_Bg_FillRectOpacity)->UseManualTime();
BENCHMARK(BM_Bg_BltQuad)->ArgsProduct({{0, 1}, {0, 1}, {255, 128}})->UseManualTime();
