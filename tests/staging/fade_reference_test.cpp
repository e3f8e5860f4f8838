// Each transition partway through, drawn by the real scene fader and root
// job, against a reference computed here pixel by pixel from the two scenes
// and the fade's own parameters: a swapped picture, a wrong stage or a wrong
// pose fails without any golden.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <functional>
#include <optional>
#include <vector>

#include "core/class_ids.h"
#include "core/curve.h"
#include "core/instance_mng.h"
#include "staging/cross_fade.h"
#include "staging/panel_fade.h"
#include "staging/rotate_fade.h"
#include "staging/shading_off_fade.h"
#include "staging/zoom_fade.h"
#include "support/fade_pictures.h"
#include "support/fader_stage.h"

namespace {

using stage::TwoSceneStage;
using stage::Watched;

constexpr int kW = 160, kH = 120;
constexpr float kPi = 3.141592f;

// The two scenes of TwoSceneStage: a background and one box each.
struct Scene {
    uint32_t back;
    RECT box;
    uint32_t fore;
    uint32_t At(int x, int y) const {
        return x >= box.left && x < box.right && y >= box.top && y < box.bottom ? fore : back;
    }
};
const Scene kOld{0x2040A0, {20, 20, 80, 70}, 0xD02020};
const Scene kNew{0xE8E0C8, {70, 40, 140, 100}, 0x208040};

uint32_t Byte(uint32_t c, int shift) { return (c >> shift) & 0xFF; }

// An alpha-less picture drawn over another at an opacity.
uint32_t Over(uint32_t d, uint32_t s, int o) {
    uint32_t out = 0;
    for (int shift = 0; shift < 24; shift += 8)
        out |= (o * Byte(s, shift) / 255 + Byte(d, shift) * (255 - o) / 255) << shift;
    return out;
}

// The cross-fade's blend: the old scene's weight w in 1/32768.
uint32_t CrossMix(uint32_t old_c, uint32_t new_c, int w) {
    uint32_t out = 0;
    for (int shift = 0; shift < 24; shift += 8) {
        const int n = int(Byte(new_c, shift));
        const int d = int(Byte(old_c, shift)) - n;
        const int p = int(std::floor(double(d) * w / 65536.0));
        out |= uint32_t(std::clamp(n + 2 * p, 0, 255)) << shift;
    }
    return out;
}

// The expected frame: a colour per pixel, or none where the reference
// cannot say (an edge the rasteriser may put a pixel either side of, or
// what the fade leaves of earlier frames).
using Expected = std::vector<std::optional<uint32_t>>;

Expected Filled(const std::function<uint32_t(int, int)>& colour) {
    Expected e(size_t(kW * kH));
    for (int y = 0; y < kH; ++y)
        for (int x = 0; x < kW; ++x) e[size_t(y * kW + x)] = colour(x, y);
    return e;
}

// A picture drawn through a mapping: the source colour at a point of the
// screen, or none outside the drawn area.
using Sample = std::function<std::optional<uint32_t>(double x, double y)>;

// Draws a layer over the expected frame. A pixel is known only when every
// point within `margin` pixels of it agrees on inside or outside and on the
// colour; an opaque layer makes it known whatever was under it.
void DrawLayer(Expected& e, const Sample& sample, int opacity, int margin = 2) {
    if (opacity == 0) return;  // draws nothing
    for (int y = 0; y < kH; ++y)
        for (int x = 0; x < kW; ++x) {
            std::optional<uint32_t> first = sample(x + 0.5, y + 0.5);
            bool same = true;
            for (int dy = -margin; dy <= margin && same; ++dy)
                for (int dx = -margin; dx <= margin && same; ++dx)
                    same = sample(x + 0.5 + dx, y + 0.5 + dy) == first;
            auto& px = e[size_t(y * kW + x)];
            if (!same)
                px.reset();
            else if (first && opacity == 255)
                px = *first;
            else if (first && px)
                px = Over(*px, *first, opacity);
        }
}

// A scene stretched to w x h at (left, top).
Sample Stretched(const Scene& scene, double left, double top, double w, double h) {
    return [=](double x, double y) -> std::optional<uint32_t> {
        const double sx = (x - left) * kW / w, sy = (y - top) * kH / h;
        if (sx < 0 || sy < 0 || sx >= kW || sy >= kH) return std::nullopt;
        return scene.At(int(sx), int(sy));
    };
}

// A scene turned by a and scaled by z about the screen's centre.
Sample Turned(const Scene& scene, float a, float z) {
    return [=](double x, double y) -> std::optional<uint32_t> {
        const double u = x - 0.5 - kW / 2, v = y - 0.5 - kH / 2;
        const double sx = (u * std::cos(a) + v * std::sin(a)) / z + kW / 2;
        const double sy = (-u * std::sin(a) + v * std::cos(a)) / z + kH / 2;
        if (sx < 0 || sy < 0 || sx >= kW || sy >= kH) return std::nullopt;
        return scene.At(int(std::floor(sx)), int(std::floor(sy)));
    };
}

// Counts the known pixels and fails on the first that differs.
::testing::AssertionResult SameFrame(golden::RootScene& scene, const Expected& e, int tolerance) {
    int known = 0;
    for (int y = 0; y < kH; ++y)
        for (int x = 0; x < kW; ++x) {
            const auto& want = e[size_t(y * kW + x)];
            if (!want) continue;
            ++known;
            const uint32_t got = scene.At(x, y);
            for (int shift = 0; shift < 24; shift += 8)
                if (std::abs(int(Byte(got, shift)) - int(Byte(*want, shift))) > tolerance)
                    return ::testing::AssertionFailure() << "at " << x << "," << y << std::hex << ": drawn 0x" << got
                                                         << ", expected 0x" << *want;
        }
    // Most of the frame must be known, or the comparison says little.
    if (known < kW * kH / 2) return ::testing::AssertionFailure() << "only " << known << " pixels known";
    return ::testing::AssertionSuccess();
}

// The curve of the fades, as a fraction of the way.
float Eased(int curve, int d, int t) {
    const float f = float(t) / float(d);
    switch (curve) {
    case kCurveLinear: return f;
    case kCurveQuadOut: return 1.0f - (f - 1.0f) * (f - 1.0f);
    case kCurveSineIn: return 1.0f - std::cos(f * kPi / 2);
    case kCurveSineInOut: return (std::cos(kPi - f * kPi) + 1.0f) / 2;
    default: return 0.0f;
    }
}

class FadeReference : public ::testing::Test {
protected:
    stage::QuietDebugOutput quiet_;
};

TEST_F(FadeReference, CrossFadeAtAQuarter) {
    TwoSceneStage t;
    t.TwoScenes();
    auto* fade = new Watched<SfCrossFade>(kCurveLinear);
    t.RunTo(fade, 640, 160);
    const int level = int(255.0f * (1.0f - Eased(kCurveLinear, 640, 160)));
    EXPECT_EQ(fade->GetLevel(), level);
    const Expected e = Filled([&](int x, int y) { return CrossMix(kOld.At(x, y), kNew.At(x, y), level * 128); });
    EXPECT_TRUE(SameFrame(t.s.scene, e, 0));
}

// The old scene's weight for each rule value, straight from the sweep of
// the band of `range` values down the rule as the level falls.
std::vector<int> RuleWeights(int level, int range) {
    std::vector<int> w(256, 0);
    const int hi = ((level + 1) * (range + 255)) >> 8;
    int lo = hi - range;
    const int step = 65280 / range;
    int acc = 65280;
    if (lo < 0) {
        acc = step * lo + 65280;
        lo = 0;
    }
    for (int v = 0; v < lo; ++v) w[size_t(v)] = 32640;
    for (int v = lo; v < std::min(hi, 256); ++v) {
        acc -= step;
        w[size_t(v)] = (acc >> 8) << 7;
    }
    return w;
}

TEST_F(FadeReference, RuleFadeWithATiledInvertedRule) {
    TwoSceneStage t;
    t.TwoScenes();
    // A 40 x 30 rule, tiled over the 160 x 120 scene and used inverted.
    ref_ptr<IGAlphaMap> rule = NewById<IGAlphaMap>(CLSID_KestAlphaMap);
    ASSERT_EQ(rule->Create(40, 30), S_OK);
    auto rule_at = [](int x, int y) { return (x * 5 + y * 3) % 256; };
    for (int y = 0; y < 30; ++y)
        for (int x = 0; x < 40; ++x) rule->GetBits()[y * rule->GetPitch() + x] = uint8_t(rule_at(x, y));
    auto* fade = new Watched<SfCrossFade>(rule.get(), uint8_t(48), true, nullptr, kCurveSineInOut);
    t.RunTo(fade, 640, 256);
    const int level = int(255.0f * (1.0f - Eased(kCurveSineInOut, 640, 256)));
    EXPECT_EQ(fade->GetLevel(), level);
    const std::vector<int> weights = RuleWeights(level, 48);
    const Expected e = Filled([&](int x, int y) {
        return CrossMix(kOld.At(x, y), kNew.At(x, y), weights[size_t(255 - rule_at(x % 40, y % 30))]);
    });
    EXPECT_TRUE(SameFrame(t.s.scene, e, 0));
}

TEST_F(FadeReference, PanelPatternOneHalfWay) {
    TwoSceneStage t;
    t.TwoScenes();
    auto* fade = new Watched<SfPanelFade>(1);
    const int duration = 640, elapsed = 320;
    t.RunTo(fade, duration, elapsed);
    // Cells of 20 pixels, 8 x 6 of them, no border. Half the time moves a
    // panel, the other half spreads the starts by the pattern's entries.
    const int order[48] = {7,  1,  7,  13, 18, 22, 25, 27, 13, 8,  2,  8,  14, 19, 23, 26,
                           18, 14, 9,  3,  9,  15, 20, 24, 22, 19, 15, 10, 4,  10, 16, 21,
                           25, 23, 20, 16, 11, 5,  11, 17, 27, 26, 24, 21, 17, 12, 6,  12};
    const int cell = 20, moving = duration / 2, spread = duration - moving;
    const int most = *std::max_element(order, order + 48);
    std::vector<int> cells(48);
    for (int i = 0; i < 48; ++i) cells[size_t(i)] = i;
    // The panel that starts first lies on top: drawn last.
    std::stable_sort(cells.begin(), cells.end(), [&](int a, int b) { return order[a] > order[b]; });
    Expected e = Filled([](int x, int y) { return kNew.At(x, y); });
    for (int i : cells) {
        const int col = i % 8, row = i / 8;
        const int u = std::clamp(elapsed - order[i] * spread / (most + 1), 0, moving);
        float angle = 0.5235987f, scale = 1.2f;
        int opacity = 0;
        if (u != moving) {
            const float r = float(u - moving) / float(moving), q = 1.0f - r * r;
            angle = q * 0.5235987f;
            scale = 1.0f + 0.2f * std::sin(float(u) / float(moving) * kPi * 0.5f);
            opacity = int((1.0f - q) * 255.0f);
        }
        const double cx = col * cell + cell / 2, cy = row * cell + cell / 2;
        DrawLayer(
            e,
            [&](double x, double y) -> std::optional<uint32_t> {
                const double u = (x - cx) / scale, v = (y - cy) / scale;
                const double px = u * std::cos(angle) + v * std::sin(angle);
                const double py = -u * std::sin(angle) + v * std::cos(angle);
                if (std::abs(px) >= cell / 2 || std::abs(py) >= cell / 2) return std::nullopt;
                return kOld.At(int(std::floor(cx + px)), int(std::floor(cy + py)));
            },
            opacity, 1);
    }
    EXPECT_TRUE(SameFrame(t.s.scene, e, 2));
}

// The rotate fade's poses at progress p (a quadratic ease-out) for angle a.
struct Pose {
    float old_angle, new_angle, old_scale, new_scale;
};
Pose RotatePoseAt(float p, float a) {
    const int l = int(p * 1000.0f);
    const float r = (float(l) - 1000.0f) / 1000.0f;
    return {a * (1.0f - std::cos(float(l) / 1200.0f * kPi * 0.5f)), a * r * r,
            1.0f + (1.0f - std::cos(float(l) / 1000.0f * kPi * 0.5f)), 1.0f + r * r};
}

TEST_F(FadeReference, RotateTheNewSceneTurnsInAtAQuarter) {
    TwoSceneStage t;
    t.TwoScenes();
    auto* fade = new Watched<SfRotateFade>(0x11, 0.5f);
    t.RunTo(fade, 640, 160);
    const float p = Eased(kCurveQuadOut, 640, 160);
    const Pose pose = RotatePoseAt(p, 0.5f * kPi * 2.0f);
    // The old scene still, the new one turned, shrinking and fading in.
    Expected e = Filled([](int x, int y) { return kOld.At(x, y); });
    DrawLayer(e, Turned(kNew, pose.new_angle, pose.new_scale), int(p * 255.0f));
    EXPECT_TRUE(SameFrame(t.s.scene, e, 2));
}

TEST_F(FadeReference, RotateTheOldSceneTurnsBackHalfWay) {
    TwoSceneStage t;
    t.TwoScenes();
    auto* fade = new Watched<SfRotateFade>(0x26, 0.25f);
    t.RunTo(fade, 640, 320);
    const float p = Eased(kCurveQuadOut, 640, 320);
    const Pose pose = RotatePoseAt(p, 0.25f * kPi * 2.0f);
    // What the turned and grown old scene covers; the rest keeps what
    // earlier frames left there. The new scene fades in unturned.
    Expected e(size_t(kW * kH));
    DrawLayer(e, Turned(kOld, -pose.old_angle, pose.old_scale), 255);
    DrawLayer(e, Stretched(kNew, 0, 0, kW, kH), int(p * 255.0f));
    EXPECT_TRUE(SameFrame(t.s.scene, e, 2));
}

TEST_F(FadeReference, ZoomGlidesBetweenTwoFramingsAtAQuarter) {
    TwoSceneStage t;
    t.TwoScenes();
    // The fade centres on an 800 x 600 screen: offsets near (-320, -240)
    // bring that centre to this 160 x 120 stage's.
    auto picture = [](const Scene& scene) {
        ref_ptr<IGBg> bg = fades::Picture(kW, kH, scene.back);
        bg->FillRect(scene.fore, 255, &scene.box, nullptr, 0);
        return bg;
    };
    ZoomRecord from, to;
    from.x = -320;
    from.y = -240;
    from.picture = picture(kOld);
    to.x = -300;
    to.y = -250;
    to.zoomX = 1.5f;
    to.zoomY = 1.25f;
    to.picture = picture(kNew);
    auto* fade = new Watched<SfZoomFade>(&from, &to);
    t.RunTo(fade, 640, 160);
    const float f = float(int(Eased(kCurveSineInOut, 640, 160) * 10000.0f)) / 10000.0f;
    auto between = [f](float a, float b) { return a * (1.0f - f) + b * f; };
    const int w = int(kW * between(1.0f, 1.5f)), h = int(kH * between(1.0f, 1.25f));
    const int left = 400 - w / 2 + int(between(-320, -300)), top = 300 - h / 2 + int(between(-240, -250));
    // Black under both pictures, both stretched to the glide's framing.
    Expected e = Filled([](int, int) { return 0u; });
    DrawLayer(e, Stretched(kOld, left, top, w, h), 255, 3);
    DrawLayer(e, Stretched(kNew, left, top, w, h), int(f * 255.0f), 3);
    EXPECT_TRUE(SameFrame(t.s.scene, e, 2));
}

// A scene in a shading-off buffer: (W + 11) x (H + 11), the image at (5, 5).
struct Padded {
    std::vector<uint32_t> px = std::vector<uint32_t>(size_t((kW + 11) * (kH + 11)));
    uint32_t& at(int x, int y) { return px[size_t(y * (kW + 11) + x)]; }
};

Padded Framed(const Scene& scene) {
    Padded p;
    for (int y = 0; y < kH; ++y)
        for (int x = 0; x < kW; ++x) p.at(x + 5, y + 5) = scene.At(x, y);
    return p;
}

// The margin repeats the nearest image pixel.
void Pad(Padded& p) {
    for (int y = 0; y < kH + 11; ++y)
        for (int x = 0; x < kW + 11; ++x) p.at(x, y) = p.at(std::clamp(x, 5, kW + 4), std::clamp(y, 5, kH + 4));
}

// Pads the source, then one 11 x 11 box blur of each colour byte into the
// image of the result; alpha 0, the margin left as it was.
Padded Blurred(Padded src, const Padded& margin_of) {
    Pad(src);
    Padded out = margin_of;
    for (int y = 0; y < kH; ++y)
        for (int x = 0; x < kW; ++x) {
            uint32_t c = 0;
            for (int shift = 0; shift < 24; shift += 8) {
                uint32_t sum = 0;
                for (int j = 0; j < 11; ++j)
                    for (int i = 0; i < 11; ++i) sum += Byte(src.at(x + i, y + j), shift);
                c |= ((sum * 541) >> 16) << shift;
            }
            out.at(x + 5, y + 5) = c;
        }
    return out;
}

Padded Passes(Padded p, int n) {
    for (int i = 0; i < n; ++i) p = Blurred(p, p);
    return p;
}

// Blurs a scene after 3, 11 and 19 passes.
std::vector<Padded> Softened(const Scene& scene) {
    const Padded three = Passes(Framed(scene), 3), eleven = Passes(three, 8), nineteen = Passes(eleven, 8);
    return {three, eleven, nineteen};
}

// The old scene blurred more and more, each step mixed with more of the
// less and less blurred new scene.
std::vector<Padded> Mixed() {
    const std::vector<Padded> soft = Softened(kNew);
    std::vector<Padded> out;
    Padded a = Framed(kOld);
    const int passes[3] = {1, 2, 6};
    for (int k = 0; k < 3; ++k) {
        a = Passes(a, passes[k]);
        const Padded& over = soft[size_t(2 - k)];
        for (size_t i = 0; i < a.px.size(); ++i) a.px[i] = Over(a.px[i], over.px[i], (k + 1) * 255 / 4);
        out.push_back(a);
    }
    return out;
}

TEST_F(FadeReference, ShadingOffEveryStageOfEveryMode) {
    // The stage each point falls in: mode 0 splits its bent time in 3,
    // mode 1 in 3, mode 2 in 4.
    const int points[] = {64, 160, 256, 320, 480, 576};
    const int curves[3] = {kCurveSineIn, kCurveQuadOut, kCurveSineInOut};
    for (int mode : {0, 1, 2}) {
        SCOPED_TRACE(mode);
        TwoSceneStage t;
        t.TwoScenes();
        std::vector<Padded> buffers = mode == 0 ? Softened(kOld) : mode == 1 ? Softened(kNew) : Mixed();
        auto buffer = [&](uint32_t i) {
            return [&buffers, i](int x, int y) { return buffers[i].at(x + 5, y + 5); };
        };
        auto old_scene = [](int x, int y) { return kOld.At(x, y); };
        auto new_scene = [](int x, int y) { return kNew.At(x, y); };
        auto* fade = new Watched<SfShadingOffFade>(mode);
        const int d = 640;
        t.s.Frame();
        t.s.Fader()->Start(fade, d);
        std::vector<uint32_t> stages;
        for (int elapsed : points) {
            t.RunOnTo(fade, elapsed);
            const uint32_t step = mode == 2 ? 160 : 213;
            const uint32_t v = uint32_t(Eased(curves[mode], d, elapsed) * float(d));
            const uint32_t stage = v / step;
            const int blend = int(v % step * 255 / step);
            stages.push_back(stage);
            std::function<uint32_t(int, int)> under, over;
            if (mode != 1 && stage == 0) {
                under = old_scene;
                over = buffer(0);
            } else if (mode != 1 && stage < 3) {
                under = buffer(stage - 1);
                over = buffer(stage);
            } else if (mode == 1 && stage < 2) {
                under = buffer(2 - stage);
                over = buffer(1 - stage);
            } else if (mode != 0 && stage == uint32_t(mode + 1)) {
                under = buffer(mode == 1 ? 0 : 2);
                over = new_scene;
            } else {
                ASSERT_NE(mode, 0) << "mode 0 draws nothing of the old scene in its last stage";
                under = over = new_scene;
            }
            Expected e = Filled([&](int x, int y) { return Over(under(x, y), over(x, y), blend); });
            // Modes 0 and 1 put a whole scene over it all at their own fade.
            const float r = float(elapsed - d) / float(d);
            if (mode == 0) {
                const int fade_in = int(255.0f * (std::cos(kPi - float(elapsed) / float(d) * kPi) + 1.0f) * 0.5f);
                for (int i = 0; i < kW * kH; ++i) e[size_t(i)] = Over(*e[size_t(i)], new_scene(i % kW, i / kW), fade_in);
            } else if (mode == 1) {
                const int fade_in = int(255.0f * (1.0f - r * r));
                for (int i = 0; i < kW * kH; ++i)
                    e[size_t(i)] = Over(*e[size_t(i)], old_scene(i % kW, i / kW), 255 - fade_in);
            }
            // The blurred pictures pass through more blends: a little more
            // rounding.
            EXPECT_TRUE(SameFrame(t.s.scene, e, 4)) << "at " << elapsed << " ms, stage " << stage;
        }
        // The points reach every stage before the new scene stands alone.
        const std::vector<uint32_t> want[3] = {{0, 0, 0, 0, 1, 2}, {0, 1, 1, 2, 2, 2}, {0, 0, 1, 2, 3, 3}};
        EXPECT_EQ(stages, want[mode]);
    }
}

}  // namespace
