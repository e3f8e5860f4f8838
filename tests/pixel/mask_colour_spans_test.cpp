/*
 * Checks the kernels that blend one solid colour into a row of pixels, either weighted by a byte
 * mask or at a single opacity. The reference functions redo the arithmetic one channel at a time,
 * taking the variant from the kMembers table. TheCases fixes results worked out by hand, above all
 * where plain and MMX forms differ on purpose. RowsMatchTheReferences runs each kernel and its
 * reference over random rows of many lengths, and SlotsHoldTheirForms ties the routines to their
 * kernel slots.
 */
#include "pixel/mask_colour_spans.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <random>
#include <string>
#include <vector>

#include "pixel/kernel_slots.h"
#include "pixel/kernel_tables.h"
#include "pixel/support/installed_forms.h"
#include "pixel/support/span_rows.h"

namespace {

class MaskColourSpansTest : public ::testing::Test {
protected:
    void SetUp() override { EnsureKernelsInstalled(); }
};

using MaskFn = void (*)(uint32_t*, const uint8_t*, int32_t, uint32_t);
using MaskOpFn = void (*)(uint32_t*, const uint8_t*, int32_t, uint32_t, int32_t);
using SolidFn = void (*)(uint32_t*, int32_t, uint32_t, int32_t);

// What becomes of the destination: its alpha is set to 0, its alpha is kept, weight and alpha come
// from the compositing tables, or the colour is added to a dimmed destination with saturation.
enum class Dst { Cleared, Kept, Table, AddOver };

// The members' axes in slot order, as the slots list them.
struct Member {
    // Counts from 1. The member sits at kMembers[number - 1], and its slot is MaskColour1 + number
    // - 1.
    int number;
    // The mask has 65 levels, 0 to 64, and larger bytes count as 64; otherwise it uses the full
    // byte range.
    bool k65;
    // Also decides the signature: members with opacity take one more argument, and Call picks the
    // cast by this flag.
    bool opacity;
    Dst dst;
    // Stored without its real type, so it has to be cast back to the exact signature before it is
    // called.
    AnyKernel kernel;
};
// The order matters: the tests use kMembers[9] for member 10 and kMembers[10] for member 11.
// Members 13 to 16 are the opacity versions of 9 to 12, so the opacity flag does not simply
// alternate down the table.
const Member kMembers[] = {
    {1, false, false, Dst::Cleared, AsKernel(&MaskColourSpan1)},
    {2, false, true, Dst::Cleared, AsKernel(&MaskColourSpan2)},
    {3, true, false, Dst::Cleared, AsKernel(&MaskColourSpan3)},
    {4, true, true, Dst::Cleared, AsKernel(&MaskColourSpan4)},
    {5, false, false, Dst::Kept, AsKernel(&MaskColourSpan5)},
    {6, false, true, Dst::Kept, AsKernel(&MaskColourSpan6)},
    {7, true, false, Dst::Kept, AsKernel(&MaskColourSpan7)},
    {8, true, true, Dst::Kept, AsKernel(&MaskColourSpan8)},
    {9, false, false, Dst::Table, AsKernel(&MaskColourSpan9)},
    {10, true, false, Dst::Table, AsKernel(&MaskColourSpan10)},
    {11, false, false, Dst::AddOver, AsKernel(&MaskColourSpan11)},
    {12, true, false, Dst::AddOver, AsKernel(&MaskColourSpan12)},
    {13, false, true, Dst::Table, AsKernel(&MaskColourSpan13)},
    {14, true, true, Dst::Table, AsKernel(&MaskColourSpan14)},
    {15, false, true, Dst::AddOver, AsKernel(&MaskColourSpan15)},
    {16, true, true, Dst::AddOver, AsKernel(&MaskColourSpan16)},
};

// Casts back to the type the kernel was defined with, since calling through another function type
// is undefined. For members without opacity, op is ignored.
void Call(const Member& m, uint32_t* d, const uint8_t* mask, int32_t n, uint32_t c, int32_t op) {
    if (m.opacity) {
        reinterpret_cast<MaskOpFn>(m.kernel)(d, mask, n, c, op);
    } else {
        reinterpret_cast<MaskFn>(m.kernel)(d, mask, n, c);
    }
}

// The plain members, one channel at a time.
uint32_t RefMember(const Member& mb, uint32_t d, uint32_t col, int byte, int op) {
    // The clamp comes before the opacity. Because the product is divided by 256 and cut, opacity
    // 255 does not keep full coverage: 255 * 255 / 256 = 254, and on 65 levels 255 * 64 / 256 =
    // 63.
    int m = mb.k65 ? std::min(byte, 64) : byte;
    if (mb.opacity) m = op * m / 256;
    const int div = mb.k65 ? 64 : 256, da = Chan(d, 3);
    int c[4] = {};
    switch (mb.dst) {
    case Dst::Cleared:
    case Dst::Kept:
        for (int i = 0; i < 3; ++i) c[i] = Mix(Chan(d, i), Chan(col, i), m, div);
        c[3] = mb.dst == Dst::Kept ? da : 0;
        break;
    case Dst::Table: {
        // Table weights run to 255 whichever mask is used, so the mix below divides by 256 even
        // for 65 levels.
        const int w = mb.k65 ? SourceWeightTable65[m][da] : SourceWeightTable[m][da];
        for (int i = 0; i < 3; ++i) c[i] = Mix(Chan(d, i), Chan(col, i), w, 256);
        c[3] = mb.k65 ? OutAlphaTable65[m][da] : OutAlphaTable[m][da];
        break;
    }
    case Dst::AddOver: {
        // Stretches 65 levels to 0..255. Level 32 gives 128, and level 64 gives 256 - (256 >> 8) =
        // 255, which keeps 255 - big from going negative.
        const int big = mb.k65 ? 4 * m - (4 * m >> 8) : m;
        // The colour term uses the unstretched weight with its own divisor, and both terms are cut
        // separately. At coverage 0 the destination is still scaled by 255 / 256, so 255 becomes
        // 254.
        for (int i = 0; i < 3; ++i) c[i] = std::min(255, Chan(col, i) * m / div + Chan(d, i) * (255 - big) / 256);
        // The cut product can push the sum past a byte: da 128 and big 255 give 128 + 255 - 127 =
        // 256, hence the min.
        c[3] = std::min(255, da + big - da * big / 256);
        break;
    }
    }
    return FromChans(c);
}

// min(255, x - x * w / div + add) with add = c * w / div on the colours.
uint32_t RefSubtracting(uint32_t d, uint32_t col, int w, int div, int alpha_add) {
    int c[4];
    // Taking the cut product away from x, instead of scaling x by the remaining weight, leaves x
    // untouched at w = 0. This is what separates the MMX add-overs from the plain ones.
    for (int i = 0; i < 3; ++i) c[i] = std::min(255, Chan(d, i) - Chan(d, i) * w / div + Chan(col, i) * w / div);
    // The alpha addend is passed in because it depends on the weight alone and not on the alpha
    // byte of the colour.
    c[3] = std::min(255, Chan(d, 3) - Chan(d, 3) * w / div + alpha_add);
    return FromChans(c);
}

TEST_F(MaskColourSpansTest, TheCases) {
    // Member 1: full mask, white over black gives 254, alpha cleared.
    uint32_t d = 0xFF000000;
    const uint8_t full = 255, zero = 0;
    MaskColourSpan1(&d, &full, 1, 0xFFFFFFFF);
    EXPECT_EQ(d, 0x00FEFEFEu);
    // The plain add-overs still write floor(d * 255 / 256) at coverage 0;
    // the MMX member 12 keeps 255.
    for (const Member& mb : kMembers) {
        if (mb.dst != Dst::AddOver) continue;
        d = 0x80FFFFFF;
        // The opacity of 200 has no effect here: 200 * 0 / 256 is 0, so members with and without
        // opacity must give the same pixel.
        Call(mb, &d, &zero, 1, 0xFF123456, 200);
        EXPECT_EQ(d, 0x80FEFEFEu) << mb.number;
    }
    d = 0x80FFFFFF;
    MaskColourSpan12Mmx(&d, &zero, 1, 0xFF123456);
    EXPECT_EQ(d, 0x80FFFFFFu);
    // 65 levels: full coverage 64 adds M = 255; a byte above 64 counts as 64.
    uint32_t a[2] = {0x00000000, 0x00000000};
    const uint8_t m65[2] = {64, 200};
    // The colour has alpha 0, yet both results are opaque, because the added alpha comes from the
    // coverage.
    MaskColourSpan12(a, m65, 2, 0x00FFFFFF);
    EXPECT_EQ(a[0], 0xFFFFFFFFu);
    EXPECT_EQ(a[1], 0xFFFFFFFFu);

    // MMX member 3 mixes alpha toward the colour's, where the plain one clears it.
    uint32_t p3[2] = {0x80000000, 0x80000000};
    const uint8_t m3[2] = {64, 32};
    // The second pixel is at half coverage, k = 32: alpha 128 + (255 - 128) * 32 / 64 = 191, which
    // is 0xBF, and each colour channel is half of the target.
    MaskColourSpan3Mmx(p3, m3, 2, 0xFF402010);
    EXPECT_EQ(p3[0], 0xFF402010u);
    EXPECT_EQ(p3[1], 0xBF201008u);
    // The first pixel already equals the colour, so another pass at full coverage can change
    // nothing but the alpha.
    MaskColourSpan3(p3, m3, 1, 0xFF402010);
    EXPECT_EQ(p3[0], 0x00402010u);

    // MMX member 10 leaves an empty pair alone; the plain member and a last
    // odd pixel move a transparent destination's colour (weight 255).
    uint32_t row[3] = {0x00102030, 0x00102030, 0x00102030}, plain = row[0];
    const uint8_t empty[3] = {0, 0, 0};
    // With a count of 3, pixels 0 and 1 form the empty pair and pixel 2 has no partner, so it goes
    // the way of the plain member.
    MaskColourSpan10Mmx(row, empty, 3, 0xFFFFFFFF);
    MaskColourSpan10(&plain, empty, 1, 0xFFFFFFFF);
    EXPECT_EQ(plain, 0x00FEFEFEu);
    EXPECT_EQ(std::vector<uint32_t>(row, row + 3), (std::vector<uint32_t>{0x00102030, 0x00102030, plain}));

    // Solid composite: the plain alpha 255 - floor(255 * 254 / 256) = 2, the
    // MMX alpha OutAlphaTable[1][0] = 1.
    uint32_t s1 = 0x00000000, s2 = 0x00000000;
    SolidBlendSpanComposite(&s1, 1, 0x00FFFFFF, 1);
    SolidBlendSpanCompositeMmx(&s2, 1, 0x00FFFFFF, 1);
    EXPECT_EQ(s1 >> 24, 2u);
    EXPECT_EQ(s2 >> 24, 1u);
    // Both forms take the colour weight from the same table entry, so the difference is confined
    // to the alpha.
    EXPECT_EQ(s1 & 0xFFFFFF, s2 & 0xFFFFFF);
    // A full MMX add-over (w = 256) gives the colour, opaque: the whole
    // raised weight adds to the alpha.
    uint32_t s3 = 0x00000000;
    SolidBlendSpanAddOverMmx(&s3, 1, 0x00204060, 255);
    EXPECT_EQ(s3, 0xFF204060u);
}

// Every member and form against its reference: counts -2..67 at offsets
// 0-3, the mask ending where its block ends, the other pixels kept.
TEST_F(MaskColourSpansTest, RowsMatchTheReferences) {
    // The fixed seed makes a failing row come back on each run.
    std::mt19937 rng(5108);
    // The lambdas below hold colour and op by reference, so the values drawn for each row reach
    // the kernel and its reference alike. Both must be declared before the cases and outlive them.
    uint32_t colour = 0;
    int op = 0;
    using Kernel = std::function<void(uint32_t*, const uint8_t*, int32_t)>;
    using Ref = std::function<uint32_t(const uint32_t* d, const uint8_t* m, int i, int n)>;
    struct Case {
        std::string name;
        bool k65;
        Kernel k;
        Ref ref;
    };
    std::vector<Case> cases;
    for (const Member& mb : kMembers)
        cases.push_back({"member " + std::to_string(mb.number), mb.k65,
                         [&, mb](uint32_t* d, const uint8_t* m, int32_t n) { Call(mb, d, m, n, colour, op); },
                         [&, mb](const uint32_t* d, const uint8_t* m, int i, int) {
                             return RefMember(mb, d[i], colour, m[i], op);
                         }});
    // The paired MMX members: an empty pair (both bytes 0) stays.
    auto empty_pair = [](const uint8_t* m, int i, int n) {
        // Pairs are counted from the start of the row, not from an aligned address. In a row of
        // 67, pixel 66 would need pixel 67, which is past the end, so it is never part of an empty
        // pair.
        const int mate = i % 2 ? i - 1 : i + 1;
        return mate < n && m[i] == 0 && m[mate] == 0;
    };
    cases.push_back({"member 3 MMX", true, [&](uint32_t* d, const uint8_t* m, int32_t n) { MaskColourSpan3Mmx(d, m, n, colour); },
                     [&](const uint32_t* d, const uint8_t* m, int i, int n) {
                         if (empty_pair(m, i, n)) return d[i];
                         const int k = std::min<int>(m[i], 64);
                         int c[4];
                         // All four channels are mixed, the alpha included, unlike RefMember,
                         // which clears it for this member.
                         for (int ch = 0; ch < 4; ++ch) c[ch] = Mix(Chan(d[i], ch), Chan(colour, ch), k, 64);
                         return FromChans(c);
                     }});
    cases.push_back({"member 10 MMX", true, [&](uint32_t* d, const uint8_t* m, int32_t n) { MaskColourSpan10Mmx(d, m, n, colour); },
                     [&](const uint32_t* d, const uint8_t* m, int i, int n) {
                         // One zero byte beside a non-zero one is not skipped: it still goes
                         // through the table, which can move a transparent destination.
                         // kMembers[9] is member 10.
                         return empty_pair(m, i, n) ? d[i] : RefMember(kMembers[9], d[i], colour, m[i], op);
                     }});
    cases.push_back({"member 12 MMX", true, [&](uint32_t* d, const uint8_t* m, int32_t n) { MaskColourSpan12Mmx(d, m, n, colour); },
                     [&](const uint32_t* d, const uint8_t* m, int i, int) {
                         const int k = std::min<int>(m[i], 64);
                         // The alpha addend is 4 * k without the step down to 255, so full
                         // coverage adds 256 and the min in RefSubtracting brings it back to 255.
                         return RefSubtracting(d[i], colour, k, 64, 4 * k);
                     }});
    // The solid blends, through the same rows (the mask unread).
    auto solid = [&](const char* name, SolidFn fn, std::function<uint32_t(uint32_t)> ref) {
        // fn and ref are parameters of solid, so the stored lambdas copy them; references would
        // dangle once solid returns.
        cases.push_back({name, false, [&, fn](uint32_t* d, const uint8_t*, int32_t n) { fn(d, n, colour, op); },
                         [ref](const uint32_t* d, const uint8_t*, int i, int) { return ref(d[i]); }});
    };
    solid("solid alpha kept", &SolidBlendSpanKeepAlpha, [&](uint32_t d) {
        int c[4];
        // Both products are added before the single division. The weights sum to 255 and not 256,
        // so even opacity 0 turns a channel of 255 into 254.
        for (int i = 0; i < 3; ++i) c[i] = (Chan(d, i) * (255 - op) + Chan(colour, i) * op) / 256;
        c[3] = Chan(d, 3);
        return FromChans(c);
    });
    for (bool mmx : {false, true})
        solid(mmx ? "solid composite MMX" : "solid composite", mmx ? &SolidBlendSpanCompositeMmx : &SolidBlendSpanComposite,
              [&, mmx](uint32_t d) {
                  const int da = Chan(d, 3);
                  int c[4];
                  for (int i = 0; i < 3; ++i) c[i] = Mix(Chan(d, i), Chan(colour, i), SourceWeightTable[op][da], 256);
                  c[3] = mmx ? OutAlphaTable[op][da] : 255 - (255 - da) * (255 - op) / 256;
                  return FromChans(c);
              });
    // A solid add-over equals member 11 with op as its mask byte. The final 0 is unused, because
    // that member takes no opacity.
    solid("solid add-over", &SolidBlendSpanAddOver, [&](uint32_t d) { return RefMember(kMembers[10], d, colour, op, 0); });
    solid("solid add-over MMX", &SolidBlendSpanAddOverMmx, [&](uint32_t d) {
        // Raises the upper half by one, so 127 stays 127, 128 becomes 129 and 255 becomes 256,
        // which makes the division by 256 exact at full opacity.
        const int w = op + (op >> 7);
        return RefSubtracting(d, colour, w, 256, w);
    });

    for (const Case& c : cases)
        for (int off = 0; off < 4; ++off)
            for (int n = -2; n <= 67; ++n) {
                colour = EdgyPixel(rng);
                const int pick = int(rng() % 4);
                // Forces the end values 0 and 255 in about a quarter of the rows each, as plain
                // random bytes would seldom hit them.
                op = pick == 0 ? 0 : pick == 1 ? 255 : int(rng() % 256);
                // A negative count gets buffers for 0 pixels while the kernel still receives the
                // negative n, and must write nothing.
                const size_t count = n < 0 ? 0 : size_t(n);
                // Many empty bytes (pairs of them), the ends, and 65-level
                // bytes past 64 now and then.
                Tail<uint8_t> mask(count, rng);
                for (auto& m : mask.block) {
                    // At least three bytes in eight are 0, so both bytes of a pair are 0 in no
                    // fewer than 9 of 64 pairs on average, which exercises the skip in the paired
                    // members.
                    const int r = int(rng() % 8);
                    m = r < 3 ? 0 : r == 3 ? (c.k65 ? 64 : 255) : r == 4 ? uint8_t(rng()) : uint8_t(rng() % (c.k65 ? 65 : 256));
                }
                // Leaves up to 3 pixels before the row and at least 5 after it. The whole vector
                // is compared, so a write outside the row fails too.
                std::vector<uint32_t> got(count + 8);
                for (auto& v : got) v = EdgyPixel(rng);
                // Has to be copied before the kernel runs, since the references need the old
                // destination pixels.
                std::vector<uint32_t> want = got;
                c.k(got.data() + off, mask.data(), n);
                // Updating want in place works because each reference reads just the destination
                // pixel it replaces.
                for (int i = 0; i < n; ++i) want[off + size_t(i)] = c.ref(want.data() + off, mask.data(), i, n);
                ASSERT_EQ(got, want) << c.name << " n " << n << " off " << off;
            }
}

TEST_F(MaskColourSpansTest, SlotsHoldTheirForms) {
    const KernelSlot first = KernelSlot::MaskColour1;
    for (const Member& mb : kMembers) {
        // Relies on the 16 mask slots following one another in the enum in member order.
        const auto slot = KernelSlot(int(first) + mb.number - 1);
        // The whole list is compared, so an additional form fails as well as a missing one. A
        // routine installed under two form labels is expected once.
        std::vector<AnyKernel> want{mb.kernel};
        if (mb.number == 3) want.push_back(AsKernel(&MaskColourSpan3Mmx));
        if (mb.number == 10) want.push_back(AsKernel(&MaskColourSpan10Mmx));
        if (mb.number == 12) want.push_back(AsKernel(&MaskColourSpan12Mmx));
        EXPECT_EQ(InstalledForms<AnyKernel>(slot), want) << mb.number;
    }
    EXPECT_EQ(InstalledForms<AnyKernel>(KernelSlot::SolidBlendKeepAlpha), std::vector<AnyKernel>{AsKernel(&SolidBlendSpanKeepAlpha)});
    EXPECT_EQ(InstalledForms<AnyKernel>(KernelSlot::SolidBlendComposite),
              (std::vector<AnyKernel>{AsKernel(&SolidBlendSpanComposite), AsKernel(&SolidBlendSpanCompositeMmx)}));
    EXPECT_EQ(InstalledForms<AnyKernel>(KernelSlot::SolidBlendAddOver),
              (std::vector<AnyKernel>{AsKernel(&SolidBlendSpanAddOver), AsKernel(&SolidBlendSpanAddOverMmx)}));
    // The MMX-extension forms are the MMX ones.
    KernelSlotSet set;
    InstallPlainForms(set);
    // Member 12 has an entry for the extension that points to the MMX routine, so its label
    // changes and its pointer does not. The solid add-over has no such entry and keeps the Mmx
    // label.
    InstallSimdForms(set, kCpuMmx | kCpuMmxExt);
    EXPECT_EQ(set.routine[int(KernelSlot::MaskColour12)], AsKernel(&MaskColourSpan12Mmx));
    EXPECT_EQ(set.form[int(KernelSlot::MaskColour12)], KernelForm::MmxExt);
    EXPECT_EQ(set.form[int(KernelSlot::SolidBlendAddOver)], KernelForm::Mmx);
}

}  // namespace
