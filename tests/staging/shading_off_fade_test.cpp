// The shading-off transition: the blur pass against a brute-force blur, the
// margins, the three buffers of each mode, the stages and fades of Update,
// what each stage draws, short durations, and the building stopwatch.
#include <gtest/gtest.h>
#include <time.h>

#include <random>
#include <string>
#include <vector>

#include "core/curve.h"
#include "core/diag_hooks.h"
#include "core/interface_mng.h"
#include "core/sjis.h"
#include "display/bg_store.h"
#include "platform/clock.h"
#include "staging/perf_count.h"
#include "staging/shade_blur.h"
#include "staging/shading_off_fade.h"
#include "support/fade_pictures.h"

namespace {

using fades::At;
using fades::Picture;
using fades::RandomPicture;

// The margin by definition: the nearest image pixel.
uint32_t Nearest(IGBg* bg, int w, int h, int x, int y) {
    const int ix = std::clamp(x, 5, 5 + w - 1), iy = std::clamp(y, 5, 5 + h - 1);
    return bg->GetRows()[iy][ix];
}

// One pass the slow way, straight from the sums.
void BruteBlur(IGBg* dst, IGBg* src, int w, int h) {
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            uint32_t out = 0;
            for (int shift = 0; shift < 24; shift += 8) {
                uint32_t sum = 0;
                for (int j = 0; j < 11; ++j)
                    for (int i = 0; i < 11; ++i) sum += (src->GetRows()[y + j][x + i] >> shift) & 0xFF;
                out |= ((sum * 541) >> 16) << shift;
            }
            dst->GetRows()[y + 5][x + 5] = out;
        }
}

void BrutePad(IGBg* bg, int w, int h) {
    for (int y = 0; y < h + 11; ++y)
        for (int x = 0; x < w + 11; ++x) bg->GetRows()[y][x] = Nearest(bg, w, h, x, y);
}

class ShadingOff : public ::testing::Test {
protected:
    // The building time goes to the debugger channel: kept out of the log.
    void SetUp() override {
        saved_ = GetDiagHooks().debug_output;
        GetDiagHooks().debug_output = [](const char*) {};
    }
    void TearDown() override { GetDiagHooks().debug_output = saved_; }
    KestInterfaceMng registry_;
    void (*saved_)(const char*) = nullptr;
};

TEST_F(ShadingOff, BlurPassEqualsTheBruteForceSums) {
    std::mt19937 rng(11);
    const std::pair<int, int> sizes[] = {{1, 1}, {2, 7}, {13, 1}, {17, 12}, {40, 23}};
    for (const auto& [w, h] : sizes) {
        ref_ptr<IGBg> src = RandomPicture(w + 11, h + 11, rng);
        PadShadeMargin(src->GetRows(), w, h);
        for (int y = 0; y < h + 11; ++y)
            for (int x = 0; x < w + 11; ++x)
                ASSERT_EQ(src->GetRows()[y][x], Nearest(src.get(), w, h, x, y)) << w << "x" << h;
        ref_ptr<IGBg> fast = Picture(w + 11, h + 11, 0xFF123456);
        ref_ptr<IGBg> slow = Picture(w + 11, h + 11, 0xFF123456);
        ShadeBlurPass(fast->GetRows(), src->GetRows(), w, h);
        BruteBlur(slow.get(), src.get(), w, h);
        for (int y = 0; y < h + 11; ++y)
            for (int x = 0; x < w + 11; ++x)
                ASSERT_EQ(fast->GetRows()[y][x], slow->GetRows()[y][x]) << w << "x" << h << " at " << x << "," << y;
        // The margin is not written; the image's alpha is 0.
        EXPECT_EQ(fast->GetRows()[0][0], 0xFF123456u);
        EXPECT_EQ(fast->GetRows()[h + 10][w + 10], 0xFF123456u);
        EXPECT_EQ(fast->GetRows()[5][5] >> 24, 0u);
    }
}

