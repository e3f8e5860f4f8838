/*
 * Checks a box blur at three depths: the averaging functions and span routines alone, BoxBlur on
 * plain pixel arrays, and the Blur method of a picture object. Most expected pictures come from
 * Reference, a slow blur that sums every window afresh, while other tests use values worked out by
 * hand or compare two runs. The blur takes its routines from the global PixelKernelSlots, so tests
 * that need particular routines install them through BlurSlotsScope, which puts the old table
 * back. Both fixtures create a 1 x 1 picture first, because that start-up fills the slots and
 * tables the tests then read. Random input comes from fixed seeds, so a failing trial repeats.
 */
#include <gtest/gtest.h>

#include <cstdint>

#include <algorithm>
#include <memory>
#include <new>
#include <random>
#include <vector>

#include "display/support/bg_helpers.h"
#include "pixel/blur_lanes.h"
#include "pixel/blur_spans.h"
#include "pixel/box_blur.h"
#include "pixel/kernel_slots.h"
#include "pixel/kernel_tables.h"
#include "pixel/support/test_picture.h"

namespace {

constexpr uint32_t kMmxExtSse = kCpuMmx | kCpuMmxExt | kCpuSse;

// Installs the live kernel slots for a feature word and a vector level; the
// start-up slots come back at the end of the test.
class BlurSlotsScope {
public:
    // The copy is taken in the initialiser list, before the body overwrites the live table; taken
    // later, it would save the test's own slots.
    BlurSlotsScope(uint32_t flags, SimdLevel level) : saved_(std::make_unique<KernelSlotSet>(PixelKernelSlots)) {
        // Plain forms go in first as the base, and the SIMD forms then replace what the feature
        // word allows. With a feature word of 0 the blur slots stay plain.
        InstallPlainForms(PixelKernelSlots, level);
        InstallSimdForms(PixelKernelSlots, flags, level);
    }
    ~BlurSlotsScope() { PixelKernelSlots = *saved_; }

private:
    std::unique_ptr<KernelSlotSet> saved_;
};

using pixel_test::Picture;

// One draw per pixel, so the seed and the size fix the whole picture. With argb set, bits 8 and 9
// sort the pixels: 0 clears the alpha but keeps the colour, 1 makes the pixel opaque, and 2 and 3
// leave it as drawn. For example 0x12345478 has both bits clear and becomes 0x00345478.
Picture Random(int w, int h, std::mt19937& rng, bool argb) {
    Picture p(w, h);
    for (auto& v : p.px) {
        v = rng();
        // Some transparent and opaque pixels, as glyphs have.
        if (argb && (v & 0x300) == 0) v &= 0x00FFFFFF;
        // The step before touches only the top byte, so bits 8 and 9 still hold their drawn value
        // here and no pixel takes both changes.
        if (argb && (v & 0x300) == 0x100) v |= 0xFF000000;
    }
    return p;
}

// The blur pixel by pixel from the untouched picture: the cut window, its
// own pixel count, the pass's average, and the reciprocal average for the
// middle run when that form is installed.
Picture Reference(const Picture& in, PixelRect r, BlurKernelRange k, bool argb, bool reciprocal_mid,
                  int lane_bits = 0) {
    // Starting from a copy means pixels outside the clipped rect, and whole pictures on the early
    // returns, compare equal to the input.
    Picture out = in;
    r = {std::max(r.left, 0), std::max(r.top, 0), std::min(r.right, in.w), std::min(r.bottom, in.h)};
    if (r.right <= r.left || r.bottom <= r.top) return out;
    // Both ends of the kernel range belong to the window, hence the + 1: -7 to 8 is 16 wide. This
    // is the uncut area; the pass is chosen from it even where the picture's edge leaves fewer
    // pixels to sum.
    const int64_t area = int64_t(k.x1 - k.x0 + 1) * (k.y1 - k.y0 + 1);
    // Windows of 2^24 pixels or more leave the picture as it is.
    if (area >= (1 << 24)) return out;
    // Below 256 pixels a channel sum is at most 255 * 255 = 65025 and fits a 16-bit lane. A
    // nonzero lane_bits overrides the choice, so a test can ask what the other pass would have
    // given.
    const bool wide = lane_bits ? lane_bits == 32 : area >= 256;
    // The number of columns at the left of the rect whose window sticks out past the picture's
    // left edge: left 0 with x0 = -8 gives 8.
    int lc = r.left + k.x0 < 0 ? -(r.left + k.x0) : 0;
    // The right run takes in one column more than the edge cuts. With width 20, right 20 and x1 =
    // 8 it is 9 columns, 11 to 19, although the window of column 11 ends exactly on the last
    // column. Only the plain average is used there, so this count must agree with the pass to the
    // column.
    const int rc = r.right + k.x1 >= in.w ? r.right + k.x1 - in.w + 1 : 0;
    int mid = (r.right - r.left) - lc - rc;
    // When the two edge runs meet or overlap there is no middle run, and every column counts as an
    // edge column with the plain average.
    if (mid < 0) mid = 0, lc = r.right - r.left;
    for (int y = r.top; y < r.bottom; ++y)
        for (int x = r.left; x < r.right; ++x) {
            uint64_t s[4] = {0, 0, 0, 0};
            int n = 0;
            // The limits cut the window to the picture, and n counts just the pixels really read,
            // so edge pixels are averages over fewer pixels and are not darkened. Reads come from
            // the input, never from pixels already blurred.
            for (int yy = std::max(y + k.y0, 0); yy <= std::min(y + k.y1, in.h - 1); ++yy)
                for (int xx = std::max(x + k.x0, 0); xx <= std::min(x + k.x1, in.w - 1); ++xx) {
                    const uint32_t p = in.px[size_t(yy) * in.w + xx];
                    // Stretches alpha so that 255 becomes 256 and the shift by 8 keeps an opaque
                    // colour exact: 200 * 256 >> 8 = 200. Alpha below 128 is unchanged.
                    const uint32_t a = p >> 24, wgt = a + (a >> 7);
                    // Each pixel's weighted colour is truncated before it is added. Summing first
                    // and shifting once would give larger sums and no longer match.
                    for (int c = 0; c < 3; ++c) s[c] += argb ? (((p >> (8 * c)) & 0xFF) * wgt) >> 8 : (p >> (8 * c)) & 0xFF;
                    s[3] += a;
                    ++n;
                }
            // Only this run may use the reciprocal average, and only in the 32-bit pass; the
            // 16-bit pass has one average for all columns.
            const bool in_mid = x >= r.left + lc && x < r.left + lc + mid;
            uint32_t avg[4];
            for (int c = 0; c < 4; ++c) {
                const uint32_t v = uint32_t(s[c]);
                avg[c] = !wide ? BlurAverage16(v, n)
                               : (in_mid && reciprocal_mid ? BlurAverage32Reciprocal(v, n) : BlurAverage32(v, n));
            }
            uint32_t px;
            if (argb) {
                // The colours were summed already weighted by alpha, so the averaged alpha picks
                // the table row that turns each averaged colour back into a plain one.
                const uint8_t* row = UnpremultiplyTable[avg[3]];
                px = avg[3] << 24 | uint32_t(row[avg[2]]) << 16 | uint32_t(row[avg[1]]) << 8 | row[avg[0]];
            } else {
                // Without alpha the top byte is averaged like the three colours, not kept or
                // forced to 255.
                px = avg[0] | avg[1] << 8 | avg[2] << 16 | avg[3] << 24;
            }
            out.px[size_t(y) * in.w + x] = px;
        }
    return out;
}

class BoxBlurTest : public BgTestBase {
protected:
    void SetUp() override { NewBg(1, 1, false); }  // start-up: slots and tables
};

// The passes call what the kernel-slot table holds: a window slot swapped
// for a marking routine, or a column slot for the other pixel kind's span,
// changes the blur.
template <class Lanes>
void MarkWindow(uint32_t* out, Lanes*, const Lanes*, const Lanes*, int32_t, int32_t count) {
    // Writes exactly the pixels of its run and leaves the window sums alone, so the mark shows
    // where the pass called this slot.
    for (int32_t i = 0; i < count; ++i) out[i] = 0x5A5A5A5A;
}

TEST_F(BoxBlurTest, PassesCallTheTableSlots) {
    struct Case {
        KernelSlot slot;
        AnyKernel routine;
        bool argb;
        int extent;  // 2: a 16-bit pass; 9: a 32-bit one
    };
    const Case cases[] = {
        {KernelSlot::BlurWindow16Xrgb, AsKernel(&MarkWindow<BlurLanes16>), false, 2},
        {KernelSlot::BlurWindow16Argb, AsKernel(&MarkWindow<BlurLanes16>), true, 2},
        {KernelSlot::BlurWindow32Xrgb, AsKernel(&MarkWindow<BlurLanes32>), false, 9},
        {KernelSlot::BlurWindow32Argb, AsKernel(&MarkWindow<BlurLanes32>), true, 9},
        {KernelSlot::BlurColumn16Xrgb, AsKernel(BlurColumnSpan16At(SimdLevel::Scalar, true)), false, 2},
        {KernelSlot::BlurColumn16Argb, AsKernel(BlurColumnSpan16At(SimdLevel::Scalar, false)), true, 2},
        {KernelSlot::BlurColumn32Xrgb, AsKernel(BlurColumnSpan32At(SimdLevel::Scalar, true)), false, 9},
        {KernelSlot::BlurColumn32Argb, AsKernel(BlurColumnSpan32At(SimdLevel::Scalar, false)), true, 9},
    };
    std::mt19937 rng(6);
    for (const Case& c : cases) {
        const Picture pic = Random(40, 40, rng, c.argb);
        // Extent 2 gives 5 x 5 = 25 pixels and extent 9 gives 19 x 19 = 361, one on each side of
        // the 256 limit between the passes.
        const BlurKernelRange k{-c.extent, -c.extent, c.extent, c.extent};
        Picture as_built = pic, swapped = pic;
        BoxBlur(as_built.View(), {0, 0, 40, 40}, k, c.argb);
        {
            // Reinstalls the same features and level as at start-up, so the single slot changed on
            // the next line is meant to be the only difference between the two blurs. The inner
            // block ends the scope before the last blur.
            BlurSlotsScope scope(CpuFeatureFlags, ActiveSimdLevel());
            PixelKernelSlots.routine[static_cast<int>(c.slot)] = c.routine;
            BoxBlur(swapped.View(), {0, 0, 40, 40}, k, c.argb);
        }
        EXPECT_NE(swapped.px, as_built.px) << KernelSlotDecls()[static_cast<int>(c.slot)].name;
        // A marked window writes its mark over the middle of every row.
        if (c.slot == KernelSlot::BlurWindow16Xrgb) {
            // With width 40 and extent 2 the middle run covers columns 2 to 36, so (20, 20) is
            // well inside it.
            EXPECT_EQ(swapped.At(20, 20), 0x5A5A5A5Au);
        }
        // Back at the start-up routine, the blur is as before.
        Picture again = pic;
        BoxBlur(again.View(), {0, 0, 40, 40}, k, c.argb);
        EXPECT_EQ(again.px, as_built.px);
    }
}

TEST_F(BoxBlurTest, FormsByFeatureWord) {
    using F = KernelForm;
    struct Case {
        uint32_t flags;
        F column, window16, window32;
    };
    // The extensions build on each other: MMX-ext or SSE without MMX stays plain, and SSE without
    // MMX-ext stays at the MMX form. Just the 16-bit window has an SSE form of its own.
    const Case cases[] = {
        {0, F::Plain, F::Plain, F::Plain},
        {kCpuMmx, F::Mmx, F::Mmx, F::Mmx},
        {kCpuMmx | kCpuMmxExt, F::MmxExt, F::MmxExt, F::MmxExt},
        {kMmxExtSse, F::MmxExt, F::SseLevel, F::MmxExt},
        {kCpuMmx | kCpuSse, F::Mmx, F::Mmx, F::Mmx},
        {kCpuSse | kCpuMmxExt | kCpuCmov, F::Plain, F::Plain, F::Plain},
    };
    using K = KernelSlot;
    for (const Case& c : cases) {
        // A private table, filled in the same order as the live one, so this test needs no scope
        // to restore anything.
        auto set = std::make_unique<KernelSlotSet>();
        InstallPlainForms(*set, SimdLevel::Scalar);
        InstallSimdForms(*set, c.flags, SimdLevel::Scalar);
        auto form = [&](K k) { return set->form[static_cast<int>(k)]; };
        for (K k : {K::BlurColumn16Xrgb, K::BlurColumn32Xrgb, K::BlurColumn16Argb, K::BlurColumn32Argb})
            EXPECT_EQ(form(k), c.column) << std::hex << c.flags;
        for (K k : {K::BlurWindow16Xrgb, K::BlurWindow16Argb}) EXPECT_EQ(form(k), c.window16) << std::hex << c.flags;
        for (K k : {K::BlurWindow32Xrgb, K::BlurWindow32Argb}) EXPECT_EQ(form(k), c.window32) << std::hex << c.flags;
        // Only the 32-bit window spans change their results with the form.
        const bool reciprocal = c.window32 != F::Plain;
        // Any form but the plain one selects the reciprocal routine. The 16-bit window checked
        // below has the same routine under every feature word, though its form label changes.
        EXPECT_EQ(set->routine[static_cast<int>(K::BlurWindow32Xrgb)],
                  AsKernel(BlurWindowSpan32At(SimdLevel::Scalar, false, reciprocal)));
        EXPECT_EQ(set->routine[static_cast<int>(K::BlurWindow16Argb)],
                  AsKernel(BlurWindowSpan16At(SimdLevel::Scalar, true)));
    }
}

// The two averages round differently. For 2 / 3 the 16-bit one gives 0, while the 32-bit one
// computes (2 + 1) / 3 = 1.
TEST_F(BoxBlurTest, Averages) {
    EXPECT_EQ(BlurAverage16(0 + 1 + 1, 3), 0u);
    EXPECT_EQ(BlurAverage32(0 + 1 + 1, 3), 1u);
    EXPECT_EQ(BlurAverage16(255 * 169, 169), 254u);
    EXPECT_EQ(BlurAverage16(255 * 91, 91), 255u);
    // The reciprocal form: exactly the high half of (s + n/2) * floor(2^32 / n).
    std::mt19937 rng(5);
    int lower = 0;
    for (int i = 0; i < 200000; ++i) {
        const int32_t n = 1 + int32_t(rng() % 40000);
        // Keeps s within 0 to 255 * n, the range a window of n byte values can reach.
        const uint32_t s = uint32_t(uint64_t(rng()) % (255ull * n + 1));
        const uint32_t plain = BlurAverage32(s, n), recip = BlurAverage32Reciprocal(s, n);
        const uint32_t want = n <= 2 ? plain : uint32_t((uint64_t(s + n / 2) * ((1ull << 32) / n)) >> 32);
        ASSERT_EQ(recip, want) << s << " / " << n;
        // The multiplier is rounded down, so the reciprocal form can fall short of the plain
        // result but not pass it, and by one at most.
        ASSERT_TRUE(recip == plain || recip + 1 == plain);
        lower += recip != plain;
    }
    // Makes sure the draws really met the case where the two differ; otherwise the loop would
    // prove little.
    EXPECT_GT(lower, 0);
    // 2596156 + 5100 = 2601256 is 255 * 10201 + 1, so plain division gives 255. The multiplier
    // 421033 loses a remainder of 9663 for each multiple of n, and 255 such losses outweigh the
    // one spare unit, so the high half is 254.
    EXPECT_EQ(BlurAverage32Reciprocal(2596156, 10201), 254u);
    EXPECT_EQ(BlurAverage32(2596156, 10201), 255u);
}

// Every vector body against the scalar routine it stands for, on column sums
// built as a pass builds them.
TEST_F(BoxBlurTest, VectorSpansMatchScalar) {
    std::mt19937 rng(11);
    const SimdLevel levels[] = {SimdLevel::Sse2, SimdLevel::Avx2};
    for (SimdLevel level : levels) {
        // A level above what the processor supports is skipped, as its instructions could not run.
        if (level > SupportedSimdLevel()) continue;
        for (int argb = 0; argb < 2; ++argb)
            for (int trial = 0; trial < 60; ++trial) {
                const int count = trial % 14;
                const int rows = 1 + int(rng() % 9), cols = 1 + int(rng() % 9);
                const int wide = trial % 2;
                // The window span reads entering columns from index cols and leaving ones from
                // index 0, count of each, so the columns must reach at least count + cols.
                const int ncols = count + cols + 1;
                std::vector<std::vector<uint32_t>> pix(rows + 1, std::vector<uint32_t>(ncols + 4));
                for (auto& r : pix)
                    for (auto& v : r) v = rng();
                // Builds the column sums, slides a window over them, and returns the sums, the
                // pixels and the final window, so that a body is checked on its running state as
                // well as its output.
                auto run = [&](auto lanes_tag, auto column, auto window, int32_t n) {
                    using Lanes = decltype(lanes_tag);
                    // rows pixels in every column, then one step down: a new
                    // row enters and the first leaves.
                    std::vector<Lanes> sums(ncols + 1);
                    // While the first rows enter nothing leaves yet, so a row of zeros stands in
                    // for the leaving one.
                    const std::vector<uint32_t> none(ncols + 4, 0);
                    for (int y = 0; y < rows; ++y) column(sums.data(), pix[y].data(), none.data(), ncols);
                    column(sums.data(), pix[rows].data(), pix[0].data(), ncols);
                    const std::vector<Lanes> init = sums;
                    // The window must already hold the first cols columns when the span starts,
                    // since the span only adds and removes columns as it moves.
                    Lanes win{};
                    for (int c = 0; c < cols; ++c)
                        for (int k = 0; k < 4; ++k) win.lane[k] += sums[c].lane[k];
                    // One element more than the span may write; its fill value is compared too, so
                    // a body that writes past count is caught.
                    std::vector<uint32_t> out(count + 1, 0xDEADBEEF);
                    window(out.data(), &win, sums.data() + cols, sums.data(), n, count);
                    return std::make_tuple(init, out, win);
                };
                const int32_t n = cols * rows;
                if (!wide && n < 256) {
                    auto a = run(BlurLanes16{}, BlurColumnSpan16At(SimdLevel::Scalar, argb),
                                 BlurWindowSpan16At(SimdLevel::Scalar, argb), n);
                    auto b = run(BlurLanes16{}, BlurColumnSpan16At(level, argb), BlurWindowSpan16At(level, argb), n);
                    for (int c = 0; c <= ncols; ++c)
                        for (int k = 0; k < 4; ++k)
                            ASSERT_EQ(std::get<0>(a)[c].lane[k], std::get<0>(b)[c].lane[k]);
                    ASSERT_EQ(std::get<1>(a), std::get<1>(b)) << int(level) << " argb " << argb << " n " << n;
                    for (int k = 0; k < 4; ++k) ASSERT_EQ(std::get<2>(a).lane[k], std::get<2>(b).lane[k]);
                } else {
                    for (bool recip : {false, true}) {
                        auto a = run(BlurLanes32{}, BlurColumnSpan32At(SimdLevel::Scalar, argb),
                                     BlurWindowSpan32At(SimdLevel::Scalar, argb, recip), n);
                        auto b = run(BlurLanes32{}, BlurColumnSpan32At(level, argb),
                                     BlurWindowSpan32At(level, argb, recip), n);
                        for (int c = 0; c <= ncols; ++c)
                            for (int k = 0; k < 4; ++k)
                                ASSERT_EQ(std::get<0>(a)[c].lane[k], std::get<0>(b)[c].lane[k]);
                        ASSERT_EQ(std::get<1>(a), std::get<1>(b)) << int(level) << " argb " << argb << " n " << n;
                        for (int k = 0; k < 4; ++k) ASSERT_EQ(std::get<2>(a).lane[k], std::get<2>(b).lane[k]);
                    }
                }
            }
    }
}

// Large 32-bit windows where the reciprocal drops one, through every body.
TEST_F(BoxBlurTest, ReciprocalWindowSpanOnLargeSums) {
    std::mt19937 rng(3);
    for (SimdLevel level : {SimdLevel::Scalar, SimdLevel::Sse2, SimdLevel::Avx2}) {
        if (level > SupportedSimdLevel()) continue;
        for (int argb = 0; argb < 2; ++argb)
            for (bool recip : {false, true}) {
                const int32_t n = 10201;
                std::vector<BlurLanes32> e(9), l(9);
                BlurLanes32 win{};
                // The sum worked through in the Averages test, where the plain average is 255 and
                // the reciprocal one 254.
                for (int k = 0; k < 4; ++k) win.lane[k] = 2596156;
                for (int i = 0; i < 9; ++i)
                    for (int k = 0; k < 4; ++k) {
                        // Sums stay within 255 n, as real windows do.
                        e[i].lane[k] = rng() % 2 * 101;
                        l[i].lane[k] = rng() % 2 * 101;
                    }
                // The span moves its window along in place, so it gets a copy and the starting
                // sums stay available for the check.
                BlurLanes32 w = win;
                std::vector<uint32_t> out(9);
                BlurWindowSpan32At(level, argb, recip)(out.data(), &w, e.data(), l.data(), n, 9);
                BlurLanes32 s = win;
                for (int i = 0; i < 9; ++i) {
                    uint32_t avg[4];
                    for (int k = 0; k < 4; ++k)
                        avg[k] = recip ? BlurAverage32Reciprocal(s.lane[k], n) : BlurAverage32(s.lane[k], n);
                    const uint8_t* row = UnpremultiplyTable[avg[3]];
                    const uint32_t want = argb ? avg[3] << 24 | uint32_t(row[avg[2]]) << 16 |
                                                     uint32_t(row[avg[1]]) << 8 | row[avg[0]]
                                               : avg[0] | avg[1] << 8 | avg[2] << 16 | avg[3] << 24;
                    ASSERT_EQ(out[i], want) << int(level) << " " << i;
                    // The step comes after the pixel is checked: pixel i uses the window before
                    // column e[i] enters and l[i] leaves. When more leaves than enters, the
                    // unsigned difference wraps and the addition wraps back.
                    for (int k = 0; k < 4; ++k) s.lane[k] += e[i].lane[k] - l[i].lane[k];
                }
                if (recip) {
                    // The first pixel is written before the window moves, so all its channels
                    // average to 254; with alpha the colour then also goes through row 254 of the
                    // table.
                    EXPECT_EQ(out[0] & 0xFF, argb ? UnpremultiplyTable[254][254] : 254u);
                }
            }
    }
}

// Random pictures, rects and asymmetric extents against the pixel-by-pixel
// reference, under each feature word and each vector level.
TEST_F(BoxBlurTest, MatchesNaiveReference) {
    struct Form {
        uint32_t flags;
        SimdLevel level;
    };
    const Form forms[] = {{0, SimdLevel::Scalar},        {kMmxExtSse, SimdLevel::Scalar}, {0, SimdLevel::Sse2},
                          {kMmxExtSse, SimdLevel::Sse2}, {0, SimdLevel::Avx2},            {kMmxExtSse, SimdLevel::Avx2}};
    std::mt19937 rng(7);
    for (const Form& f : forms) {
        if (f.level > SupportedSimdLevel()) continue;
        // One scope serves all trials of a form and restores the table before the next form is
        // installed.
        BlurSlotsScope scope(f.flags, f.level);
        for (int trial = 0; trial < 40; ++trial) {
            const bool argb = trial % 2;
            const int w = 1 + int(rng() % 37), h = 1 + int(rng() % 23);
            Picture pic = Random(w, h, rng, argb);
            // Left runs from -2 to w + 1 and right from -1 to w + 4, so empty, reversed and partly
            // outside rects all come up. The braces fix the order of the draws, which keeps the
            // sequence the same everywhere.
            const PixelRect r{int(rng() % (w + 4)) - 2, int(rng() % (h + 4)) - 2, int(rng() % (w + 6)) - 1,
                              int(rng() % (h + 6)) - 1};
            // With 4 the window is at most 7 x 10 = 70 pixels, always the 16-bit pass. With 12 it
            // can reach 23 x 26 = 598, so only every fifth trial may take the 32-bit pass.
            const int big = trial % 5 == 0 ? 12 : 4;  // some 32-bit windows
            const BlurKernelRange k{-int(rng() % big), -int(rng() % big), int(rng() % big), int(rng() % (big + 3))};
            // Worked out first, because BoxBlur overwrites the picture in place.
            const Picture want = Reference(pic, r, k, argb, f.flags & kCpuMmx);
            BoxBlur(pic.View(), r, k, argb);
            ASSERT_EQ(pic.px, want.px) << "flags " << f.flags << " level " << int(f.level) << " trial " << trial
                                       << " " << w << "x" << h << " rect " << r.left << "," << r.top << ","
                                       << r.right << "," << r.bottom << " k " << k.x0 << "," << k.y0 << ","
                                       << k.x1 << "," << k.y1;
        }
    }
}

class PictureBlurTest : public BgTestBase {
protected:
    void SetUp() override { NewBg(1, 1, false); }  // start-up first: the tests install their own slots
    ref_ptr<IGBg> Make(const Picture& p, bool alpha) {
        auto bg = NewBg(p.w, p.h, alpha);
        // Copies all rows as one run, which relies on the picture's rows lying one after another
        // without padding.
        std::copy(p.px.begin(), p.px.end(), bg->GetBits());
        return bg;
    }
};

// Extents 7 and 7 give 15 x 15 = 225 pixels and the 16-bit pass; 7 and 8 give 16 x 16 = 256, the
// first square size that takes the 32-bit one.
TEST_F(PictureBlurTest, WindowAreaChoosesThePass) {
    std::mt19937 rng(9);
    struct Case {
        int right_down;
        int lane_bits;
    };
    for (const Case c : {Case{7, 16}, Case{8, 32}}) {
        const Picture pic = Random(40, 30, rng, false);
        const BlurKernelRange k{-7, -7, c.right_down, c.right_down};
        // The middle run shows the reciprocal average where MMX forms run.
        const bool reciprocal = CpuFeatureFlags & kCpuMmx;
        const Picture want = Reference(pic, {0, 0, 40, 30}, k, false, reciprocal, c.lane_bits);
        // 48 minus the width swaps 16 and 32. The check that follows proves the two passes differ
        // on this picture, so a match with the right one means something.
        const Picture other = Reference(pic, {0, 0, 40, 30}, k, false, reciprocal, 48 - c.lane_bits);
        ASSERT_NE(want.px, other.px);
        auto bg = Make(pic, false);
        EXPECT_EQ(bg->Blur(7, 7, c.right_down, c.right_down, nullptr), S_OK);
        EXPECT_EQ(Pixels(bg.get()), want.px) << c.right_down;
    }
}

TEST_F(PictureBlurTest, NothingToDo) {
    std::mt19937 rng(1);
    const Picture pic = Random(12, 9, rng, true);
    struct Case {
        const char* name;
        int l, u, r, d;
        RECT rect;
        bool whole;
    };
    const Case cases[] = {
        {"pixel alone", 0, 0, 0, 0, {}, true},
        {"negative extents are 0", -3, -1, -2, -9, {}, true},
        {"area 4097 x 4097", 2048, 2048, 2048, 2048, {}, true},
        {"rect outside", 1, 1, 1, 1, {12, 0, 20, 9}, false},
        {"rect reversed", 1, 1, 1, 1, {5, 5, 2, 8}, false},
        // Reversed across the whole range: the width must not wrap round.
        {"rect reversed far", 1, 1, 1, 1, {INT32_MAX, INT32_MAX, INT32_MIN, INT32_MIN}, false},
        {"columns reversed far", 1, 1, 1, 1, {INT32_MAX, 0, INT32_MIN, 9}, false},
    };
    for (const Case& c : cases) {
        auto bg = Make(pic, true);
        EXPECT_EQ(bg->Blur(c.l, c.u, c.r, c.d, c.whole ? nullptr : &c.rect), S_OK) << c.name;
        // The picture holds transparent pixels with colour left in them, which even a 1 x 1 alpha
        // pass would turn to 0 by Reference's arithmetic. Equality therefore shows that no pass
        // ran at all.
        EXPECT_EQ(Pixels(bg.get()), pic.px) << c.name;
    }
    // A picture without pixels, with a rect of its old size.
    auto freed = Make(pic, true);
    freed->Free();
    const RECT old{0, 0, 12, 9};
    EXPECT_EQ(freed->Blur(1, 1, 1, 1, &old), S_OK);
    EXPECT_EQ(freed->Blur(1, 1, 1, 1, nullptr), S_OK);
    // BoxBlur itself reports by its result that an empty view was not blurred, while the picture
    // method returns S_OK for the same situation.
    EXPECT_FALSE(BoxBlur(PixelView{}, {0, 0, 4, 4}, {-1, -1, 1, 1}, false));
}

TEST_F(PictureBlurTest, NegativeExtentCountsAsZero) {
    std::mt19937 rng(2);
    const Picture pic = Random(10, 6, rng, false);
    auto a = Make(pic, false), b = Make(pic, false);
    a->Blur(-4, 2, 1, -1, nullptr);
    b->Blur(0, 2, 1, 0, nullptr);
    EXPECT_EQ(Pixels(a.get()), Pixels(b.get()));
    // Guards against both blurs doing nothing, which would also make them equal.
    EXPECT_NE(Pixels(a.get()), pic.px);
}

TEST_F(PictureBlurTest, OneRowAveragesTwoAtTheEndsAndThreeBetween) {
    Picture row(5, 1);
    const uint32_t blue[5] = {0, 30, 60, 90, 120};
    for (int x = 0; x < 5; ++x) row.At(x, 0) = 0xFF000000 | blue[x];
    auto bg = Make(row, false);
    bg->Blur(1, 0, 1, 0, nullptr);
    // The ends average two pixels, (0 + 30) / 2 = 15 and (90 + 120) / 2 = 105; between them three
    // are averaged, as in (0 + 30 + 60) / 3 = 30.
    const uint32_t want[5] = {15, 30, 60, 90, 105};
    for (int x = 0; x < 5; ++x) EXPECT_EQ(At(bg.get(), x, 0), 0xFF000000 | want[x]) << x;
}

TEST_F(PictureBlurTest, SixteenBitRoundingAndThirtyTwoBitExact) {
    Picture row(3, 1);
    row.At(0, 0) = 0;
    row.At(1, 0) = 1;
    row.At(2, 0) = 1;
    auto narrow = Make(row, false);
    narrow->Blur(1, 0, 1, 0, nullptr);  // 3 x 1: the 16-bit pass
    EXPECT_EQ(At(narrow.get(), 1, 0), 0u);
    auto wide = Make(row, false);
    // A width of 3 gives a left run of 1 and a right run of 2, so there is no middle run and the
    // plain average applies under any feature word. The reciprocal one would give 0 here, as 3 *
    // 1431655765 stays just below 2^32.
    wide->Blur(1, 200, 1, 200, nullptr);  // 3 x 401: the 32-bit pass, cut to the same 3 pixels
    EXPECT_EQ(At(wide.get(), 1, 0), 1u);
}

TEST_F(PictureBlurTest, UniformWhiteDropsWhereTheWindowIsWhole) {
    auto bg = Make(Picture(30, 30, 0xFFFFFFFF), false);
    bg->Blur(6, 6, 6, 6, nullptr);
    EXPECT_EQ(At(bg.get(), 15, 15), 0xFEFEFEFEu);  // 13 x 13 = 169
    // The first pixel from the corner with a whole window, so the drop to 254 starts exactly here.
    EXPECT_EQ(At(bg.get(), 6, 6), 0xFEFEFEFEu);
    EXPECT_EQ(At(bg.get(), 0, 15), 0xFFFFFFFFu);  // 7 x 13 = 91
    EXPECT_EQ(At(bg.get(), 15, 0), 0xFFFFFFFFu);
}

TEST_F(PictureBlurTest, OpaqueColourKeptAndTransparentWindowZero) {
    auto opaque = Make(Picture(9, 9, 0xFF3A7BC5), true);
    // The window is 5 x 5, so this is the 16-bit pass; alpha 255 weighs each colour exactly, and
    // the average of equal pixels must return it.
    opaque->Blur(2, 3, 2, 1, nullptr);
    EXPECT_EQ(Pixels(opaque.get()), Picture(9, 9, 0xFF3A7BC5).px);
    // Transparent white checks the weighting: with alpha 0 the white adds nothing to a window, so
    // it must not leak into the result. Only windows that reach the opaque corner pixel have a
    // nonzero alpha sum.
    Picture half(9, 9, 0x00FFFFFF);
    half.At(8, 8) = 0xFF102030;
    auto bg = Make(half, true);
    bg->Blur(1, 1, 1, 1, nullptr);
    EXPECT_EQ(At(bg.get(), 2, 2), 0u);  // a fully transparent window
    EXPECT_NE(At(bg.get(), 7, 7), 0u);
}

TEST_F(PictureBlurTest, RectWritesOnlyItselfAndReadsAround) {
    std::mt19937 rng(4);
    for (bool alpha : {false, true}) {
        const Picture pic = Random(16, 12, rng, alpha);
        struct Case {
            RECT rect;
            int l, u, r, d;
        };
        const Case cases[] = {
            {{3, 4, 11, 6}, 1, 5, 1, 1},   // two rows, up extent 5: a ring of 6
            {{-5, -5, 40, 3}, 2, 1, 3, 0},  // clipped to the picture
            {{4, 2, 5, 11}, 0, 7, 0, 7},    // one column
            {{2, 2, 14, 10}, 9, 9, 9, 9},   // a 32-bit window
        };
        for (const Case& c : cases) {
            // Passing true for the reciprocal form has no effect on these cases. The first three
            // windows are under 256 pixels, and the fourth has edge runs of 7 and 8 columns in a
            // rect 12 wide, which leaves no middle run.
            const Picture want = Reference(pic, {c.rect.left, c.rect.top, c.rect.right, c.rect.bottom},
                                           {-c.l, -c.u, c.r, c.d}, alpha, true);
            auto bg = Make(pic, alpha);
            bg->Blur(c.l, c.u, c.r, c.d, &c.rect);
            EXPECT_EQ(Pixels(bg.get()), want.px) << c.rect.left << "," << c.rect.top;
        }
    }
}

TEST_F(PictureBlurTest, MiddleRunShowsTheReciprocalForm) {
    // 20 x 17, extents 8: pixel (8, 8) is in the middle run with the whole
    // 17 x 17 window; its blue sum is 289 * 100 - 144, so (s + 144) / 289 is
    // exactly 100 and the reciprocal form gives 99.
    Picture pic(20, 17, 0xFF000064);
    // Fills rows 0 to 7 and eight pixels of row 8, all within columns 0 to 16, so the whole-window
    // pixel (8, 8) sees every one of the 144 darker pixels.
    for (int i = 0; i < 144; ++i) pic.At(i % 17, i / 17) = 0xFF000063;
    for (uint32_t flags : {0u, kMmxExtSse}) {
        BlurSlotsScope scope(flags, SupportedSimdLevel());
        auto bg = Make(pic, false);
        bg->Blur(8, 8, 8, 8, nullptr);
        // 289 does not divide 2^32, so the rounded-down multiplier puts an exact quotient just
        // below 100 and the high half reads 99.
        EXPECT_EQ(At(bg.get(), 8, 8) & 0xFF, flags ? 99u : 100u) << flags;
    }
}

TEST_F(PictureBlurTest, OutOfMemoryLeavesThePictureUntouched) {
    std::mt19937 rng(6);
    const Picture pic = Random(14, 10, rng, true);
    // Makes the first, second and third allocation of a blur fail in turn. Each must come before
    // the first pixel is written, or the picture would be left half blurred.
    for (int nth = 1; nth <= 3; ++nth) {
        auto bg = Make(pic, true);
        FailBlurAllocationForTest(nth);
        // A failed EXPECT lets the test go on, so the reset on the next line still runs and later
        // blurs do not inherit the forced failure.
        EXPECT_THROW(bg->Blur(2, 2, 2, 2, nullptr), std::bad_alloc) << nth;
        FailBlurAllocationForTest(0);
        EXPECT_EQ(Pixels(bg.get()), pic.px);
    }
}

}  // namespace
