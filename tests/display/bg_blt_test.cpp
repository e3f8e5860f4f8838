/*
 * Draws small pictures with Blt and FillAlpha and compares them pixel by pixel with literal
 * values, with per-pixel functions or with a second blit. The later tests go below the blit and
 * call the row bodies directly: the Scalar form is checked against the per-pixel rules first, then
 * each SIMD level the processor supports must equal the Scalar form, so a mismatch tells which
 * layer is wrong. Random input comes from fixed seeds and repeats from run to run. The kernel
 * slots are global state, so the test that swaps them puts them back.
 */
#include <algorithm>
#include <random>

#include "display/blt_rows.h"
#include "display/pixel_ops.h"
#include "display/smooth_rows.h"
#include "display/support/bg_helpers.h"
#include "pixel/blend_modes_alpha.h"
#include "pixel/kernel_slots.h"
#include "pixel/simd_level.h"

namespace {

using display_test::Px;
using display_test::kUntouched;

class BltTest : public BgTestBase {};

// Copies n pixels from the start of the bits, so n must not exceed the width if row 0 alone is
// meant. The callers pass one-row pictures and their full width.
std::vector<uint32_t> Row0(IGBg* bg, int n) { return std::vector<uint32_t>(bg->GetBits(), bg->GetBits() + n); }

TEST_F(BltTest, OpacityZeroAndNullSourceDrawNothing) {
    ref_ptr<IGBg> dst = NewBg(6, 4, false), src = NewBg(6, 4, true);
    dst->Fill(kUntouched, nullptr);
    src->Fill(0xFF102030, nullptr);
    for (int mode : {0, 1, 2, 14}) {
        EXPECT_EQ(dst->Blt(src.get(), 0, 0, 0x100, nullptr, nullptr, nullptr, mode), S_OK);  // low byte 0
        // A blit with nothing to draw still reports S_OK, so a caller can't tell from the result
        // whether pixels changed; the loop below has to look at the picture itself.
        EXPECT_EQ(dst->Blt(nullptr, 0, 0, 255, nullptr, nullptr, nullptr, mode), S_OK);
    }
    for (uint32_t p : Pixels(dst.get())) EXPECT_EQ(p, kUntouched);
    // Modes other than 0, 1, 2 and 14 draw nothing onto an alpha-less picture.
    EXPECT_EQ(dst->Blt(src.get(), 0, 0, 255, nullptr, nullptr, nullptr, 3), S_OK);
    for (uint32_t p : Pixels(dst.get())) EXPECT_EQ(p, kUntouched);
}

// 2 source pixels to 4: carry first on pictures with alpha, sample first on the others.
TEST_F(BltTest, NearestWalkOrders) {
    ref_ptr<IGBg> src_a = NewBg(2, 1, true), src_x = NewBg(2, 1, false);
    // Each source pixel holds its column number in the low byte, so the output reads as the list
    // of columns sampled. Carry first has moved on to column 1 by the third output pixel, while
    // sample first takes its sample before the step and gets there one pixel later. The two orders
    // must stay apart: merging them would shift scaled pictures on one kind of destination.
    src_a->GetBits()[0] = 0xFF000000;
    src_a->GetBits()[1] = 0xFF000001;
    src_x->GetBits()[0] = 0x00000000;
    src_x->GetBits()[1] = 0x00000001;
    const SIZE four{4, 1};
    ref_ptr<IGBg> on_alpha = NewBg(4, 1, true), on_plain = NewBg(4, 1, false);
    on_alpha->Blt(src_a.get(), 0, 0, 255, nullptr, &four, nullptr, 0);
    on_plain->Blt(src_x.get(), 0, 0, 255, nullptr, &four, nullptr, 0);
    EXPECT_EQ(Row0(on_alpha.get(), 4), (std::vector<uint32_t>{0xFF000000, 0xFF000000, 0xFF000001, 0xFF000001}));
    EXPECT_EQ(Row0(on_plain.get(), 4), (std::vector<uint32_t>{0, 0, 0, 1}));
}

// The top byte of a plain picture is data too, and the rules treat it differently. Source alpha 0
// leaves the whole destination value, top byte 0x11 included; alpha 128 and 255 clear that byte; a
// plain source at opacity 255 in mode 0 copies all four bytes, 0x12 at the top included.
TEST_F(BltTest, PixelRulesOntoPlainPictures) {
    struct Case {
        const char* name;
        bool src_alpha;
        int mode, opacity;
        uint32_t d, s, want;
    };
    // Mixing by source alpha fits d + ((s - d) * a >> 8) with a shift that rounds down: at a =
    // 128, 0 towards 255 gives 127, and 255 towards 0 gives 255 - 128 = 127. Adding in mode 1 also
    // scales the destination by 255 / 256, so black added to 1, 100 and 255 leaves 0, 99 and 254.
    // With source alpha 128, 100 becomes 99 and white adds 255 * 127 >> 8 = 126, which makes 225.
    const Case cases[] = {
        {"alpha 0 leaves d", true, 0, 255, 0x11223344, Px(0, 255, 255, 255), 0x11223344},
        {"alpha 255 copies colour", true, 0, 255, 0x11223344, Px(255, 1, 2, 3), Px(0, 1, 2, 3)},
        {"alpha 128", true, 0, 255, Px(7, 0, 100, 255), Px(128, 255, 100, 0), Px(0, 127, 100, 127)},
        {"mix at 128", false, 0, 128, Px(0, 0, 0, 0), Px(0, 255, 255, 255), Px(0, 126, 126, 126)},
        {"copy all bytes", false, 0, 255, 0, 0x12345678, 0x12345678},
        {"add black", false, 1, 255, Px(9, 1, 100, 255), Px(0, 0, 0, 0), Px(0, 0, 99, 254)},
        {"add white on black", false, 1, 255, 0, Px(0, 255, 255, 255), Px(0, 254, 254, 254)},
        {"add with alpha 0", true, 1, 255, 0x11223344, Px(0, 255, 255, 255), 0x11223344},
        {"add with alpha", true, 1, 255, Px(0, 100, 0, 0), Px(128, 255, 255, 255), Px(0, 225, 126, 126)},
    };
    for (const Case& c : cases) {
        ref_ptr<IGBg> dst = NewBg(1, 1, false), src = NewBg(1, 1, c.src_alpha);
        dst->GetBits()[0] = c.d;
        src->GetBits()[0] = c.s;
        dst->Blt(src.get(), 0, 0, c.opacity, nullptr, nullptr, nullptr, c.mode);
        EXPECT_EQ(dst->GetBits()[0], c.want) << c.name;
    }
}

TEST_F(BltTest, AlphaDestinationIgnoresModesOneAndTwo) {
    ref_ptr<IGBg> src = NewBg(3, 2, true);
    std::mt19937 rng(5);
    for (int i = 0; i < 6; ++i) src->GetBits()[i] = rng();
    // Filled in the mode 0 pass and compared in all three, so 0 must stay first in the list. The
    // start values differ from pixel to pixel, which makes a shifted read or write show.
    std::vector<uint32_t> want;
    for (int mode : {0, 1, 2}) {
        ref_ptr<IGBg> dst = NewBg(3, 2, true);
        for (int i = 0; i < 6; ++i) dst->GetBits()[i] = 0x80406080u + i;
        dst->Blt(src.get(), 0, 0, 255, nullptr, nullptr, nullptr, mode);
        if (mode == 0) {
            for (int i = 0; i < 6; ++i) {
                uint32_t d = 0x80406080u + i;
                OverPixel(&d, &src->GetBits()[i]);
                want.push_back(d);
            }
        }
        EXPECT_EQ(Pixels(dst.get()), want) << mode;
    }
}

TEST_F(BltTest, ClippingSkipsSourceAndStaysInside) {
    ref_ptr<IGBg> src = NewBg(8, 4, false);
    Number(src.get(), 0);
    ref_ptr<IGBg> dst = NewBg(10, 6, false);
    dst->Fill(kUntouched, nullptr);
    const RECT clip{5, 0, 100, 100};  // reaches past the picture: cut to it
    dst->Blt(src.get(), 2, 1, 255, nullptr, nullptr, &clip, 0);
    for (int y = 0; y < 6; ++y)
        for (int x = 0; x < 10; ++x) {
            const bool in = x >= 5 && y >= 1 && y < 5;
            // The source lands on x 2 to 9 and y 1 to 4, and the clip leaves x from 5 on. Cutting
            // the left side must move the source start by as much: the pixel at (5, 1) holds
            // source column 3 of row 0, not column 0.
            const uint32_t want = in ? (uint32_t(y - 1) << 8) | uint32_t(x - 2) : kUntouched;
            EXPECT_EQ(At(dst.get(), x, y), want) << x << "," << y;
        }
    // A source rect outside the source (a damaged file's) draws nothing.
    ref_ptr<IGBg> again = NewBg(10, 6, false);
    again->Fill(kUntouched, nullptr);
    // One rect passes the right edge (12 > 8), one starts at -1 and one passes the bottom (5 > 4).
    // Such a rect is refused whole, not cut to the part that exists. The 20 x 12 size sends the
    // same rects down the scaled paths as well.
    const RECT outside[] = {{4, 0, 12, 4}, {-1, 0, 3, 3}, {0, 0, 3, 5}};
    for (const RECT& r : outside)
        for (int mode : {0, 1, 2}) {
            const SIZE big{20, 12};
            again->Blt(src.get(), 0, 0, 255, &r, nullptr, nullptr, mode);
            again->Blt(src.get(), 0, 0, 255, &r, &big, nullptr, mode);
        }
    for (uint32_t p : Pixels(again.get())) EXPECT_EQ(p, kUntouched);
    // Far-off placements and huge sizes wrap nothing.
    const SIZE huge{INT32_MAX, INT32_MAX};
    // Position plus size needs more than 32 bits here: INT32_MAX - 2 + INT32_MAX would wrap to -4.
    // In the second call INT32_MIN + INT32_MAX is -1, so the picture ends left of column 0 and
    // nothing shows.
    again->Blt(src.get(), INT32_MAX - 2, INT32_MIN + 1, 255, nullptr, &huge, nullptr, 0);
    again->Blt(src.get(), INT32_MIN, 0, 255, nullptr, &huge, nullptr, 2);
    for (uint32_t p : Pixels(again.get())) EXPECT_EQ(p, kUntouched);
}
// A picture scaled into itself reads each sample as the walk reaches it,
// after the pixels written before it: 2 pixels to 4 samples 0, 0, 0, 1, and
// pixel 1 already holds pixel 0's colour.
TEST_F(BltTest, ScaledBlitIntoItselfReadsAsItWrites) {
    ref_ptr<IGBg> self = NewBg(4, 1, false);
    const uint32_t start[4] = {0x00000010, 0x00000020, 0x00000030, 0x00000040};
    std::copy(start, start + 4, self->GetBits());
    const RECT two{0, 0, 2, 1};
    const SIZE four{4, 1};
    self->Blt(self.get(), 0, 0, 255, &two, &four, nullptr, 0);
    // Copying the source row aside first, or walking from the right, would leave 0x00000020 in the
    // last pixel, so either change to the blit fails here.
    EXPECT_EQ(Row0(self.get(), 4), (std::vector<uint32_t>(4, 0x00000010)));
}

// A clipped scaled blit continues the unclipped walk exactly on the
// carry-first and smoothed paths (the sample-first start differs by design).
TEST_F(BltTest, ClippedScaledBlitsMatchTheUnclippedOne) {
    std::mt19937 rng(11);
    for (int trial = 0; trial < 60; ++trial) {
        // The low two bits of trial pick the alpha pairing, and opacity 128 falls on each fifth
        // trial. As 4 and 5 share no factor, all four pairings meet both opacities: trials 0, 5,
        // 10 and 15 have a different pairing each.
        const bool dst_alpha = trial % 2, src_alpha = (trial / 2) % 2;
        const int mode = dst_alpha ? 0 : 2;
        const int sw = 1 + rng() % 9, sh = 1 + rng() % 9;
        const SIZE size{1 + int(rng() % 23), 1 + int(rng() % 23)};
        ref_ptr<IGBg> src = NewBg(sw + 2, sh + 2, src_alpha);
        for (uint32_t i = 0; i < uint32_t((sw + 2) * (sh + 2)); ++i) src->GetBits()[i] = rng();
        // The source rect starts at (1, 1) inside a border of random pixels, so a clipped walk
        // that loses the rect's offset reads other colours.
        const RECT part{1, 1, 1 + sw, 1 + sh};
        const int o = trial % 5 == 0 ? 128 : 255;
        ref_ptr<IGBg> whole = NewBg(30, 30, dst_alpha), clipped = NewBg(30, 30, dst_alpha);
        // Both pictures get the same background, varied from pixel to pixel: the product wraps in
        // 32 bits, the shift keeps 24 colour bits and the top byte is 0x80. The check below works
        // the value out again from i = y * 30 + x, so the two formulas must change together.
        for (int i = 0; i < 900; ++i) whole->GetBits()[i] = clipped->GetBits()[i] = 0x80000000u | (i * 2654435761u >> 8);
        whole->Blt(src.get(), 2, 3, o, &part, &size, nullptr, mode);
        // Left and top lie in 0 to 9, right and bottom in 12 to 29, so the clip is never empty and
        // stays inside the picture. The drawn area starts at (2, 3) and is at most 23 x 23, so the
        // unclipped blit loses nothing at the picture's edge.
        const RECT clip{int(rng() % 10), int(rng() % 10), 12 + int(rng() % 18), 12 + int(rng() % 18)};
        clipped->Blt(src.get(), 2, 3, o, &part, &size, &clip, mode);
        for (int y = 0; y < 30; ++y)
            for (int x = 0; x < 30; ++x) {
                const bool in = x >= clip.left && x < clip.right && y >= clip.top && y < clip.bottom;
                const uint32_t base = 0x80000000u | ((y * 30 + x) * 2654435761u >> 8);
                ASSERT_EQ(At(clipped.get(), x, y), in ? At(whole.get(), x, y) : base)
                    << "trial " << trial << " mode " << mode << " at " << x << "," << y;
            }
    }
}

TEST_F(BltTest, SmoothedScalingStaysInsideAndHandsOverEqualSizes) {
    // 10 x 10 into 20 x 20: the right and bottom edges read no further
    // than the source (ASan sees any stray read).
    ref_ptr<IGBg> src = NewBg(10, 10, false), src_a = NewBg(10, 10, true);
    std::mt19937 rng(3);
    for (int i = 0; i < 100; ++i) src->GetBits()[i] = src_a->GetBits()[i] = rng();
    ref_ptr<IGBg> dst = NewBg(20, 20, false);
    const SIZE twice{20, 20};
    for (int o : {255, 100}) {
        dst->Blt(src.get(), 0, 0, o, nullptr, &twice, nullptr, 2);
        dst->Blt(src_a.get(), 0, 0, o, nullptr, &twice, nullptr, 2);
        // Mirrored both ways.
        const SIZE flipped{-20, -20};
        // A negative size draws leftwards and upwards from the given point, so the mirror is
        // placed at (20, 20) to cover columns and rows 0 to 19.
        dst->Blt(src.get(), 20, 20, o, nullptr, &flipped, nullptr, 2);
    }
    // Equal sizes are the plain blit, with or without the size argument.
    ref_ptr<IGBg> a = NewBg(10, 10, false), b = NewBg(10, 10, false);
    const SIZE same{10, 10};
    // Source alpha and opacity 200 are both at work, so handing over to the plain blit must pass
    // both on, not just the pixels.
    a->Blt(src_a.get(), 0, 0, 200, nullptr, &same, nullptr, 2);
    b->Blt(src_a.get(), 0, 0, 200, nullptr, nullptr, nullptr, 0);
    EXPECT_EQ(Pixels(a.get()), Pixels(b.get()));
    // Without a size, mode 2 stretches over the whole destination.
    ref_ptr<IGBg> one = NewBg(1, 1, false);
    one->GetBits()[0] = 0x00102030;
    dst->Fill(0, nullptr);
    // dst is 20 x 20 and the source a single pixel, so the neighbours of each sample are that same
    // pixel. A colour mixed with itself stays exact at whatever weight, which is why equality can
    // be asked for.
    dst->Blt(one.get(), 0, 0, 255, nullptr, nullptr, nullptr, 2);
    for (uint32_t p : Pixels(dst.get())) EXPECT_EQ(p, 0x00102030u);
    // The same-size mirror samples exactly the mirrored pixels.
    ref_ptr<IGBg> m = NewBg(10, 10, false);
    const SIZE mirror{-10, 10};
    m->Blt(src.get(), 10, 0, 255, nullptr, &mirror, nullptr, 2);
    for (int y = 0; y < 10; ++y)
        for (int x = 0; x < 10; ++x) EXPECT_EQ(At(m.get(), x, y), At(src.get(), 9 - x, y)) << x << "," << y;
}

TEST_F(BltTest, FillAlpha) {
    ref_ptr<IGBg> dst = NewBg(4, 1, false), cover = NewBg(4, 1, true);
    const uint32_t cov[4] = {0x00000000, 0xFF000000, 0x80000000, 0x01000000};
    for (int i = 0; i < 4; ++i) {
        cover->GetBits()[i] = cov[i];
        dst->GetBits()[i] = Px(0x55, 100, 100, 100);
    }
    // The colour moves by (255 - d) * w >> 8: from 100, w = 254 adds 155 * 254 >> 8 = 153 and w =
    // 127 adds 76. The top byte 0x55 is cleared in all four pixels, also where the weight is 0, so
    // an uncovered pixel keeps its colour but not its whole value.
    EXPECT_EQ(dst->FillAlpha(cover.get(), 0, 0, 0xFFFFFF, 255, nullptr, nullptr, nullptr), S_OK);
    // w = floor(a * 255 / 256): 254 at a = 255, 127 at 128, 0 at 1.
    EXPECT_EQ(Row0(dst.get(), 4), (std::vector<uint32_t>{Px(0, 100, 100, 100), Px(0, 253, 253, 253),
                                                           Px(0, 176, 176, 176), Px(0, 100, 100, 100)}));
    // An alpha-less source of tag -1 fills its own size at (x, y).
    ref_ptr<IGBg> plain = NewBg(2, 1, false), big = NewBg(4, 2, false);
    big->Fill(kUntouched, nullptr);
    EXPECT_EQ(big->FillAlpha(plain.get(), 1, 1, 0x123456, 255, nullptr, nullptr, nullptr), S_OK);
    EXPECT_EQ(Pixels(big.get()), (std::vector<uint32_t>{kUntouched, kUntouched, kUntouched, kUntouched, kUntouched,
                                                         0x00123456, 0x00123456, kUntouched}));
    // For an alpha-less source the tag decides: -1 gave the solid block above, and 3 makes the
    // call fail.
    plain->SetTag(3);
    EXPECT_EQ(big->FillAlpha(plain.get(), 0, 0, 0x123456, 255, nullptr, nullptr, nullptr), E_FAIL);
}

// Mode 14 composites blend mode 21 through the kernels at equal sizes only,
// under the plain and the MMX forms whatever the processor.
TEST_F(BltTest, ModeFourteenOverlays) {
    NewBg(1, 1, false);  // start-up installs the slots first
    // The slots are one global table that other tests draw through, so they are saved here and put
    // back after the loop. The loop uses EXPECT, not ASSERT: a failed ASSERT returns from the test
    // at once and would leave the forced forms in place.
    const KernelSlotSet saved = PixelKernelSlots;
    for (uint32_t word : {0u, kCpuMmx})
        for (bool dst_alpha : {false, true}) {
            // The plain forms go in first so that each pass starts from the same table; a slot set
            // by an earlier pass would otherwise stay. Word 0 announces no processor feature,
            // which leaves the plain forms to draw.
            InstallPlainForms(PixelKernelSlots);
            InstallSimdForms(PixelKernelSlots, word);
            ref_ptr<IGBg> dst = NewBg(2, 2, dst_alpha), tint = NewBg(2, 2, true);
            dst->Fill(Px(128, 255, 100, 100), nullptr);
            tint->Fill(Px(255, 0, 200, 200), nullptr);
            const SIZE other{1, 1};
            // A 1 x 1 target for a 2 x 2 source is a scaled blit, which mode 14 does not draw, so
            // the fill must still stand before the equal-size call.
            dst->Blt(tint.get(), 0, 0, 255, nullptr, &other, nullptr, 14);
            EXPECT_EQ(At(dst.get(), 0, 0), Px(128, 255, 100, 100));
            dst->Blt(tint.get(), 0, 0, 255, nullptr, nullptr, nullptr, 14);
            // The MMX form (what x86 shows) overlays the alpha lane too, the
            // plain one clears it, unless the destination keeps its alpha.
            const uint32_t alpha = dst_alpha ? 128 : word ? 255 : 0;
            for (uint32_t p : Pixels(dst.get())) EXPECT_EQ(p, Px(alpha, 255, 155, 155)) << word << " " << dst_alpha;
        }
    PixelKernelSlots = saved;
}

// Source rows whose alpha comes in runs of 0, of 255, of translucent values
// and of all three mixed, as stands and windows have, so that the vector
// bodies meet whole groups they skip, groups they copy and groups they weigh.
std::vector<uint32_t> AlphaRuns(std::mt19937& rng, int n) {
    std::vector<uint32_t> s;
    while (int(s.size()) < n) {
        // Kinds 0, 1 and 2 give the whole run one sort of alpha; kind 3 picks the sort anew for
        // each pixel. Runs reach 24 pixels, and a run of 15 or more holds a whole aligned group of
        // 8 wherever it starts.
        const uint32_t kind = rng() % 4, run = 1 + rng() % 24;
        for (uint32_t i = 0; i < run; ++i) {
            const uint32_t r = rng(), k = kind == 3 ? r % 3 : kind;
            // Clear pixels keep random colour bits, so a body that lets the colour of a clear
            // pixel through is caught. Translucent alpha is 1 + r % 254, from 1 to 254, and so
            // stays off the two ends that have rules of their own.
            s.push_back(k == 0 ? r & 0x00FFFFFF : k == 1 ? r | 0xFF000000 : (r & 0x00FFFFFF) | (1 + r % 254) << 24);
        }
    }
    s.resize(n);
    return s;
}

TEST_F(BltTest, RowBodiesMatchThePlainOnes) {
    std::mt19937 rng(7);
    const SimdLevel top = SupportedSimdLevel();
    // Whole groups of each vector width (4 and 8 pixels) met in the data.
    int clear_groups[2] = {0, 0}, opaque_groups[2] = {0, 0}, mixed_groups[2] = {0, 0};
    for (int n = 0; n < 68; ++n)
        for (int off = 0; off < 4; ++off)
            for (int o : {1, 127, 128, 254, 255}) {
                // n passes through each remainder of 4 and 8, and off moves the start by 0 to 12
                // bytes to vary the alignment. The buffers are four pixels longer than n, so off
                // pixels before the row and 4 - off after it hold random values, and comparing
                // whole vectors catches a write outside the row.
                std::vector<uint32_t> s = AlphaRuns(rng, n + 4), d(n + 4);
                for (auto& v : d) v = rng();
                for (int g = 0; g < 2; ++g) {
                    const int width = 4 << g;
                    for (int i = 0; i + width <= n; i += width) {
                        int clear = 0, opaque = 0;
                        for (int j = 0; j < width; ++j) {
                            clear += s[off + i + j] >> 24 == 0;
                            opaque += s[off + i + j] >> 24 == 255;
                        }
                        clear_groups[g] += clear == width;
                        opaque_groups[g] += opaque == width;
                        // A group counts as mixed when it is neither all clear nor all opaque, so
                        // eight translucent pixels land here too.
                        mixed_groups[g] += clear < width && opaque < width;
                    }
                }
                // The row bodies change the destination in place, so each gets its own copy of d;
                // d itself stays as the input for the per-pixel checks and for the other levels.
                std::vector<uint32_t> mix_ref = d, over_ref = d, faded_ref = d, table_ref = d, by_alpha_ref = d,
                                      blend_ref = d;
                MixOpacityRowAt(SimdLevel::Scalar, mix_ref.data() + off, s.data() + off, n, o);
                MixByAlphaRowAt(SimdLevel::Scalar, by_alpha_ref.data() + off, s.data() + off, n);
                BlendByAlphaXrgbRowAt(SimdLevel::Scalar, blend_ref.data() + off, s.data() + off, n, o);
                AlphaOverXrgbRowAt(SimdLevel::Scalar, over_ref.data() + off, s.data() + off, n);
                AlphaOpacityXrgbRowAt(SimdLevel::Scalar, faded_ref.data() + off, s.data() + off, n, o);
                TableOpacityXrgbRowAt(SimdLevel::Scalar, table_ref.data() + off, s.data() + off, n, o);
                for (int i = 0; i < n; ++i) {
                    const uint32_t dv = d[off + i], sv = s[off + i];
                    ASSERT_EQ(mix_ref[off + i], pixel::MixPixel(dv, sv, o));
                    ASSERT_EQ(over_ref[off + i], AlphaOverXrgbPixel(dv, sv));
                    ASSERT_EQ(faded_ref[off + i], AlphaOpacityXrgbPixel(dv, sv, o));
                    // The multiply tables' rule, the alpha byte kept.
                    uint32_t by_tables = dv & 0xFF000000u;
                    for (int k = 0; k < 24; k += 8)
                        by_tables |= uint32_t(MulTable[o][(sv >> k) & 0xFF] + InvMulTable[o][(dv >> k) & 0xFF]) << k;
                    ASSERT_EQ(table_ref[off + i], by_tables);
                    ASSERT_EQ(by_alpha_ref[off + i], pixel::MixPixel(dv, sv, int32_t(sv >> 24)));
                    uint32_t blended = dv;
                    BlendPixel(&blended, &sv, o);
                    ASSERT_EQ(blend_ref[off + i], blended);
                }
                // Levels stop at what the processor supports, as a higher one could run
                // instructions it lacks. Where the top level's number is 0 the loop does nothing
                // and the Scalar checks above stand alone.
                for (int l = 1; l <= static_cast<int>(top); ++l) {
                    std::vector<uint32_t> mix = d, over = d, faded = d, table = d, by_alpha = d, blend = d;
                    MixOpacityRowAt(SimdLevel(l), mix.data() + off, s.data() + off, n, o);
                    MixByAlphaRowAt(SimdLevel(l), by_alpha.data() + off, s.data() + off, n);
                    BlendByAlphaXrgbRowAt(SimdLevel(l), blend.data() + off, s.data() + off, n, o);
                    AlphaOverXrgbRowAt(SimdLevel(l), over.data() + off, s.data() + off, n);
                    AlphaOpacityXrgbRowAt(SimdLevel(l), faded.data() + off, s.data() + off, n, o);
                    TableOpacityXrgbRowAt(SimdLevel(l), table.data() + off, s.data() + off, n, o);
                    ASSERT_EQ(mix, mix_ref) << "level " << l << " n " << n;
                    ASSERT_EQ(over, over_ref) << "level " << l << " n " << n;
                    ASSERT_EQ(faded, faded_ref) << "level " << l << " n " << n << " o " << o;
                    ASSERT_EQ(table, table_ref) << "level " << l << " n " << n << " o " << o;
                    ASSERT_EQ(by_alpha, by_alpha_ref) << "level " << l << " n " << n;
                    ASSERT_EQ(blend, blend_ref) << "level " << l << " n " << n << " o " << o;
                }
            }
    for (int g = 0; g < 2; ++g) {
        // Guards the test data, not the row bodies: without enough whole groups of each kind, the
        // comparisons could pass without having met the cases to skip, copy or weigh. After a
        // change to AlphaRuns, the seed or the loop ranges these counts may fall short.
        EXPECT_GE(clear_groups[g], 50) << (4 << g) << "-pixel groups";
        EXPECT_GE(opaque_groups[g], 50) << (4 << g) << "-pixel groups";
        EXPECT_GE(mixed_groups[g], 50) << (4 << g) << "-pixel groups";
    }
}

// The smoothed rows at every level against the plain ones, and the plain
// ones against the per-pixel rules: columns that repeat, step back and
// stay on the edge, every weight's extremes, sources with alpha runs, and
// groups whose samples are all clear or all opaque.
TEST_F(BltTest, SmoothedRowBodiesMatchThePlainOnes) {
    std::mt19937 rng(12);
    const SimdLevel top = SupportedSimdLevel();
    // The reference calls for Xrgb and Argb take no opacity, yet o still goes into the row, so
    // these two rules have to ignore it.
    const SmoothRule rules[] = {SmoothRule::Xrgb, SmoothRule::XrgbOpacity, SmoothRule::Argb, SmoothRule::ArgbOpacity};
    constexpr int kSource = 23;
    int clear_groups = 0, opaque_groups = 0;  // of eight pixels
    for (int n = 0; n < 41; ++n)
        for (SmoothRule rule : rules)
            for (int o : {1, 128, 254, 255}) {
                const std::vector<uint32_t> upper = AlphaRuns(rng, kSource);
                std::vector<uint32_t> lower = AlphaRuns(rng, kSource);
                // Half the time the lower row has the upper's alpha.
                if (rng() % 2)
                    for (int i = 0; i < kSource; ++i) lower[i] = (upper[i] & 0xFF000000u) | (lower[i] & 0x00FFFFFFu);
                std::vector<int32_t> left(n), right(n), weight(n);
                std::vector<uint64_t> lanes(n);
                int32_t c = int32_t(rng() % kSource);
                for (int i = 0; i < n; ++i) {
                    // Steps are -1, 0, 1 or 2, and the clamp holds the column in 0 to 22. The
                    // right neighbour is the next column, except about one time in five and at the
                    // last column, where both neighbours are the same pixel.
                    c = std::clamp<int32_t>(c + int32_t(rng() % 4) - 1, 0, kSource - 1);
                    left[i] = c;
                    right[i] = rng() % 5 == 0 ? c : std::min(c + 1, kSource - 1);
                    const uint32_t k = rng() % 4;
                    weight[i] = k == 0 ? 0 : k == 1 ? 255 : int32_t(rng() % 256);
                    // Repeats the factor in four 16-bit lanes: 0x0080 becomes 0x0080008000800080.
                    // The cast to uint16_t comes before the multiplication so that higher bits
                    // can't spill into the next lane.
                    lanes[i] = uint16_t(SmoothFactor(rule, weight[i])) * 0x0001000100010001ull;
                }
                // Groups within kSmoothGroup source pixels that end inside
                // the row may be read as one run.
                std::vector<int32_t> near(n / kSmoothGroup + 1, -1);
                for (int g = 0; g < n / kSmoothGroup; ++g) {
                    int32_t lo = kSource, hi = 0;
                    for (int k = g * kSmoothGroup; k < (g + 1) * kSmoothGroup; ++k)
                        lo = std::min({lo, left[k], right[k]}), hi = std::max({hi, left[k], right[k]});
                    // The first test puts all left and right columns of the group inside one load
                    // of kSmoothGroup pixels from lo. The second keeps that load inside the source
                    // row, so the last start allowed is kSource - kSmoothGroup.
                    if (hi - lo < kSmoothGroup && lo + kSmoothGroup <= kSource) near[g] = lo;
                }
                for (int g = 0; g + 8 <= n; g += 8) {
                    // OR and AND over the 32 samples behind eight output pixels: a top byte of 0
                    // in the OR means all are clear, and 255 in the AND means all are opaque.
                    uint32_t any = 0, all = 0xFFFFFFFFu;
                    for (int k = g; k < g + 8; ++k)
                        for (uint32_t p : {upper[left[k]], upper[right[k]], lower[left[k]], lower[right[k]]})
                            any |= p, all &= p;
                    clear_groups += any >> 24 == 0;
                    opaque_groups += all >> 24 == 255;
                }
                std::vector<uint32_t> d(n);
                for (auto& v : d) v = rng();
                SmoothRowArgs row{nullptr, upper.data(), lower.data(), left.data(), right.data(), weight.data(),
                                  lanes.data(), nullptr, n, int32_t(rng() % 256), o};
                std::vector<uint32_t> want = d;
                // Each call needs a fresh copy of d to write into, so dst is set just before it.
                // The list of runs is still null here, which keeps the reference independent of
                // it.
                row.dst = want.data();
                SmoothRowAt(SimdLevel::Scalar, rule, row);
                for (int i = 0; i < n; ++i) {
                    const uint32_t tl = upper[left[i]], tr = upper[right[i]], bl = lower[left[i]], br = lower[right[i]];
                    uint32_t p = d[i];
                    switch (rule) {
                    case SmoothRule::Xrgb: {
                        using namespace pixel;
                        // Mixes across in the upper and in the lower row by the column's weight,
                        // then down by row.fy. The old destination value plays no part in this
                        // rule, unlike in the three below.
                        p = PackClamped(Mix(Mix(Unpack(tl), Unpack(tr), weight[i]),
                                            Mix(Unpack(bl), Unpack(br), weight[i]), row.fy));
                        break;
                    }
                    case SmoothRule::XrgbOpacity: BilinearMixPixel(&p, &tl, &tr, &bl, &br, weight[i], row.fy, o); break;
                    case SmoothRule::Argb: BilinearBlendPixel(&p, &tl, &tr, &bl, &br, weight[i], row.fy); break;
                    case SmoothRule::ArgbOpacity:
                        BilinearBlendPixelOpacity(&p, &tl, &tr, &bl, &br, weight[i], row.fy, o);
                        break;
                    }
                    ASSERT_EQ(want[i], p) << int(rule) << " pixel " << i;
                }
                // The list may change how the samples are read but not the result, so both choices
                // are held to the same reference.
                const int32_t* const group_choices[] = {nullptr, near.data()};
                for (int l = 1; l <= static_cast<int>(top); ++l)
                    for (const int32_t* groups : group_choices) {
                        std::vector<uint32_t> got = d;
                        row.dst = got.data();
                        row.near = groups;
                        SmoothRowAt(SimdLevel(l), rule, row);
                        ASSERT_EQ(got, want) << "level " << l << " rule " << int(rule) << " n " << n << " o " << o
                                             << " fy " << row.fy << (groups ? " near" : "");
                    }
            }
    EXPECT_GE(clear_groups, 20);
    EXPECT_GE(opaque_groups, 20);
}

// The opacity rule of a source with alpha over an alpha-less picture, every
// alpha at the opacities a fade passes: the weights of the per-alpha tables
// it replaced (a * o / 256, o at full alpha; the destination the rest of 255).
TEST_F(BltTest, AlphaAtOpacityWeighsByAlphaTimesOpacity) {
    const uint32_t d = Px(0x5A, 10, 200, 255), colour = 0x00F08001;
    for (int o : {1, 64, 128, 200, 254})
        for (uint32_t a = 0; a < 256; ++a) {
            const uint32_t s = a << 24 | colour;
            uint32_t want = d;
            if (a != 0) {
                // For a = 128 and o = 128, w is 64 and v is 191, so red is (240 * 64 >> 8) + (10 *
                // 191 >> 8) = 60 + 7 = 67. At a = 255 the weight is o itself, 128, where a * o /
                // 256 would give 127. The sum starts from 0, so the top byte 0x5A survives at
                // alpha 0 only.
                const uint32_t w = a < 255 ? a * o / 256 : uint32_t(o), v = a < 255 ? 255 - a * o / 256 : 255 - o;
                want = 0;
                for (int k = 0; k < 24; k += 8)
                    want |= ((((colour >> k) & 0xFF) * w >> 8) + (((d >> k) & 0xFF) * v >> 8)) << k;
            }
            ASSERT_EQ(AlphaOpacityXrgbPixel(d, s, o), want) << "o " << o << " a " << a;
        }
    // Through the blit, on either side of a run the vector bodies take whole.
    ref_ptr<IGBg> dst = NewBg(11, 1, false), src = NewBg(11, 1, true);
    // Alphas climb from 5 to 255 in steps of 25, and pixels 3 and 7 are then overwritten. Eleven
    // pixels make one group of eight or two of four with three left over, so both whole groups and
    // a tail are drawn.
    for (int i = 0; i < 11; ++i) {
        dst->GetBits()[i] = d;
        src->GetBits()[i] = uint32_t(i * 25 + 5) << 24 | colour;
    }
    src->GetBits()[3] = colour;  // alpha 0
    src->GetBits()[7] = 0xFF000000u | colour;
    dst->Blt(src.get(), 0, 0, 128, nullptr, nullptr, nullptr, 0);
    for (int i = 0; i < 11; ++i) EXPECT_EQ(At(dst.get(), i, 0), AlphaOpacityXrgbPixel(d, src->GetBits()[i], 128)) << i;
}

}  // namespace