TEST_F(ShadingOff, UniformAreasAndWidePictures) {
    for (uint32_t v : {0xFFFFFFFFu, 0x00000000u}) {
        ref_ptr<IGBg> src = Picture(30, 20, v), dst = Picture(30, 20);
        ShadeBlurPass(dst->GetRows(), src->GetRows(), 19, 9);
        EXPECT_EQ(dst->GetRows()[10][10], v ? 0x00FEFEFEu : 0u);
    }
    // Column sums are sized from the picture: no fixed width limit.
    ref_ptr<IGBg> wide = Picture(16384, 12, 0xFF808080), out = Picture(16384, 12);
    ShadeBlurPass(out->GetRows(), wide->GetRows(), 16384 - 11, 1);
    EXPECT_EQ(out->GetRows()[5][16384 - 7], ((128u * 121 * 541) >> 16) * 0x010101u);
}

TEST_F(ShadingOff, ModesZeroAndOneBuildThreeTwentyNineteenPasses) {
    std::mt19937 rng(5);
    const int w = 21, h = 14;
    ref_ptr<IGBg> scene = RandomPicture(w, h, rng);
    // The reference: padded passes one after another.
    ref_ptr<IGBg> a = Picture(w + 11, h + 11), b = Picture(w + 11, h + 11);
    a->Blt(scene.get(), 5, 5, 255, nullptr, nullptr, nullptr, 0);
    std::vector<std::vector<uint32_t>> after;
    for (int pass = 1; pass <= 19; ++pass) {
        BrutePad(a.get(), w, h);
        BruteBlur(b.get(), a.get(), w, h);
        std::swap(a, b);
        if (pass == 3 || pass == 11 || pass == 19) {
            std::vector<uint32_t> image;
            for (int y = 0; y < h; ++y)
                for (int x = 0; x < w; ++x) image.push_back(a->GetRows()[y + 5][x + 5]);
            after.push_back(image);
        }
    }
    for (int mode : {0, 1}) {
        ref_ptr<SfShadingOffFade> fade(new SfShadingOffFade(mode));
        ref_ptr<IGBg> other = Picture(w, h, 0xFF0000FF);
        fade->SetNewFrame(100, mode == 0 ? scene.get() : other.get(), mode == 0 ? other.get() : scene.get());
        const auto& buffers = fade->GetBuffers();
        ASSERT_EQ(buffers.size(), 3u);
        for (size_t i = 0; i < 3; ++i) {
            EXPECT_EQ(buffers[i]->GetExtent()->cx, w + 11);
            EXPECT_EQ(buffers[i]->GetExtent()->cy, h + 11);
            EXPECT_FALSE(buffers[i]->HasAlpha());
            for (int y = 0; y < h; ++y)
                for (int x = 0; x < w; ++x)
                    ASSERT_EQ(buffers[i]->GetRows()[y + 5][x + 5], after[i][size_t(y * w + x)])
                        << "mode " << mode << " buffer " << i;
        }
        fade->End();
        EXPECT_TRUE(fade->GetBuffers().empty());
    }
}

// Where an old frame smaller than the new one does not reach, the old
// scene is black, even when the memory its buffer takes last held a bright
// picture that went back to the kept stores.
TEST_F(ShadingOff, ModeTwoOldSceneIsBlackBeyondASmallerOldFrame) {
    // Large enough for the buffers' memory to be kept and taken again.
    const int w = 600, h = 440;
    ASSERT_GE(size_t(w + 11) * size_t(h + 11) * 4u, bg_store_pool::kMinBytes);
    std::mt19937 rng(11);
    ref_ptr<IGBg> old_frame = RandomPicture(w / 2, h / 2, rng), new_frame = RandomPicture(w, h, rng);
    auto build = [&] {
        ref_ptr<SfShadingOffFade> fade(new SfShadingOffFade(2));
        fade->Build2(new_frame.get(), old_frame.get());
        std::vector<std::vector<uint32_t>> images;
        for (const auto& b : fade->GetBuffers()) {
            std::vector<uint32_t> image;
            for (int y = 0; y < h; ++y)
                for (int x = 0; x < w; ++x) image.push_back(b->GetRows()[y + 5][x + 5]);
            images.push_back(std::move(image));
        }
        return images;
    };
    bg_store_pool::Clear();
    const auto fresh = build();
    ASSERT_EQ(fresh.size(), 3u);
    bg_store_pool::Clear();
    {
        // More than the building takes: every store it takes held white.
        std::vector<ref_ptr<IGBg>> bright;
        for (int i = 0; i < 16; ++i) bright.push_back(Picture(w + 11, h + 11, 0xFFFFFFFF));
    }
    EXPECT_EQ(build(), fresh);
    bg_store_pool::Clear();
}

