/*
 * Checks routines that work on one row of 32-bit pixels, such as fills, colour keys and alpha
 * masks, and the builders of transition ramps. Ramps are compared with worked values and with each
 * other. In the table test each listed kernel runs beside a per-pixel rule written out next to it,
 * over many counts and offsets. The last test looks only at which routine lands in which slot, and
 * does so on a local slot set.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <functional>
#include <random>
#include <vector>

#include "display/support/bg_helpers.h"
#include "pixel/kernel_slots.h"
#include "pixel/kernel_tables.h"
#include "pixel/span_kernels.h"

namespace {

class SpanKernelsTest : public BgTestBase {
protected:
    void SetUp() override { NewBg(1, 1, false); }
};

uint32_t A(uint32_t p) { return p >> 24; }
// Byte i counts from the low end: 0 is blue, 1 green and 2 red, the order in which Make packs
// them.
uint32_t C(uint32_t p, int i) { return (p >> (8 * i)) & 255; }
uint32_t Make(uint32_t a, uint32_t r, uint32_t g, uint32_t b) { return a << 24 | r << 16 | g << 8 | b; }

TEST_F(SpanKernelsTest, RampsOfBothBuilders) {
    int32_t t[256];
    // A width of 0 makes a hard step: 255 below the position, 0 from it on.
    BuildTransitionRamp(t, 128, 0);
    for (int i = 0; i < 256; ++i) EXPECT_EQ(t[i], i < 128 ? 255 : 0) << i;
    uint16_t t16[256];
    BuildTransitionRamp16(t16, 100, 10);
    // The ramp climbs over the w entries before p. Entry 91 is 25 * 128 = 3200, where 25 is 255 /
    // 10 rounded down, and entry 100 reaches 255 * 128 = 32640.
    const uint16_t want[] = {0, 3200, 6528, 9728, 13056, 16256, 19584, 22784, 26112, 29312, 32640};
    for (int i = 0; i <= 10; ++i) EXPECT_EQ(t16[90 + i], want[i]) << 90 + i;
    // The 16-bit ramp is the plain one inverted and scaled, for any p and w.
    for (auto [p, w] : {std::pair{100, 10}, {0, 0}, {255, 7}, {40, 200}, {300, 20}, {10, 30}}) {
        // Pairs such as {40, 200} and {10, 30} begin the ramp below entry 0, and {300, 20} places
        // it past entry 255, so the builders must cut it to the 256 entries of the table.
        BuildTransitionRamp(t, p, w);
        BuildTransitionRamp16(t16, p, w);
        for (int i = 0; i < 256; ++i) EXPECT_EQ(t16[i], (255 - t[i]) * 128) << p << " " << w << " " << i;
        int32_t f[256];
        ForwardTransitionRamp(f, p, w);
        EXPECT_TRUE(std::equal(f, f + 256, t));
    }
}

TEST_F(SpanKernelsTest, TheCases) {
    // Colour key 0x00FF00FF: magenta turns transparent, the rest opaque.
    uint32_t row[3] = {0x12FF00FF, 0x80FF00FE, 0x00000000};
    // The compare leaves out the pixel's own top byte, so 0x12FF00FF matches; a match loses its
    // alpha and keeps its colour.
    ColourKeySpan(row, 3, 0x00FF00FF);
    EXPECT_EQ(row[0], 0x00FF00FFu);
    EXPECT_EQ(row[1], 0xFFFF00FEu);
    EXPECT_EQ(row[2], 0xFF000000u);
    // A key with a top byte matches nothing; the CMOV form compares 24 bits.
    uint32_t a = 0x00FF00FF, b = 0x00FF00FF;
    ColourKeySpan(&a, 1, 0x01FF00FF);
    ColourKeySpanCmov(&b, 1, 0x01FF00FF);
    EXPECT_EQ(a, 0xFFFF00FFu);
    EXPECT_EQ(b, 0x00FF00FFu);
    // Counts of 0 and below touch nothing.
    uint32_t keep = 0x12345678;
    for (int32_t n : {0, -1, -100}) {
        FillSpan(&keep, n, 0);
        FillSpanStream(&keep, n, 0);
        PremultiplySpan(&keep, n);
        FlattenOnColourSpan(&keep, 0, n);
        SolidAlphaReduceSpan(&keep, n, 200);
    }
    EXPECT_EQ(keep, 0x12345678u);
}

// Every kernel against its per-pixel rule, counts 0-67 at offsets 0-3.
TEST_F(SpanKernelsTest, RowsMatchTheReferences) {
    std::mt19937 rng(5108);
    using Kernel = std::function<void(uint32_t*, int32_t, const uint8_t*)>;
    using Rule = std::function<uint32_t(uint32_t, uint8_t)>;
    const uint32_t v = rng(), bg = rng(), key = rng() & 0xFFFFFF;
    const int op = 1 + int(rng() % 254), level = int(rng() % 256);
    // The kernels are given op, the rules use op2: from 128 up the opacity weighs one more, so 254
    // counts as 255 while 127 stays 127.
    const int op2 = op + (op >= 128 ? 1 : 0);
    struct Case {
        const char* name;
        Kernel k;
        Rule r;
        int mask_top;  // mask bytes 0..mask_top
    };
    // mask_top holds the 65-level masks to 0 through 64, since 64 - m would drop below zero past
    // that. A mask byte of 64 clears the alpha there, whereas in the 8-bit rule even a mask byte
    // of 0 takes alpha 255 down to 255 * 255 / 256 = 254.
    const Case cases[] = {
        {"Fill", [&](uint32_t* d, int32_t n, const uint8_t*) { FillSpan(d, n, v); }, [&](uint32_t, uint8_t) { return v; }, 255},
        {"FillSse", [&](uint32_t* d, int32_t n, const uint8_t*) { FillSpanSse(d, n, v); }, [&](uint32_t, uint8_t) { return v; }, 255},
        {"FillStream", [&](uint32_t* d, int32_t n, const uint8_t*) { FillSpanStream(d, n, v); }, [&](uint32_t, uint8_t) { return v; }, 255},
        {"SetColour", [&](uint32_t* d, int32_t n, const uint8_t*) { SetColourSpan(d, n, v); },
         [&](uint32_t d, uint8_t) { return (d & 0xFF000000) | (v & 0xFFFFFF); }, 255},
        {"SetAlpha", [&](uint32_t* d, int32_t n, const uint8_t*) { SetAlphaSpan(d, n, 0x5A); },
         [&](uint32_t d, uint8_t) { return (d & 0xFFFFFF) | 0x5A000000u; }, 255},
        {"Flatten", [&](uint32_t* d, int32_t n, const uint8_t*) { FlattenOnColourSpan(d, bg, n); },
         [&](uint32_t d, uint8_t) {
             uint32_t out = 0xFF000000;
             for (int i = 0; i < 3; ++i) {
                 const int b = int(C(bg, i)), x = int(C(d, i));
                 // Integer division would round a negative difference toward zero. For x 0, b 1
                 // and alpha 128 the term is -0.5, which floor takes to -1 and the channel to 0;
                 // truncation would leave it at 1.
                 out |= uint32_t(b + int(std::floor((x - b) * int(A(d)) / 256.0))) << (8 * i);
             }
             return out;
         },
         255},
        {"Unpremultiply", [&](uint32_t* d, int32_t n, const uint8_t*) { UnpremultiplySpan(d, n); },
         [&](uint32_t d, uint8_t) {
             return Make(A(d), UnpremultiplyTable[A(d)][C(d, 2)], UnpremultiplyTable[A(d)][C(d, 1)],
                         UnpremultiplyTable[A(d)][C(d, 0)]);
         },
         255},
        {"Premultiply", [&](uint32_t* d, int32_t n, const uint8_t*) { PremultiplySpan(d, n); },
         [&](uint32_t d, uint8_t) { return Make(A(d), C(d, 2) * A(d) / 256, C(d, 1) * A(d) / 256, C(d, 0) * A(d) / 256); }, 255},
        {"ColourKey", [&](uint32_t* d, int32_t n, const uint8_t*) { ColourKeySpan(d, n, key); },
         [&](uint32_t d, uint8_t) { return (d & 0xFFFFFF) | ((d & 0xFFFFFF) == key ? 0u : 0xFF000000u); }, 255},
        {"MaskToAlpha", [&](uint32_t* d, int32_t n, const uint8_t* m) { CopyMaskToAlphaSpan(d, m, n); },
         [&](uint32_t d, uint8_t m) { return (d & 0xFFFFFF) | uint32_t(m) << 24; }, 255},
        {"MaskAlpha8", [&](uint32_t* d, int32_t n, const uint8_t* m) { MaskAlphaSpan8(d, m, n); },
         [&](uint32_t d, uint8_t m) { return (d & 0xFFFFFF) | (A(d) * (255 - m) / 256) << 24; }, 255},
        {"MaskAlpha8Opacity", [&](uint32_t* d, int32_t n, const uint8_t* m) { MaskAlphaSpan8Opacity(d, m, n, op); },
         [&](uint32_t d, uint8_t m) { return (d & 0xFFFFFF) | (A(d) * (65535 - op2 * m) / 65536) << 24; }, 255},
        {"MaskAlpha65", [&](uint32_t* d, int32_t n, const uint8_t* m) { MaskAlphaSpan65(d, m, n); },
         [&](uint32_t d, uint8_t m) { return (d & 0xFFFFFF) | (A(d) * (64 - m) / 64) << 24; }, 64},
        {"MaskAlpha65Opacity", [&](uint32_t* d, int32_t n, const uint8_t* m) { MaskAlphaSpan65Opacity(d, m, n, op); },
         [&](uint32_t d, uint8_t m) { return (d & 0xFFFFFF) | (A(d) * (16384 - op2 * m) / 16384) << 24; }, 64},
        {"AlphaReduce", [&](uint32_t* d, int32_t n, const uint8_t*) { SolidAlphaReduceSpan(d, n, level); },
         [&](uint32_t d, uint8_t) { return (d & 0xFFFFFF) | (A(d) * (255 - level) / 256) << 24; }, 255},
    };
    for (const Case& c : cases)
        for (int off = 0; off < 4; ++off)
            for (int n = 0; n <= 67; ++n) {
                std::vector<uint8_t> mask(n);
                for (auto& m : mask) m = uint8_t(rng() % (c.mask_top + 1));
                // Eight extra words leave room for the offset and at least five words behind the
                // span, so the compare of the whole buffer also catches a write outside the span.
                std::vector<uint32_t> got(n + 8);
                // One pixel in four is forced to alpha 0, which plain random words would give only
                // about once in 256, so that the zero-alpha row of UnpremultiplyTable is used too.
                for (auto& p : got) p = rng() % 4 == 0 ? rng() & 0xFFFFFF : rng();
                if (n > 0) got[off] = (got[off] & 0xFF000000) | key;  // one key pixel
                std::vector<uint32_t> want = got;
                c.k(got.data() + off, n, mask.data());
                for (int i = 0; i < n; ++i) want[off + i] = c.r(want[off + i], mask[i]);
                ASSERT_EQ(got, want) << c.name << " n " << n << " off " << off;
            }
}

TEST_F(SpanKernelsTest, SlotsOfTheFillsAndKey) {
    KernelSlotSet set;
    InstallPlainForms(set);
    EXPECT_EQ(set.routine[int(KernelSlot::FillSpan)], set.routine[int(KernelSlot::FillSpanStream)]);
    EXPECT_EQ(set.routine[int(KernelSlot::ForwardTransitionRampA)], set.routine[int(KernelSlot::ForwardTransitionRampB)]);
    InstallSimdForms(set, kCpuSse | kCpuCmov);
    EXPECT_EQ(set.routine[int(KernelSlot::FillSpan)], AsKernel(&FillSpanSse));
    EXPECT_EQ(set.routine[int(KernelSlot::FillSpanStream)], AsKernel(&FillSpanStream));
    EXPECT_EQ(set.routine[int(KernelSlot::ColourKeySpan)], AsKernel(&ColourKeySpanCmov));
    // Installing the plain forms again clears the SSE and CMOV choices before the MMX word is
    // tried.
    InstallPlainForms(set);
    InstallSimdForms(set, kCpuMmx);
    // Under MMX this slot holds a builder with another table layout: 16-bit entries that rise
    // where the plain ramp falls. A caller through the slot has to provide and read the table that
    // fits the installed form.
    EXPECT_EQ(set.routine[int(KernelSlot::BuildTransitionRamp)], AsKernel(&BuildTransitionRamp16));
}

}  // namespace
