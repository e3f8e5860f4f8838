#include "pixel/fade_spans.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <random>
#include <vector>

#include "pixel/kernel_slots.h"
#include "pixel/kernel_tables.h"
#include "pixel/span_kernels.h"
#include "pixel/support/installed_forms.h"
#include "pixel/support/span_rows.h"

namespace {

class FadeSpansTest : public ::testing::Test {
protected:
    void SetUp() override { EnsureKernelsInstalled(); }
};

// Per-pixel references, one channel at a time.
uint32_t RefMix(uint32_t f, uint32_t s, int w, bool four) {
    int c[4];
    for (int i = 0; i < 4; ++i) c[i] = i < 3 || four ? Mix(Chan(f, i), Chan(s, i), w, 256) : 0;
    return FromChans(c);
}
// The second row's weighted alpha over the first's picks the colour weight.
uint32_t RefWeighted(uint32_t f, uint32_t s, int w, bool table_alpha) {
    const int fa = Chan(f, 3), sa = Chan(s, 3);
    const int over = sa * w / 256, under = fa * (256 - w) / 256;
    int c[4];
    for (int i = 0; i < 3; ++i) c[i] = Mix(Chan(f, i), Chan(s, i), SourceWeightTable[over][under], 256);
    c[3] = table_alpha ? OutAlphaTable[over][under] : Mix(fa, sa, w, 256);
    return FromChans(c);
}
uint32_t RefRamp16(uint32_t f, uint32_t s, uint16_t t) {
    int c[4];
    for (int i = 0; i < 4; ++i)
        c[i] = std::clamp(Chan(s, i) + 2 * FloorDiv((Chan(f, i) - Chan(s, i)) * int16_t(t), 65536), 0, 255);
    return FromChans(c);
}

// One call's inputs; the references see the whole rows (the paired form
// looks at a pixel's partner).
struct Rows {
    const uint32_t* f;
    const uint32_t* s;
    const uint8_t* r;
    int n;
};
struct Params {
    int level = 0, high = 0, low = 0;
    int32_t ramp[256] = {};
    uint16_t ramp16[256] = {};
};

TEST_F(FadeSpansTest, TheCases) {
    // Level 0 keeps the first row's colour, 256 takes the second's; alpha 0.
    const uint32_t f[2] = {0x80102030, 0xFFFFFFFF}, s[2] = {0x40A0B0C0, 0x00000000};
    uint32_t out[2];
    CrossFadeSpanColour(out, f, s, 2, 0);
    EXPECT_EQ(out[0], 0x00102030u);
    EXPECT_EQ(out[1], 0x00FFFFFFu);
    CrossFadeSpanColour(out, f, s, 2, 256);
    EXPECT_EQ(out[0], 0x00A0B0C0u);
    EXPECT_EQ(out[1], 0x00000000u);
    CrossFadeSpanFour(out, f, s, 2, 256);
    EXPECT_EQ(out[0], 0x40A0B0C0u);
    // The alpha-weighted member raises 255 to 256: the second row's alpha,
    // its colour at weight SourceWeightTable[sa][0] = 255.
    const uint32_t black = 0xFF000000, white = 0xFFFFFFFF;
    CrossFadeSpanAlpha(out, &black, &white, 1, 255);
    EXPECT_EQ(out[0], 0xFFFEFEFEu);

    // The MMX rule fade at t = 0 (T = 0x7F80): f 2 over s 0 gives 0 where the
    // plain form gives 2; f 0 over s 255 stays at 0 instead of wrapping.
    uint16_t ramp16[256];
    int32_t ramp[256];
    BuildTransitionRamp16(ramp16, 0, 0);
    BuildTransitionRamp(ramp, 0, 0);
    const uint8_t rule[2] = {7, 7};
    const uint32_t f2[2] = {0x02020202, 0x00000000}, s2[2] = {0x00000000, 0xFFFFFFFF};
    RuleFadeSpanColourMmx(out, f2, s2, rule, ramp16, 2);
    EXPECT_EQ(out[0], 0x00000000u);
    EXPECT_EQ(out[1], 0x00000000u);
    RuleFadeSpanColour(out, f2, s2, rule, ramp, 2);
    EXPECT_EQ(out[0], 0x00020202u);
}

TEST_F(FadeSpansTest, ThresholdsCopyWholePixelsOrPairs) {
    const uint32_t fv = 0x11223344, sv = 0x55667788;
    const std::vector<uint32_t> f(6, fv), s(6, sv);
    int32_t ramp[256];
    uint16_t ramp16[256];
    // The plain form judges each pixel: f whole at or above high, s whole
    // below low, else the colour mix (alpha 0).
    BuildTransitionRamp(ramp, 0, 0);  // t = 0: the mix keeps f's colour
    const uint8_t rule[4] = {200, 199, 10, 9};
    uint32_t out[6];
    RuleFadeSpanColourThresholds(out, f.data(), s.data(), rule, ramp, 4, 200, 10);
    EXPECT_EQ(std::vector<uint32_t>(out, out + 4), (std::vector<uint32_t>{fv, fv & 0xFFFFFF, fv & 0xFFFFFF, sv}));

    // The MMX form copies a pair only when both bytes pass one threshold; a
    // zero 16-bit ramp makes every mix give s exactly.
    std::fill(ramp16, ramp16 + 256, 0);
    const uint8_t high_rule[5] = {250, 250, 250, 100, 250};
    RuleFadeSpanColourThresholdsMmx(out, f.data(), s.data(), high_rule, ramp16, 5, 200, 10);
    EXPECT_EQ(std::vector<uint32_t>(out, out + 5), (std::vector<uint32_t>{fv, fv, sv, sv, sv}));
    // A full ramp mixes toward f: pairs below low are copied from s, the
    // mixed pair and the last odd pixel are not.
    std::fill(ramp16, ramp16 + 256, 0x7F80);
    const uint8_t low_rule[5] = {5, 5, 5, 100, 5};
    RuleFadeSpanColourThresholdsMmx(out, f.data(), s.data(), low_rule, ramp16, 5, 200, 10);
    const uint32_t mixed = RefRamp16(fv, sv, 0x7F80);
    ASSERT_NE(mixed, sv);
    EXPECT_EQ(std::vector<uint32_t>(out, out + 5), (std::vector<uint32_t>{sv, sv, mixed, mixed, mixed}));
}

// Every form against its reference: counts -2..67 at output offsets 0-3,
// every source ending where its block ends, the output's other pixels kept.
TEST_F(FadeSpansTest, RowsMatchTheReferences) {
    std::mt19937 rng(5108);
    Params p;
    using Kernel = std::function<void(uint32_t*, const Rows&)>;
    using Ref = std::function<uint32_t(const Rows&, int)>;
    struct Case {
        const char* name;
        Kernel k;
        Ref ref;
    };
    auto t = [&](const Rows& r, int i) { return int(p.ramp[r.r[i]]); };
    auto threshold = [&](const Rows& r, int i, uint32_t mixed) {
        return r.r[i] >= p.high ? r.f[i] : r.r[i] < p.low ? r.s[i] : mixed;
    };
    const Case cases[] = {
        {"CrossFadeColour", [&](uint32_t* o, const Rows& r) { CrossFadeSpanColour(o, r.f, r.s, r.n, p.level); },
         [&](const Rows& r, int i) { return RefMix(r.f[i], r.s[i], p.level, false); }},
        {"CrossFadeFour", [&](uint32_t* o, const Rows& r) { CrossFadeSpanFour(o, r.f, r.s, r.n, p.level); },
         [&](const Rows& r, int i) { return RefMix(r.f[i], r.s[i], p.level, true); }},
        {"CrossFadeAlpha", [&](uint32_t* o, const Rows& r) { CrossFadeSpanAlpha(o, r.f, r.s, r.n, p.level); },
         [&](const Rows& r, int i) { return RefWeighted(r.f[i], r.s[i], std::min(p.level + (p.level > 127), 256), false); }},
        {"RuleFadeColour", [&](uint32_t* o, const Rows& r) { RuleFadeSpanColour(o, r.f, r.s, r.r, p.ramp, r.n); },
         [&](const Rows& r, int i) { return RefMix(r.f[i], r.s[i], t(r, i), false); }},
        {"RuleFadeColourThresholds",
         [&](uint32_t* o, const Rows& r) { RuleFadeSpanColourThresholds(o, r.f, r.s, r.r, p.ramp, r.n, p.high, p.low); },
         [&](const Rows& r, int i) { return threshold(r, i, RefMix(r.f[i], r.s[i], t(r, i), false)); }},
        {"RuleFadeAlpha", [&](uint32_t* o, const Rows& r) { RuleFadeSpanAlpha(o, r.f, r.s, r.r, p.ramp, r.n); },
         [&](const Rows& r, int i) { return RefWeighted(r.f[i], r.s[i], t(r, i), false); }},
        {"RuleFadeAlphaThresholds",
         [&](uint32_t* o, const Rows& r) { RuleFadeSpanAlphaThresholds(o, r.f, r.s, r.r, p.ramp, r.n, p.high, p.low); },
         [&](const Rows& r, int i) { return threshold(r, i, RefWeighted(r.f[i], r.s[i], t(r, i), true)); }},
        {"RuleFadeFour", [&](uint32_t* o, const Rows& r) { RuleFadeSpanFour(o, r.f, r.s, r.r, p.ramp, r.n); },
         [&](const Rows& r, int i) { return RefMix(r.f[i], r.s[i], t(r, i), true); }},
        {"RuleFadeFourThresholds",
         [&](uint32_t* o, const Rows& r) { RuleFadeSpanFourThresholds(o, r.f, r.s, r.r, p.ramp, r.n, p.high, p.low); },
         [&](const Rows& r, int i) { return threshold(r, i, RefMix(r.f[i], r.s[i], t(r, i), true)); }},
        {"RuleFadeColourMmx", [&](uint32_t* o, const Rows& r) { RuleFadeSpanColourMmx(o, r.f, r.s, r.r, p.ramp16, r.n); },
         [&](const Rows& r, int i) { return RefRamp16(r.f[i], r.s[i], p.ramp16[r.r[i]]); }},
        {"RuleFadeColourThresholdsMmx",
         [&](uint32_t* o, const Rows& r) {
             RuleFadeSpanColourThresholdsMmx(o, r.f, r.s, r.r, p.ramp16, r.n, p.high, p.low);
         },
         [&](const Rows& r, int i) {
             const int mate = i % 2 ? i - 1 : i + 1;
             if (mate < r.n) {
                 if (r.r[i] >= p.high && r.r[mate] >= p.high) return r.f[i];
                 if (r.r[i] < p.low && r.r[mate] < p.low) return r.s[i];
             }
             return RefRamp16(r.f[i], r.s[i], p.ramp16[r.r[i]]);
         }},
    };
    for (const Case& c : cases)
        for (int off = 0; off < 4; ++off)
            for (int n = -2; n <= 67; ++n) {
                // Levels and ramps of both shapes: built ones and arbitrary weights.
                const int pick = int(rng() % 4);
                p.level = pick == 0 ? 0 : pick == 1 ? 256 : int(rng() % 257);
                if (rng() % 2) {
                    BuildTransitionRamp(p.ramp, int(rng() % 300), int(rng() % 40));
                    BuildTransitionRamp16(p.ramp16, int(rng() % 300), int(rng() % 40));
                } else {
                    for (auto& v : p.ramp) v = int32_t(rng() % 256);
                    for (auto& v : p.ramp16) v = uint16_t(rng() % 0x7F81);
                }
                p.low = int(rng() % 128);
                p.high = p.low + int(rng() % 160);
                const size_t count = n < 0 ? 0 : size_t(n);
                Tail<uint32_t> f(count, rng), s(count, rng);
                Tail<uint8_t> rule(count, rng);
                for (auto& v : f.block) v = EdgyPixel(rng);
                for (auto& v : s.block) v = EdgyPixel(rng);
                const Rows rows{f.data(), s.data(), rule.data(), n};
                std::vector<uint32_t> got(count + 8);
                for (auto& v : got) v = rng();
                std::vector<uint32_t> want = got;
                c.k(got.data() + off, rows);
                for (int i = 0; i < n; ++i) want[off + size_t(i)] = c.ref(rows, i);
                ASSERT_EQ(got, want) << c.name << " n " << n << " off " << off;
                // In place over either row.
                if (n > 0) {
                    std::vector<uint32_t> in_place(f.block);
                    c.k(in_place.data(), Rows{in_place.data(), s.data(), rule.data(), n});
                    ASSERT_TRUE(std::equal(in_place.begin(), in_place.end(), want.begin() + off)) << c.name;
                    in_place = s.block;
                    c.k(in_place.data(), Rows{f.data(), in_place.data(), rule.data(), n});
                    ASSERT_TRUE(std::equal(in_place.begin(), in_place.end(), want.begin() + off)) << c.name;
                }
            }
}

// Each slot holds its plain form, and under MMX its MMX form; the colour
// cross-fade's MMX form mixes alpha too.
TEST_F(FadeSpansTest, SlotsHoldTheirForms) {
    using F = AnyKernel;
    auto forms = [](KernelSlot slot) { return InstalledForms<F>(slot); };
    EXPECT_EQ(forms(KernelSlot::CrossFadeColour), (std::vector<F>{AsKernel(&CrossFadeSpanColour), AsKernel(&CrossFadeSpanFour)}));
    EXPECT_EQ(forms(KernelSlot::CrossFadeFour), std::vector<F>{AsKernel(&CrossFadeSpanFour)});
    EXPECT_EQ(forms(KernelSlot::CrossFadeAlpha), std::vector<F>{AsKernel(&CrossFadeSpanAlpha)});
    EXPECT_EQ(forms(KernelSlot::RuleFadeColour), (std::vector<F>{AsKernel(&RuleFadeSpanColour), AsKernel(&RuleFadeSpanColourMmx)}));
    EXPECT_EQ(forms(KernelSlot::RuleFadeColourThresholds),
              (std::vector<F>{AsKernel(&RuleFadeSpanColourThresholds), AsKernel(&RuleFadeSpanColourThresholdsMmx)}));
    EXPECT_EQ(forms(KernelSlot::RuleFadeAlpha), std::vector<F>{AsKernel(&RuleFadeSpanAlpha)});
    EXPECT_EQ(forms(KernelSlot::RuleFadeAlphaThresholds), std::vector<F>{AsKernel(&RuleFadeSpanAlphaThresholds)});
    EXPECT_EQ(forms(KernelSlot::RuleFadeFour), std::vector<F>{AsKernel(&RuleFadeSpanFour)});
    EXPECT_EQ(forms(KernelSlot::RuleFadeFourThresholds), std::vector<F>{AsKernel(&RuleFadeSpanFourThresholds)});
    // Under MMX the ramp slot builds the 16-bit ramp that the MMX fades read.
    KernelSlotSet set;
    InstallPlainForms(set);
    InstallSimdForms(set, kCpuMmx | kCpuMmxExt);
    EXPECT_EQ(set.routine[int(KernelSlot::BuildTransitionRamp)], AsKernel(&BuildTransitionRamp16));
    EXPECT_EQ(set.routine[int(KernelSlot::RuleFadeColour)], AsKernel(&RuleFadeSpanColourMmx));
    EXPECT_EQ(set.form[int(KernelSlot::RuleFadeColour)], KernelForm::MmxExt);
}

}  // namespace