TEST_F(ShadingOff, ModeTwoMixesTheBlurredOldWithMoreAndMoreOfTheNew) {
    ref_ptr<SfShadingOffFade> fade(new SfShadingOffFade(2));
    ref_ptr<IGBg> old_frame = Picture(16, 12, 0), new_frame = Picture(16, 12, 0xFFFFFFFF);
    fade->SetNewFrame(800, old_frame.get(), new_frame.get());
    const auto& buffers = fade->GetBuffers();
    ASSERT_EQ(buffers.size(), 3u);
    // Uniform pictures stay uniform: follow one value through the passes
    // and the mixes (each mix is over what the previous buffer holds).
    auto passes = [](int v, int n) {
        for (int i = 0; i < n; ++i) v = (121 * v * 541) >> 16;
        return v;
    };
    auto mix = [](int under, int over, int o) { return under + (over - under) * o / 255; };
    const int soft[3] = {passes(255, 3), passes(255, 11), passes(255, 19)};
    int v = mix(passes(0, 1), soft[2], 63);
    EXPECT_NEAR(int(At(buffers[0].get(), 8, 8) & 0xFF), v, 2);
    v = mix(passes(v, 2), soft[1], 127);
    EXPECT_NEAR(int(At(buffers[1].get(), 8, 8) & 0xFF), v, 3);
    v = mix(passes(v, 6), soft[0], 191);
    EXPECT_NEAR(int(At(buffers[2].get(), 8, 8) & 0xFF), v, 4);
}

// Stage and blend as the Update of each mode computes them.
TEST_F(ShadingOff, StagesFollowTheBentTime) {
    struct Case {
        int mode, curve, parts;
    };
    for (const Case c : {Case{0, kCurveSineIn, 3}, Case{1, kCurveQuadOut, 3}, Case{2, kCurveSineInOut, 4}}) {
        ref_ptr<SfShadingOffFade> fade(new SfShadingOffFade(c.mode));
        const uint32_t step = 800u / c.parts;
        std::vector<uint32_t> switches;
        uint32_t last = 0;
        for (int t = 0; t <= 800; ++t) {
            fade->Update(800, t, nullptr);
            const uint32_t v = InterpolateByCurveU(c.curve, 800, t, 0, 800);
            EXPECT_EQ(fade->GetStage(), std::min(v / step, c.mode == 0 ? 3u : 99u));
            EXPECT_EQ(fade->GetBlend(), int(v % step * 255 / step));
            if (fade->GetStage() != last) switches.push_back(v);
            last = fade->GetStage();
        }
        ASSERT_EQ(switches.size(), size_t(c.parts)) << "mode " << c.mode;
        for (int i = 0; i < c.parts; ++i) EXPECT_GE(switches[i], step * (i + 1));
        EXPECT_EQ(fade->GetFade(), 255);
    }
    // Mode 0 over 800 ms: stage boundaries at 266, 532 and 798.
    EXPECT_EQ(InterpolateByCurveU(kCurveLinear, 800, 400, 0, 800), 400u);
    ref_ptr<SfShadingOffFade> zero(new SfShadingOffFade(0));
    zero->Update(800, 800, nullptr);
    EXPECT_EQ(zero->GetStage(), 3u);
    EXPECT_EQ(zero->GetBlend(), 2 * 255 / 266);
    // The fades: mode 0 eases in and out, mode 1 eases out.
    zero->Update(800, 400, nullptr);
    EXPECT_EQ(zero->GetFade(), 127);
    ref_ptr<SfShadingOffFade> one(new SfShadingOffFade(1));
    one->Update(800, 400, nullptr);
    EXPECT_EQ(one->GetFade(), 191);
}

// Draws a stage of a built fade over a target and returns it.
class ShadingOffDraw : public ShadingOff {
protected:
    static constexpr int kW = 24, kH = 18;
    void Make(int mode, int duration) {
        std::mt19937 rng(3);
        old_frame = RandomPicture(kW, kH, rng);
        new_frame = RandomPicture(kW, kH, rng);
        fade = ref_ptr<SfShadingOffFade>(new SfShadingOffFade(mode));
        fade->Begin(duration, old_frame.get());
        fade->Update(duration, 0, old_frame.get());
        fade->SetNewFrame(duration, old_frame.get(), new_frame.get());
    }
    IGBg* DrawAt(int duration, int t) {
        fade->Update(duration, t, new_frame.get());
        target = Picture(kW, kH, 0xFF00FF);
        const RECT clip{3, 3, 5, 5};  // not used: the whole target is drawn
        fade->Draw(target.get(), &clip, new_frame.get());
        return target.get();
    }
    ref_ptr<IGBg> old_frame, new_frame, target;
    ref_ptr<SfShadingOffFade> fade;
};

