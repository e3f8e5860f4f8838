/*
 * Checks which routine and form label each kernel slot receives under a given CPU feature word.
 * The name lists hold what the installers should do, and Expected turns a word into one form per
 * slot by applying the lists in order, later ones overwriting earlier. The tests compare that with
 * a KernelSlotSet filled by InstallPlainForms and then InstallSimdForms, an order the sets depend
 * on. Others check the slot declarations and the lookup from mode and variant to slot. The last
 * one works on the global PixelKernelSlots and has to put it back.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "display/support/bg_helpers.h"
#include "pixel/blend_blt.h"
#include "pixel/kernel_slots.h"

namespace {

using Names = std::vector<std::string>;

// Searches the declarations in order and skips entries without a name. A misspelt name is reported
// by ADD_FAILURE, which does not stop the test, so the caller still receives KernelSlot::None and
// carries on.
KernelSlot Named(const std::string& name) {
    const KernelSlotDecl* decls = KernelSlotDecls();
    for (int i = 0; i < kKernelSlotCount; ++i)
        if (decls[i].name && name == decls[i].name) return static_cast<KernelSlot>(i);
    ADD_FAILURE() << "no slot " << name;
    return KernelSlot::None;
}

// The slots each rule writes, written out from the kernel families' lists.
const Names& AlwaysSlots() {
    static const Names n = {"DecodeGolombFirstPlane", "DecodeGolombPlane", "RingWindowDecompress"};
    return n;
}
const Names& MmxSlots() {
    // The lambda runs once, on the first call, and later calls return the same vector. The order
    // of the names does not matter, since mark looks each one up by name.
    static const Names n = [] {
        Names v = {"Blend0Opacity", "Blend2Plain", "Blend2Opacity", "Blend2KeepAlpha", "Blend3Plain",
                   "Blend8Plain", "Blend8KeepAlpha", "Blend9Plain", "Blend9KeepAlpha",
                   "Blend11Plain", "Blend11Opacity", "Blend11KeepAlpha", "Blend12Plain",
                   "Scale0Nearest", "Scale0Bilinear", "Scale0OpacityNearest", "Scale0OpacityBilinear", "Scale2Full",
                   "Scale11Nearest", "Scale11Bilinear", "Scale11OpacityBilinear",
                   "Affine0Plain", "Affine0Opacity", "AffineBilinearCopy", "AffineBilinear0Opacity",
                   "AffineBilinear11Plain", "AffineBilinear11Opacity", "DoubleRow", "DoubleRowReverse", "AverageRows",
                   "CrossFadeColour", "BuildTransitionRamp", "RuleFadeColour", "RuleFadeColourThresholds",
                   "MaskColour3", "MaskColour10", "MaskColour12", "SolidBlendKeepAlpha", "SolidBlendComposite",
                   "SolidBlendAddOver", "FillSpan", "SetColourSpan",
                   "Bgr24ToXrgb32", "DitherToRgb565", "DitherToRgb555",
                   "DecodeGolombFirstPlane", "DecodeGolombPlane", "DecodeBlockLine",
                   "ApplyGammaPremultiplied", "ComposeDeltaRows3", "ComposeDeltaRows4"};
        // Adds 4 * 2 = 8 names, from BlurWindow16Xrgb to BlurColumn32Argb.
        for (const char* pass : {"16Xrgb", "32Xrgb", "16Argb", "32Argb"}) {
            v.push_back(std::string("BlurWindow") + pass);
            v.push_back(std::string("BlurColumn") + pass);
        }
        // Twenty modes with four variants each add 80 names, such as Blend4Plain. Modes with an
        // MMX form for just some variants are spelled out in the list above instead.
        for (int mode : {4, 5, 6, 10, 16, 17, 18, 19, 20, 21, 22, 23, 24, 25, 26, 27, 28, 29, 30, 31})
            for (const char* variant : {"Plain", "Opacity", "KeepAlpha", "OpacityKeepAlpha"})
                v.push_back("Blend" + std::to_string(mode) + variant);
        return v;
    }();
    return n;
}
const Names& MmxExtSlots() {
    static const Names n = [] {
        // Each name here is also in MmxSlots, so this list replaces MMX forms and never fills a
        // slot that would otherwise stay plain.
        Names v = {"Blend0Opacity", "Blend2Plain", "Blend2Opacity", "Blend2KeepAlpha", "Blend3Plain",
                   "Blend11Plain", "Blend11Opacity", "Blend11KeepAlpha", "Blend12Plain",
                   "DecodeGolombFirstPlane", "DecodeGolombPlane",
                   "CrossFadeColour", "RuleFadeColour", "RuleFadeColourThresholds",
                   "MaskColour3", "MaskColour10", "MaskColour12"};
        for (const char* pass : {"16Xrgb", "32Xrgb", "16Argb", "32Argb"}) {
            v.push_back(std::string("BlurWindow") + pass);
            v.push_back(std::string("BlurColumn") + pass);
        }
        return v;
    }();
    return n;
}
// DecodeBlockLine is absent from MmxExtSlots, so it goes straight from its MMX form to this one;
// the two blur windows pass through the extension form first.
const Names kSseLevelSlots = {"BlurWindow16Xrgb", "BlurWindow16Argb", "DecodeBlockLine"};
// FillSpan is in MmxSlots too and changes from the MMX to the SSE form when both bits are set.
// FillSpanStream is in no other list, so it stays plain without SSE.
const Names kSseSlots = {"FillSpan", "FillSpanStream"};
const Names kCmovSlots = {"ColourKeySpan"};

// The form every slot should hold under a word, applying the rules by hand.
std::vector<KernelForm> Expected(uint32_t word) {
    // Starting from Plain gives the right answer for slots that no list names, whatever the word.
    std::vector<KernelForm> f(kKernelSlotCount, KernelForm::Plain);
    // Overwrites whatever form the slot had, so the order of the calls below decides which form
    // wins when a slot is in several lists.
    auto mark = [&](const Names& names, KernelForm form) {
        for (const auto& n : names) f[static_cast<int>(Named(n))] = form;
    };
    const bool mmx = word & kCpuMmx, ext = word & kCpuMmxExt, sse = word & kCpuSse;
    // Has to come before the MMX step: the two Golomb slots are in both lists and must end as Mmx
    // when that bit is set, while RingWindowDecompress keeps Always under any word.
    mark(AlwaysSlots(), KernelForm::Always);
    if (mmx) mark(MmxSlots(), KernelForm::Mmx);
    // The extension bit counts only together with MMX. A word with just kCpuMmxExt leaves these
    // slots as they were, which is Plain or Always.
    if (mmx && ext) mark(MmxExtSlots(), KernelForm::MmxExt);
    if (mmx && ext && sse) mark(kSseLevelSlots, KernelForm::SseLevel);
    // Unlike the SSE-level forms, these need no MMX bit: kCpuSse alone is enough. The step follows
    // the MMX one so that FillSpan ends as Sse when both apply.
    if (sse) mark(kSseSlots, KernelForm::Sse);
    if (word & kCpuCmov) mark(kCmovSlots, KernelForm::Cmov);
    return f;
}

TEST(KernelSlots, EveryFamilyDeclaredOnce) {
    const KernelSlotDecl* decls = KernelSlotDecls();
    std::map<uint8_t, int> per_family;
    std::set<std::string> names;
    for (int i = 0; i < kKernelSlotCount; ++i) {
        // ASSERT rather than EXPECT, because the name goes into a std::string and into the
        // messages below, and neither may be given a null pointer.
        ASSERT_NE(decls[i].name, nullptr) << "slot " << i << " not declared";
        // insert returns false in second when the name is already in the set, so a duplicate fails
        // here. Named relies on this, as it stops at the first match.
        EXPECT_TRUE(names.insert(decls[i].name).second) << decls[i].name;
        EXPECT_NE(decls[i].forms[static_cast<int>(KernelForm::Plain)], nullptr) << decls[i].name;
        // Walks the family bits one by one up to kFamilyUnused, which therefore has to be the
        // highest. It must also stay below 0x80, because shifting a uint8_t past that gives 0 and
        // the loop would not end.
        for (uint8_t bit = 1; bit <= kFamilyUnused; bit <<= 1)
            if (decls[i].families & bit) ++per_family[bit];
        // The MMX-extension and SSE-level forms never come without the MMX form.
        if (decls[i].forms[static_cast<int>(KernelForm::MmxExt)] || decls[i].forms[static_cast<int>(KernelForm::SseLevel)]) {
            EXPECT_NE(decls[i].forms[static_cast<int>(KernelForm::Mmx)], nullptr) << decls[i].name;
        }
    }
    // A slot counts once for each family bit it carries, so these totals can add up to more than
    // the number of slots. Adding or moving a slot means changing the number here.
    EXPECT_EQ(per_family[kFamilyBlendSpan], 112);
    EXPECT_EQ(per_family[kFamilyCopySpan], 2);
    EXPECT_EQ(per_family[kFamilyScaleRow], 25);
    EXPECT_EQ(per_family[kFamilyBlurPass], 8);
    EXPECT_EQ(per_family[kFamilyInner], 2);
    EXPECT_EQ(per_family[kFamilyUnused], 111);
    // This slot carries two family bits because blend mode 0 with alpha kept is the same operation
    // as a colour copy; the next test checks that both lookups reach one slot.
    EXPECT_EQ(decls[static_cast<int>(KernelSlot::CopyColour)].families, kFamilyBlendSpan | kFamilyCopySpan);
}

TEST(KernelSlots, SharedEntriesReachOneSlot) {
    using V = BlendVariant;
    std::set<KernelSlot> blend;
    for (int mode = 0; mode < 32; ++mode)
        for (int v = 0; v < 4; ++v) {
            // There are 32 * 4 = 128 mode and variant pairs, but the set drops repeats, so the 112
            // expected below counts distinct slots and must agree with the family total above.
            const KernelSlot s = BlendSpanSlot(mode, V(v));
            if (s == KernelSlot::None) continue;
            blend.insert(s);
            EXPECT_TRUE(KernelSlotDecls()[static_cast<int>(s)].families & kFamilyBlendSpan) << mode << " " << v;
        }
    EXPECT_EQ(blend.size(), 112u);
    struct Same {
        int mode_a;
        V a;
        int mode_b;
        V b;
    };
    // Each row names two pairs that must share a slot. Mode 15 borrows the plain slot of mode 1
    // for Plain and KeepAlpha, yet has an opacity slot of its own, as checked further down.
    for (const Same& c : {Same{1, V::KeepAlpha, 1, V::Plain}, Same{1, V::OpacityKeepAlpha, 1, V::Opacity},
                          Same{3, V::KeepAlpha, 3, V::Plain}, Same{3, V::OpacityKeepAlpha, 3, V::Opacity},
                          Same{12, V::KeepAlpha, 12, V::Plain}, Same{14, V::OpacityKeepAlpha, 14, V::Opacity},
                          Same{15, V::Plain, 1, V::Plain}, Same{15, V::KeepAlpha, 1, V::Plain},
                          Same{15, V::OpacityKeepAlpha, 15, V::Opacity}})
        EXPECT_EQ(BlendSpanSlot(c.mode_a, c.a), BlendSpanSlot(c.mode_b, c.b)) << c.mode_a;
    EXPECT_EQ(BlendSpanSlot(0, V::KeepAlpha), CopySpanSlot(1));
    EXPECT_NE(BlendSpanSlot(2, V::KeepAlpha), BlendSpanSlot(2, V::Plain));
    EXPECT_NE(BlendSpanSlot(15, V::Opacity), BlendSpanSlot(1, V::Opacity));
    // None is the answer both for modes without a span and for numbers outside 0 to 31, so a
    // caller has to test for it before using the result as an index.
    for (int v = 0; v < 4; ++v) EXPECT_EQ(BlendSpanSlot(13, V(v)), KernelSlot::None);
    EXPECT_EQ(BlendSpanSlot(0, V::Plain), KernelSlot::None);
    EXPECT_EQ(BlendSpanSlot(32, V::Plain), KernelSlot::None);
    EXPECT_EQ(BlendSpanSlot(-1, V::Plain), KernelSlot::None);
    EXPECT_EQ(CopySpanSlot(3), KernelSlot::None);

    std::set<KernelSlot> scale;
    for (int mode = 0; mode < 32; ++mode)
        for (int v = 0; v < 4; ++v)
            for (bool filtered : {false, true})
                if (KernelSlot s = ScaleRowSlot(mode, V(v), filtered); s != KernelSlot::None) {
                    scale.insert(s);
                    // Compares the whole family field instead of one bit: a scale slot may not
                    // belong to a second family, while a blend slot may.
                    EXPECT_EQ(KernelSlotDecls()[static_cast<int>(s)].families, kFamilyScaleRow);
                }
    EXPECT_EQ(scale.size(), 25u);
    // Here the filter flag makes no difference to the slot: mode 15 with filtering lands on the
    // unfiltered slot of mode 1. Mode 0 Plain, two lines down, does have separate slots for the
    // two.
    EXPECT_EQ(ScaleRowSlot(15, V::KeepAlpha, true), ScaleRowSlot(1, V::Plain, false));
    EXPECT_EQ(ScaleRowSlot(2, V::Plain, true), ScaleRowSlot(2, V::Plain, false));
    EXPECT_NE(ScaleRowSlot(0, V::Plain, true), ScaleRowSlot(0, V::Plain, false));
    EXPECT_EQ(ScaleRowSlot(0, V::KeepAlpha, true), ScaleRowSlot(0, V::KeepAlpha, false));
    EXPECT_EQ(ScaleRowSlot(5, V::Plain, false), KernelSlot::None);
}

TEST(KernelSlots, RulesUnderInjectedWords) {
    const uint32_t mmx = kCpuMmx, ext = kCpuMmxExt, sse = kCpuSse, cmov = kCpuCmov;
    // Includes words whose bits lack a partner, such as the extension without MMX or SSE without
    // the extension, to show that a form needing several bits is not installed on some of them.
    const uint32_t words[] = {0,          mmx,       mmx | ext,        mmx | ext | sse, mmx | sse,
                              ext,        sse,       sse | ext,        cmov,            ext | cmov,
                              0x30000,    0x1FFFFFF, mmx | ext | cmov, 0xFFFFFFFF,      kCpuTsc | kCpuSse2};
    const KernelSlotDecl* decls = KernelSlotDecls();
    for (uint32_t word : words) {
        KernelSlotSet set;
        // The fill pattern makes a slot that InstallPlainForms fails to write show up as a wrong
        // form, instead of passing by chance on leftover memory.
        std::memset(&set, 0xAB, sizeof set);
        InstallPlainForms(set);
        for (int i = 0; i < kKernelSlotCount; ++i) ASSERT_EQ(set.form[i], KernelForm::Plain);
        // The result is the MMX bit of the word, not a sign that something was installed: kCpuSse
        // alone installs the SSE forms and still returns 0.
        EXPECT_EQ(InstallSimdForms(set, word), word & kCpuMmx);
        const std::vector<KernelForm> want = Expected(word);
        for (int i = 0; i < kKernelSlotCount; ++i) {
            EXPECT_EQ(set.form[i], want[i]) << decls[i].name << " under 0x" << std::hex << word;
            // Label and pointer are checked separately, since a slot could carry the right form
            // name with the routine of another form.
            EXPECT_EQ(set.routine[i], decls[i].forms[static_cast<int>(want[i])]) << decls[i].name;
        }
    }
}

TEST(KernelSlots, BuiltSlotsHoldRoutines) {
    KernelSlotSet set;
    InstallPlainForms(set);
    EXPECT_EQ(set.routine[static_cast<int>(KernelSlot::CopyColour)], AsKernel(&CopyColourRow));
    EXPECT_EQ(set.routine[static_cast<int>(KernelSlot::CopyAlpha)], AsKernel(&CopyAlphaRow));
    EXPECT_NE(set.routine[static_cast<int>(KernelSlot::EmptyKernel)], nullptr);
    // The 16 modes with 4 variants cover 64 slots, whose routines come from AlphaModePlainRow by
    // number, so a mix-up of mode or variant appears as a different pointer.
    for (int mode = 16; mode <= 31; ++mode)
        for (int v = 0; v < 4; ++v) {
            const int i = static_cast<int>(BlendSpanSlot(mode, BlendVariant(v)));
            EXPECT_EQ(set.routine[i], AsKernel(AlphaModePlainRow(mode, BlendVariant(v))));
        }
    // Installs over the plain set already present; the SIMD step replaces single slots and relies
    // on the plain step for the rest.
    InstallSimdForms(set, kCpuMmx);
    for (int mode = 16; mode <= 31; ++mode)
        for (int v = 0; v < 4; ++v) {
            const int i = static_cast<int>(BlendSpanSlot(mode, BlendVariant(v)));
            EXPECT_EQ(set.routine[i], AsKernel(AlphaModeMmxRow(mode, BlendVariant(v))));
        }
}

// Every slot holds a routine under any feature word: no kernel is missing.
TEST(KernelSlots, NoSlotStaysNull) {
    const KernelSlotDecl* decls = KernelSlotDecls();
    for (uint32_t word : {0u, kCpuMmx, kCpuMmx | kCpuMmxExt, kCpuMmx | kCpuMmxExt | kCpuSse, kCpuSse | kCpuCmov,
                          0xFFFFFFFFu}) {
        KernelSlotSet set;
        InstallPlainForms(set);
        InstallSimdForms(set, word);
        for (int i = 0; i < kKernelSlotCount; ++i)
            EXPECT_NE(set.routine[i], nullptr) << decls[i].name << " under 0x" << std::hex << word;
    }
}

class LiveKernelSlots : public BgTestBase {};

// The live slots are the rules applied to the start-up word; swapping in the
// set of another word changes what BlendBlt draws.
TEST_F(LiveKernelSlots, BlendBltReadsTheSlots) {
    // Creates a picture before PixelKernelSlots is read or drawn with.
    NewBg(1, 1, false);
    KernelSlotSet want;
    InstallPlainForms(want);
    InstallSimdForms(want, CpuFeatureFlags);
    for (int i = 0; i < kKernelSlotCount; ++i) {
        EXPECT_EQ(want.routine[i], PixelKernelSlots.routine[i]) << KernelSlotDecls()[i].name;
        EXPECT_EQ(want.form[i], PixelKernelSlots.form[i]) << KernelSlotDecls()[i].name;
    }

    // PixelKernelSlots is global and draw overwrites it, so the start-up set is kept here and put
    // back before the results are checked.
    const KernelSlotSet saved = PixelKernelSlots;
    auto draw = [](uint32_t word) {
        // Reinstalling the plain forms first clears what the start-up word or an earlier draw left
        // behind; otherwise draw(0) would still run SIMD routines.
        InstallPlainForms(PixelKernelSlots);
        InstallSimdForms(PixelKernelSlots, word);
        uint32_t d = 0x80406080u, s = 0xC0A02010u;
        // EXPECT is needed here: a failing ASSERT returns without a value, which does not compile
        // in a lambda that returns the pixel.
        EXPECT_TRUE(BlendBlt({&d, 4, 1, 1}, 0, 0, {&s, 4, 1, 1}, 0, 0, 1, 1, 21, 255, false));
        return d;
    };
    const uint32_t plain = draw(0), mmx = draw(kCpuMmx);
    PixelKernelSlots = saved;
    EXPECT_EQ(plain, AlphaModePlainPixel(21, BlendVariant::Plain, 0x80406080u, 0xC0A02010u, 255));
    EXPECT_EQ(mmx, AlphaModeMmxPixel(21, BlendVariant::Plain, 0x80406080u, 0xC0A02010u, 255));
    // Shows that the chosen pixels tell the two forms apart. With pixels on which both agree, the
    // checks above would pass even if BlendBlt ignored the slots.
    EXPECT_NE(plain, mmx);
}

}  // namespace
