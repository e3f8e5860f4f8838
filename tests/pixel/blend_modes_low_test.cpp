/*
 * Compares the row functions of modes 0 to 15 with slow references computed one channel at a time.
 * RefPortable describes the plain rows; RefMmxPixel and RefMmxRow describe the MMX rows, whose
 * results also depend on whether a pixel is handled alone or in a pair. Hand-written cases hold
 * rows and references to the same numbers, then random rows and whole blits widen the coverage.
 * The blit test swaps the global kernel slots and puts them back at the end.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <vector>

#include "display/support/bg_helpers.h"
#include "pixel/blend_blt.h"
#include "pixel/blend_modes_low.h"
#include "pixel/kernel_slots.h"
#include "pixel/kernel_tables.h"

namespace {

using V = BlendVariant;

// The references, channel by channel, written from the formulas.
int FloorDiv256(int x) { return x >= 0 ? x / 256 : -((-x + 255) / 256); }
// Dividing by 256 makes weight 255 slightly less than one: 255 * 255 gives 254. Negative products
// round down, as an arithmetic shift does, so -1 becomes -1 and not 0.
int Mul(int x, int w) { return FloorDiv256(x * w); }
// Rounding down makes the ends uneven. At weight 255, going from 0 to 255 stops at 254, while
// going from 255 to 0 does reach 0.
int Lerp(int x, int y, int w) { return x + FloorDiv256((y - x) * w); }
// Only the upper end is limited; the callers pass sums that cannot be negative.
int Sat(int x) { return std::min(255, x); }

struct Pix {
    // Index i is byte i of the word, counted from the lowest, so loops to 3 touch colour only and
    // loops to 4 include alpha.
    int c[4];  // blue, green, red, alpha
    explicit Pix(uint32_t p) {
        for (int i = 0; i < 4; ++i) c[i] = (p >> (8 * i)) & 0xFF;
    }
    Pix() : c{} {}
    uint32_t Word() const {
        uint32_t w = 0;
        // The mask wraps, it does not limit: a formula that can reach 256 has to clamp before
        // this.
        for (int i = 0; i < 4; ++i) w |= uint32_t(c[i] & 0xFF) << (8 * i);
        return w;
    }
};

bool IsOpacity(V v) { return v == V::Opacity || v == V::OpacityKeepAlpha; }
bool IsKeep(V v) { return v == V::KeepAlpha || v == V::OpacityKeepAlpha; }

// Mode 12 Plain with a premultiplied p.
Pix Composite(const Pix& d, const Pix& p) {
    Pix r;
    for (int c = 0; c < 3; ++c) r.c[c] = Sat(Mul(d.c[c], 255 - p.c[3]) + p.c[c]);
    // The limit is needed when both are opaque: 255 + 255 - 254 is 256, which Word would turn into
    // 0.
    r.c[3] = std::min(255, d.c[3] + p.c[3] - Mul(p.c[3], d.c[3]));
    return r;
}

// Starts with alpha 0, or the destination's for the keeping variants; several modes then overwrite
// it whatever the variant is. o counts only where a branch uses it.
uint32_t RefPortable(int mode, V v, uint32_t dp, uint32_t sp, int o) {
    const Pix d(dp), s(sp);
    const bool op = IsOpacity(v), keep = IsKeep(v);
    const int da = d.c[3], sa = s.c[3];
    Pix r;
    r.c[3] = keep ? da : 0;
    switch (mode) {
    case 0:
        if (v == V::KeepAlpha) return (sp & 0x00FFFFFF) | (dp & 0xFF000000);
        for (int c = 0; c < 3; ++c) r.c[c] = Lerp(d.c[c], s.c[c], o);
        break;
    case 1:
        // Without opacity the source is copied and made opaque, even under KeepAlpha: 0x00506070
        // becomes 0xFF506070.
        if (!op) return sp | 0xFF000000;
        // The first index is the source's strength, the second the destination alpha; swapping
        // them picks another weight.
        for (int c = 0; c < 3; ++c) r.c[c] = Lerp(d.c[c], s.c[c], SourceWeightTable[o][da]);
        r.c[3] = OutAlphaTable[o][da];
        break;
    case 2:
        for (int c = 0; c < 3; ++c) r.c[c] = Lerp(d.c[c], s.c[c], op ? Mul(sa, o) : sa);
        break;
    case 3: {
        const int a = op ? Mul(sa, o) : sa;
        for (int c = 0; c < 3; ++c) r.c[c] = Lerp(d.c[c], s.c[c], SourceWeightTable[a][da]);
        // Alpha comes from the table in all four variants, so the keeping ones do not preserve the
        // destination's here.
        r.c[3] = OutAlphaTable[a][da];
        break;
    }
    case 4:
    case 5:
        for (int c = 0; c < 4; ++c) {
            int x = s.c[c];
            // Opacity pulls the source towards the value that changes nothing: 0 for mode 4, 255
            // for mode 5. At opacity 128 a source of 100 adds 50 in mode 4, and a source of 155
            // counts as 205 in mode 5.
            if (op) x = mode == 4 ? Mul(x, o) : 255 - Mul(255 - x, o);
            r.c[c] = mode == 4 ? Sat(d.c[c] + x) : std::max(0, d.c[c] + x - 255);
        }
        // Only Plain keeps the alpha computed by the loop. 200 + 100 saturates to 255 there, while
        // the other variants leave 200.
        if (v != V::Plain) r.c[3] = da;
        break;
    case 6:
        // Lower opacity moves the factor towards 255, so the destination darkens less.
        for (int c = 0; c < 3; ++c) r.c[c] = Mul(d.c[c], op ? 255 - Mul(255 - s.c[c], o) : s.c[c]);
        break;
    case 7:
        for (int c = 0; c < 3; ++c) {
            const int x = op ? Mul(s.c[c], o) : s.c[c];
            // The product is taken in 64 bits because the entries for small divisors are large.
            // The case table has source 255 turning 1 into 255 and leaving 0 at 0, so entry 0 must
            // be at least 65280.
            r.c[c] = std::min<int64_t>(255, (int64_t{d.c[c]} * ReciprocalTable[255 - x]) / 256);
        }
        break;
    case 8:
    case 9:
        for (int c = 0; c < 4; ++c) {
            const int pick = mode == 8 ? std::min(d.c[c], s.c[c]) : std::max(d.c[c], s.c[c]);
            r.c[c] = op ? Lerp(d.c[c], pick, o) : pick;
        }
        // Plain keeps the picked alpha; Opacity clears it to 0.
        if (v != V::Plain) r.c[3] = keep ? da : 0;
        break;
    case 10:
        // Black on black gives 255 - 254 = 1, not 0, from the same loss at weight 255.
        for (int c = 0; c < 3; ++c) r.c[c] = 255 - Mul(255 - d.c[c], 255 - (op ? Mul(s.c[c], o) : s.c[c]));
        r.c[3] = keep ? da : 255;
        break;
    case 11:
    case 12: {
        Pix p = s;
        if (op)
            for (int c = 0; c < 4; ++c) p.c[c] = Mul(s.c[c], o);
        // The source colour counts as premultiplied already, which is why opacity scales all four
        // channels and not alpha alone.
        r = Composite(d, p);
        // Mode 12 keeps the composite alpha in all variants; mode 11 replaces it with the source's
        // scaled alpha or the destination's.
        if (mode == 11) r.c[3] = keep ? da : p.c[3];
        break;
    }
    case 14: {
        Pix p;
        p.c[3] = op ? Mul(sa, o) : sa;
        // Here the source is not premultiplied, so its colour is multiplied by the scaled alpha
        // first. With source alpha 0 the destination still loses one step: 0xFF becomes 0xFE.
        for (int c = 0; c < 3; ++c) p.c[c] = Mul(s.c[c], p.c[3]);
        r = Composite(d, p);
        break;
    }
    case 15: {
        if (!op) return sp | 0xFF000000;
        Pix p = s;
        // Only alpha is replaced; the colour is added unscaled. At opacity 1, 0x10 under 0x20
        // gives 15 + 32 = 0x2F, and alpha 0x80 becomes 128 + 1 - 0 = 0x81.
        p.c[3] = o;
        r = Composite(d, p);
        break;
    }
    }
    return r.Word();
}

// The MMX forms' per-pixel rules (single = not in a pair).
uint32_t RefMmxPixel(int mode, V v, uint32_t dp, uint32_t sp, int o, bool single) {
    const Pix d(dp), s(sp);
    Pix r;
    const int sa = s.c[3];
    // Runs the colour formula on alpha too, so these modes produce an alpha where the portable
    // form writes 0, 255 or the kept one.
    auto every = [&](auto f) {
        for (int c = 0; c < 4; ++c) r.c[c] = f(d.c[c], s.c[c]);
        return r.Word();
    };
    // Subtracts the covered part instead of multiplying by 255 - alpha. A zero source therefore
    // leaves 0x80FF8040 alone, where Composite gives 0x80FE7F3F.
    auto over = [&](const Pix& p) {
        for (int c = 0; c < 4; ++c) r.c[c] = Sat(d.c[c] - Mul(d.c[c], p.c[3]) + p.c[c]);
        return r.Word();
    };
    if (mode == 0 && v == V::Opacity) return every([&](int x, int y) { return Lerp(x, y, o); });
    if (mode == 2 && v == V::Plain) {
        if (single && sa == 255) return sp;
        return every([&](int x, int y) { return Lerp(x, y, sa); });
    }
    if (mode == 2 && v == V::Opacity) {
        // A single pixel multiplies the whole word, so its colour bytes can carry into the weight.
        // 0x33FFFFFF at opacity 5 gives 1, while a pair uses 51 * 5 / 256 = 0. The product needs
        // more than 32 bits.
        const int w = single ? int((uint64_t{sp} * uint32_t(o)) >> 32) : Mul(sa, o);
        return every([&](int x, int y) { return Lerp(x, y, w); });
    }
    // In a pair the colour matches the portable form, but alpha is computed by formula instead of
    // read from OutAlphaTable.
    if (mode == 3 && !IsOpacity(v) && !single)
        return (RefPortable(3, V::Plain, dp, sp, o) & 0x00FFFFFF) |
               uint32_t(255 - Mul(255 - sa, 255 - d.c[3])) << 24;
    if (mode == 6 && v == V::Plain) return every([&](int x, int y) { return Mul(x, y); });
    if (mode == 6 && v == V::Opacity) return every([&](int x, int y) { return Mul(x, 255 - Mul(255 - y, o)); });
    if (mode == 10 && v == V::Plain) return every([&](int x, int y) { return 255 - Mul(255 - x, 255 - y); });
    if (mode == 10 && v == V::Opacity)
        return every([&](int x, int y) { return 255 - Mul(255 - x, 255 - Mul(y, o)); });
    if ((mode == 11 && v == V::Plain) || (mode == 12 && !IsOpacity(v))) return over(s);
    if (mode == 11 && v == V::Opacity) {
        Pix p;
        // The added o / 128 raises opacities from 128 up by one, so 128 scales by 129 and 254 by
        // 255; 127 stays as it is.
        for (int c = 0; c < 4; ++c) p.c[c] = Mul(s.c[c], o + o / 128);
        return over(p);
    }
    if (mode == 11 && v == V::KeepAlpha) return (over(s) & 0x00FFFFFF) | (dp & 0xFF000000);
    return RefPortable(mode, v, dp, sp, o);
}

// The MMX row, walked literally: leading single, pairs, trailing singles.
void RefMmxRow(int mode, V v, uint32_t* d, const uint32_t* s, int n, int o) {
    // Pairing goes on while more than rest pixels remain; -1 means the form has no pairs and
    // treats each pixel as single.
    int rest = -1;
    bool leading = true;
    if (mode == 2 && v == V::Plain) rest = 4;
    if ((mode == 2 && v == V::Opacity) || (mode == 11 && v == V::Plain) || (mode == 12 && !IsOpacity(v))) rest = 2;
    if (mode == 3 && !IsOpacity(v)) rest = 1, leading = false;
    if (rest < 0) {
        for (int i = 0; i < n; ++i) d[i] = RefMmxPixel(mode, v, d[i], s[i], o, true);
        return;
    }
    int i = 0;
    // An odd start takes one single pixel to bring d to an 8-byte boundary, so the address of the
    // row decides which pixels form pairs, and with it the result.
    if (leading && n > rest && reinterpret_cast<uintptr_t>(d) % 8 != 0) {
        d[i] = RefMmxPixel(mode, v, d[i], s[i], o, true);
        ++i;
    }
    // With rest 4, an aligned row of six has one pair and four singles; with rest 2 it has two
    // pairs and two singles. As rest is at least 1 here, i + 1 stays inside the row.
    for (; n - i > rest; i += 2) {
        const uint32_t a0 = s[i] >> 24, a1 = s[i + 1] >> 24;
        const bool opaque = a0 == 255 && a1 == 255;
        // Mode 3 looks at alpha alone. The other modes need whole words of zero, since a
        // premultiplied pixel with alpha 0 can still add colour.
        const bool empty = mode == 3 ? a0 == 0 && a1 == 0 : s[i] == 0 && s[i + 1] == 0;
        if (opaque && !(mode == 2 && v == V::Opacity)) {
            d[i] = s[i], d[i + 1] = s[i + 1];
        } else if (!(empty && mode != 2)) {
            d[i] = RefMmxPixel(mode, v, d[i], s[i], o, false);
            d[i + 1] = RefMmxPixel(mode, v, d[i + 1], s[i + 1], o, false);
        }
    }
    for (; i < n; ++i) d[i] = RefMmxPixel(mode, v, d[i], s[i], o, true);
}

struct Entry {
    int mode;
    V v;
};
// Every (mode, variant) with a slot of its own among modes 0 to 15.
std::vector<Entry> OwnEntries() {
    std::vector<Entry> e;
    for (int mode = 0; mode < 16; ++mode)
        for (int v = 0; v < 4; ++v) {
            const KernelSlot s = BlendSpanSlot(mode, V(v));
            if (s == KernelSlot::None) continue;
            bool first = true;
            // Several pairs of mode and variant can share a slot; the first in mode order stands
            // for them, so shared rows are not tested twice.
            for (const Entry& x : e) first &= BlendSpanSlot(x.mode, x.v) != s;
            if (first) e.push_back({mode, V(v)});
        }
    return e;
}

// Source pixels that reach every rule: alphas 0 and 255 in runs, zero pixels.
uint32_t RandomPixel(std::mt19937& rng) {
    // Uniform random words would rarely make two opaque or two empty neighbours, and the pair
    // shortcuts would go unused.
    switch (rng() % 6) {
    case 0: return 0;
    case 1: return 0xFF000000u | (rng() & 0xFFFFFF);
    case 2: return rng() & 0xFFFFFF;
    case 3: return 0xFFFFFFFFu;
    default: return rng();
    }
}

class BlendModesLowTest : public BgTestBase {
protected:
    void SetUp() override { NewBg(1, 1, false); }
};

TEST_F(BlendModesLowTest, OwnSlotsAndSharing) {
    // Later tests loop over this list, so the count shows when a slot is lost or added.
    EXPECT_EQ(OwnEntries().size(), 48u);
    EXPECT_EQ(LowModePlainRow(0, V::KeepAlpha), static_cast<BlendRowFn>(&CopyColourRow));
    EXPECT_EQ(LowModePlainRow(15, V::Plain), LowModePlainRow(1, V::Plain));
    EXPECT_EQ(LowModePlainRow(13, V::Opacity), nullptr);
    EXPECT_EQ(LowModePlainRow(0, V::Plain), nullptr);
    for (int mode : {4, 5}) {
        EXPECT_EQ(LowModeMmxRow(mode, V::OpacityKeepAlpha), LowModeMmxRow(mode, V::Opacity));
        // The shared MMX row must also be what the declaration table offers, as the installer
        // could otherwise pick a different one.
        const KernelSlotDecl& d = KernelSlotDecls()[static_cast<int>(BlendSpanSlot(mode, V::OpacityKeepAlpha))];
        EXPECT_EQ(d.forms[static_cast<int>(KernelForm::Mmx)], AsKernel(LowModeMmxRow(mode, V::Opacity)));
    }
}

TEST_F(BlendModesLowTest, TheCasesOfEachMode) {
    struct Case {
        int mode;
        V v;
        uint32_t d, s;
        int o;
        uint32_t portable, mmx;  // mmx: a single pixel, or the first of an aligned row of six equal ones
        bool pair;
    };
    // The first case shows the split: the portable row mixes white into black at 255 and gets 0xFE
    // with alpha 0, whereas the MMX row copies the opaque pair whole. In mode 10, MMX alpha is 255
    // - (191 * 127 / 256) = 161, or 0xA1, against a fixed 0xFF.
    const Case cases[] = {
        {2, V::Plain, 0, 0xFFFFFFFF, 255, 0x00FEFEFE, 0xFFFFFFFF, true},
        {2, V::KeepAlpha, 0x80402010, 0x00FFFFFF, 255, 0x80402010, 0x80402010, false},
        {1, V::KeepAlpha, 0x10203040, 0x00506070, 255, 0xFF506070, 0xFF506070, false},
        {3, V::Plain, 0x00102030, 0x80F0E0D0, 255, 0x80EFDFCF, 0x80EFDFCF, false},
        {4, V::Plain, 0xC8000000, 0x64000000, 255, 0xFF000000, 0xFF000000, false},
        {4, V::KeepAlpha, 0xC8000000, 0x64000000, 255, 0xC8000000, 0xC8000000, false},
        {4, V::Opacity, 0xC8000000, 0x64000000, 128, 0xC8000000, 0xC8000000, false},
        {5, V::Plain, 0x64FFFFFF, 0x64FFFFFF, 255, 0x00FFFFFF, 0x00FFFFFF, false},
        {7, V::Plain, 0x00400001, 0x00FFFFFF, 255, 0x00FF00FF, 0x00FF00FF, false},
        {10, V::Plain, 0x40000000, 0x80000000, 255, 0xFF010101, 0xA1010101, false},
        {12, V::Plain, 0x80FF8040, 0, 255, 0x80FE7F3F, 0x80FF8040, true},
        {14, V::Plain, 0x70FF8040, 0x00FFFFFF, 255, 0x70FE7F3F, 0x70FE7F3F, false},
        {15, V::Opacity, 0x80101010, 0x00202020, 1, 0x812F2F2F, 0x812F2F2F, false},
    };
    for (const Case& c : cases) {
        const uint32_t s6[6] = {c.s, c.s, c.s, c.s, c.s, c.s};
        // The alignment rules out a leading single, so with six pixels the first one belongs to a
        // pair.
        alignas(8) uint32_t d6[6] = {c.d, c.d, c.d, c.d, c.d, c.d};
        LowModePlainRow(c.mode, c.v)(d6, s6, 1, c.o);
        EXPECT_EQ(d6[0], c.portable) << "mode " << c.mode;
        // Ties the reference to the hand-written number, so that row and reference cannot agree on
        // the same wrong value.
        EXPECT_EQ(RefPortable(c.mode, c.v, c.d, c.s, c.o), c.portable) << "mode " << c.mode;
        d6[0] = c.d;
        LowModeMmxRow(c.mode, c.v)(d6, s6, c.pair ? 6 : 1, c.o);
        EXPECT_EQ(d6[0], c.mmx) << "mode " << c.mode;
    }
    // A lone opaque pixel of mode 2 is copied; beside a translucent one it mixes.
    const uint32_t s[6] = {0xFFFFFFFF, 0x80FFFFFF, 0, 0, 0, 0};
    alignas(8) uint32_t d[6] = {};
    LowModeMmxRow(2, V::Plain)(d, s, 1, 255);
    EXPECT_EQ(d[0], 0xFFFFFFFFu);
    d[0] = 0;
    LowModeMmxRow(2, V::Plain)(d, s, 6, 255);
    // The neighbour breaks the opaque pair, so white mixes at weight 255 and stops at 254 in all
    // four channels.
    EXPECT_EQ(d[0], 0xFEFEFEFEu);
}

// Every own slot's forms against the references at destination offsets 0-3,
// counts 0-67 and the telling opacities.
TEST_F(BlendModesLowTest, RowsMatchTheReferences) {
    std::mt19937 rng(53);
    const int opacities[] = {1, 127, 128, 129, 254, 2, 200};
    int turn = 0;
    for (const Entry& e : OwnEntries()) {
        const BlendRowFn plain = LowModePlainRow(e.mode, e.v), mmx = LowModeMmxRow(e.mode, e.v);
        for (int offset = 0; offset < 4; ++offset)
            for (int n = 0; n <= 67; ++n) {
                // turn runs on across counts and slots, spreading the opacities over the row
                // lengths without another loop.
                const int o = IsOpacity(e.v) ? opacities[turn++ % 7] : 255;
                // At least five words follow the row, and comparing whole vectors shows writes
                // outside it.
                std::vector<uint32_t> src(n + 4), base(n + 8);
                for (auto& p : src) p = RandomPixel(rng);
                for (auto& p : base) p = rng();
                std::vector<uint32_t> got = base, want = base;
                plain(got.data() + offset, src.data(), n, uint32_t(o));
                for (int i = 0; i < n; ++i) want[offset + i] = RefPortable(e.mode, e.v, base[offset + i], src[i], o);
                ASSERT_EQ(got, want) << "portable mode " << e.mode << " variant " << int(e.v) << " n " << n;
                got = base, want = base;
                mmx(got.data() + offset, src.data(), n, uint32_t(o));
                // The walk depends on the address of want, which has to match got modulo 8.
                RefMmxRow(e.mode, e.v, want.data() + offset, src.data(), n, o);
                ASSERT_EQ(got, want) << "mmx mode " << e.mode << " variant " << int(e.v) << " n " << n << " offset "
                                     << offset;
            }
    }
}

// Through BlendBlt under the words 0 and MMX with extensions: a picture of
// odd width drawn at an odd column, so the pair split changes row by row.
TEST_F(BlendModesLowTest, BlendBltUnderInjectedWords) {
    std::mt19937 rng(7);
    // With 13 words to a row, each row starts 52 bytes after the last and alternates between
    // aligned and unaligned.
    const int w = 13, h = 5;
    std::vector<uint32_t> src(size_t(w) * h);
    for (auto& p : src) p = RandomPixel(rng);
    std::vector<uint32_t> base(size_t(w) * h);
    for (auto& p : base) p = rng();
    // The slots are global; later tests in the process need the forms found here.
    const KernelSlotSet saved = PixelKernelSlots;
    for (uint32_t word : {0u, kCpuMmx | kCpuMmxExt}) {
        // The plain forms go in first, so slots the SIMD step leaves alone do not keep a form from
        // the previous word.
        InstallPlainForms(PixelKernelSlots);
        InstallSimdForms(PixelKernelSlots, word);
        for (int mode = 0; mode < 16; ++mode)
            for (int v = 0; v < 4; ++v)
                for (int o : {255, 77}) {
                    if ((o == 255) == IsOpacity(V(v))) continue;
                    const bool keep = IsKeep(V(v));
                    std::vector<uint32_t> got = base, want = base;
                    // Heap blocks share their alignment, so the rows of want
                    // sit at the same address mod 8 as those of got.
                    ASSERT_EQ(reinterpret_cast<uintptr_t>(got.data()) & 7, reinterpret_cast<uintptr_t>(want.data()) & 7);
                    // Source columns 1 to 9 land at columns 3 to 11.
                    EXPECT_TRUE(BlendBlt({got.data(), 4 * w, w, h}, 3, 0, {src.data(), 4 * w, w, h}, 1, 0, 10, h, mode,
                                         o, keep));
                    if (mode == 13) {
                        EXPECT_EQ(got, base);
                        continue;
                    }
                    for (int y = 0; y < h; ++y) {
                        uint32_t* row = want.data() + size_t(y) * w + 3;
                        const uint32_t* s = src.data() + size_t(y) * w + 1;
                        // Mode 0 Plain has no row function; the blit copies whole pixels instead.
                        if (mode == 0 && V(v) == V::Plain) {
                            std::copy(s, s + 9, row);
                        } else if (word & kCpuMmx) {
                            RefMmxRow(mode, V(v), row, s, 9, o);
                        } else {
                            for (int i = 0; i < 9; ++i) row[i] = RefPortable(mode, V(v), row[i], s[i], o);
                        }
                    }
                    EXPECT_EQ(got, want) << "word " << word << " mode " << mode << " variant " << v;
                }
    }
    PixelKernelSlots = saved;
}

}  // namespace