TEST_F(ShadingOffDraw, EveryModeEndsWithTheNewFrameAlone) {
    for (int mode : {0, 1, 2}) {
        Make(mode, 800);
        EXPECT_TRUE(fades::SameColours(DrawAt(800, 800), new_frame.get())) << "mode " << mode;
    }
    Make(2, 800);
    DrawAt(800, 799);
    EXPECT_EQ(fade->GetStage(), 3u);
    EXPECT_FALSE(fades::SameColours(target.get(), new_frame.get()));
    // Mode 0 at its start: the old frame with nothing over it.
    Make(0, 800);
    EXPECT_TRUE(fades::SameColours(DrawAt(800, 0), old_frame.get()));
    // Mode 1 at its start: the old frame opaque over the blurred new scene.
    Make(1, 800);
    EXPECT_TRUE(fades::SameColours(DrawAt(800, 0), old_frame.get()));
}

// The building goes on beside the frames, yet every frame looks as it does
// when everything was built at once.
TEST_F(ShadingOffDraw, BuildingBesideTheFramesShowsWhatBuildingAtOnceShows) {
    for (int mode : {0, 1, 2}) {
        Make(mode, 1000);
        ref_ptr<SfShadingOffFade> spread = fade;
        Make(mode, 1000);
        fade->GetBuffers();
        ref_ptr<SfShadingOffFade> at_once = fade;
        EXPECT_FALSE(at_once->IsBuilding()) << "mode " << mode;
        // The fader's frames: two at 0 ms, then one every 20 ms.
        std::vector<int> times = {0, 0};
        for (int t = 20; t <= 1000; t += 20) times.push_back(t);
        for (int t : times) {
            fade = spread;
            ref_ptr<IGBg> a(DrawAt(1000, t));
            fade = at_once;
            ref_ptr<IGBg> b(DrawAt(1000, t));
            ASSERT_TRUE(fades::SameColours(a.get(), b.get())) << "mode " << mode << " t " << t;
        }
        EXPECT_FALSE(spread->IsBuilding()) << "mode " << mode;
    }
}

double ShadeThreadCpuMs() {
    timespec t{};
    ::clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
    return double(t.tv_sec) * 1e3 + double(t.tv_nsec) / 1e6;
}

double ShadeProcessCpuMs() {
    timespec t{};
    ::clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
    return double(t.tv_sec) * 1e3 + double(t.tv_nsec) / 1e6;
}

// The frame that hands the new scene over copies it and goes on; the blur
// passes, nearly all of the building, run on another thread. (Measured at
// the second transition: the first takes the pictures' memory new.)
TEST_F(ShadingOffDraw, TheBlurPassesRunOffTheFramesThread) {
    std::mt19937 rng(9);
    const int w = 640, h = 480;
    for (int mode : {0, 1, 2}) {
        ref_ptr<IGBg> old_scene = RandomPicture(w, h, rng), new_scene = RandomPicture(w, h, rng);
        for (int pass = 0; pass < 2; ++pass) {
            ref_ptr<SfShadingOffFade> f(new SfShadingOffFade(mode));
            f->Begin(800, old_scene.get());
            const double thread = ShadeThreadCpuMs(), process = ShadeProcessCpuMs();
            f->SetNewFrame(800, old_scene.get(), new_scene.get());
            f->Update(800, 0, new_scene.get());
            f->GetBuffers();
            const double on_thread = ShadeThreadCpuMs() - thread, in_all = ShadeProcessCpuMs() - process;
            if (pass == 1) {
                EXPECT_LT(on_thread, in_all / 4) << "mode " << mode << ": " << on_thread << " of " << in_all << " ms";
            }
        }
    }
}

TEST_F(ShadingOffDraw, MarginsNeverReachTheScreen) {
    for (int mode : {0, 1, 2}) {
        Make(mode, 900);
        // Paint every buffer's margin a colour found nowhere else.
        for (const auto& b : fade->GetBuffers())
            for (int y = 0; y < kH + 11; ++y)
                for (int x = 0; x < kW + 11; ++x)
                    if (x < 5 || y < 5 || x >= kW + 5 || y >= kH + 5) b->GetRows()[y][x] = 0x00FF00;
        for (int t = 0; t <= 900; t += 50) {
            IGBg* out = DrawAt(900, t);
            for (int y = 0; y < kH; ++y)
                for (int x = 0; x < kW; ++x) {
                    ASSERT_NE(At(out, x, y), 0x00FF00u) << "mode " << mode << " t " << t;
                    ASSERT_NE(At(out, x, y), 0xFF00FFu) << "mode " << mode << " t " << t << ": not drawn";
                }
        }
    }
}

TEST_F(ShadingOffDraw, DurationsTooShortToSplitDrawTheNewFrame) {
    struct Case {
        int mode, duration;
    };
    for (const Case c : {Case{0, 0}, Case{0, 1}, Case{0, 2}, Case{1, 0}, Case{1, 2}, Case{2, 0}, Case{2, 3}}) {
        Make(c.mode, c.duration);
        for (int t = 0; t <= c.duration; ++t)
            EXPECT_TRUE(fades::SameColours(DrawAt(c.duration, t), new_frame.get()))
                << "mode " << c.mode << " d " << c.duration << " t " << t;
    }
    // Mode 0 below 9 ms: the stage stops at 3, the last of its buffers.
    Make(0, 8);
    for (int t = 0; t <= 8; ++t) {
        DrawAt(8, t);
        EXPECT_LE(fade->GetStage(), 3u);
    }
}

TEST_F(ShadingOffDraw, AnUnknownModeBuildsAndDrawsNothing) {
    Make(5, 800);
    EXPECT_TRUE(fade->GetBuffers().empty());
    IGBg* out = DrawAt(800, 400);
    EXPECT_EQ(At(out, 0, 0), 0xFF00FFu);
}

// The debugger lines of the stopwatch, caught.
class Stopwatch : public ::testing::Test {
protected:
    void SetUp() override {
        Lines().clear();
        saved_ = GetDiagHooks().debug_output;
        GetDiagHooks().debug_output = [](const char* text) { Lines().push_back(text); };
    }
    void TearDown() override { GetDiagHooks().debug_output = saved_; }
    static std::vector<std::string>& Lines() {
        static std::vector<std::string> lines;
        return lines;
    }
    void (*saved_)(const char*) = nullptr;
};

TEST_F(Stopwatch, OneLineWhenItGoesInnerFirst) {
    platform::ManualClock clock(1000);
    {
        KestPCount outer("outer");
        clock.Advance(7);
        {
            KestPCount inner("inner");
            clock.Advance(250);
        }
        EXPECT_EQ(Lines(), (std::vector<std::string>{"inner 250000\n"}));
    }
    EXPECT_EQ(Lines(), (std::vector<std::string>{"inner 250000\n", "outer 257000\n"}));
}

TEST_F(Stopwatch, TheRealCounterMovesForward) {
    ASSERT_FALSE(platform::HasClockOverride());
    const int64_t a = platform::QueryPerformanceCounter();
    const int64_t b = platform::QueryPerformanceCounter();
    EXPECT_LE(a, b);
    EXPECT_EQ(platform::QueryPerformanceFrequency(), 1000000000);
}

TEST_F(Stopwatch, BuildingReportsOnceModeTwoTwice) {
    KestInterfaceMng registry;
    platform::ManualClock clock;
    ref_ptr<IGBg> a = Picture(8, 6, 0), b = Picture(8, 6, 0xFFFFFF);
    const std::string line = std::string(SJIS("バッファ作成")) + " 0\n";
    // Once the building is over, however many frames it took.
    ref_ptr<SfShadingOffFade> zero(new SfShadingOffFade(0));
    zero->SetNewFrame(800, a.get(), b.get());
    zero->GetBuffers();
    EXPECT_EQ(Lines(), (std::vector<std::string>{line}));
    Lines().clear();
    ref_ptr<SfShadingOffFade> two(new SfShadingOffFade(2));
    two->SetNewFrame(800, a.get(), b.get());
    two->GetBuffers();
    EXPECT_EQ(Lines(), (std::vector<std::string>{line, line}));
}

}  // namespace
