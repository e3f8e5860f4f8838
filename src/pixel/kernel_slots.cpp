/*
 * Fills the table of row routines that pixel code calls through, and maps a blend, copy or scale
 * request to its slot in that table. Installation runs in two passes over the declared forms: the
 * plain pass writes every slot, then the processor pass overwrites those slots that have a form
 * the feature word allows. The lookups hold no state and return only a slot number, so a caller
 * gets whichever routine the slot holds when it reads it. The two masked copy rows are defined
 * here too.
 */
#include "pixel/kernel_slots.h"

#include <initializer_list>

#include "pixel/kernel_tables.h"

#if defined(__x86_64__) || defined(__i386__)
#include <x86intrin.h>
#endif

// While this is zero, InstallSimdPixelKernels adds only the Always forms and ReadTimeStampCounter
// returns 0, so it must be set before either is called.
uint32_t CpuFeatureFlags = 0;
// Static storage starts it zeroed: each routine is null and each form None until
// InstallPixelKernels runs, so no slot may be called before then.
KernelSlotSet PixelKernelSlots;

namespace {

// Takes the FromSource bits from s and keeps the other bits of d. With mask 0x00FFFFFF, source
// 0x11223344 over 0xAABBCCDD gives 0xAA223344. A count of zero or less writes nothing.
template <uint32_t FromSource>
void CopyMasked(uint32_t* d, const uint32_t* s, int32_t n) {
    auto one = [&](int32_t i) { d[i] = (s[i] & FromSource) | (d[i] & ~FromSource); };
    if (d < s) {
        for (int32_t i = 0; i < n; ++i) one(i);
    } else {
        // With d = s + 1, a forward pass would write d[0], which is s[1], before reading it, and
        // smear the first pixel along the row. Going from the end reads each source pixel before
        // it is overwritten.
        for (int32_t i = n - 1; i >= 0; --i) one(i);
    }
}

// Whether a rule's form is installed under a feature word.
bool RuleApplies(KernelForm form, uint32_t flags) {
    const bool mmx = flags & kCpuMmx, ext = flags & kCpuMmxExt, sse = flags & kCpuSse;
    switch (form) {
    case KernelForm::Always: return true;
    case KernelForm::Mmx: return mmx;
    case KernelForm::MmxExt: return mmx && ext;
    case KernelForm::SseLevel: return mmx && ext && sse;
    case KernelForm::Sse: return sse;
    case KernelForm::Cmov: return flags & kCpuCmov;
    default: return false;
    }
}

void Store(KernelSlotSet& set, int i, KernelForm form, AnyKernel routine) {
    set.routine[i] = routine;
    set.form[i] = form;
}

}  // namespace

void CopyColourRow(uint32_t* dst, const uint32_t* src, int32_t n, uint32_t) { CopyMasked<0x00FFFFFFu>(dst, src, n); }
void CopyAlphaRow(uint32_t* dst, const uint32_t* src, int32_t n, uint32_t) { CopyMasked<0xFF000000u>(dst, src, n); }

KernelSlot BlendSpanSlot(int mode, BlendVariant v) {
    using enum KernelSlot;
    constexpr KernelSlot kNo = None;
    // BlendSpanTable for modes 0 to 15, [mode][variant] in the order Plain,
    // Opacity, KeepAlpha, OpacityKeepAlpha.
    static constexpr KernelSlot kLowBlendSlots[16][4] = {
        {kNo, Blend0Opacity, CopyColour, Blend0OpacityKeepAlpha},
        {Blend1Plain, Blend1Opacity, Blend1Plain, Blend1Opacity},
        {Blend2Plain, Blend2Opacity, Blend2KeepAlpha, Blend2OpacityKeepAlpha},
        {Blend3Plain, Blend3Opacity, Blend3Plain, Blend3Opacity},
        {Blend4Plain, Blend4Opacity, Blend4KeepAlpha, Blend4OpacityKeepAlpha},
        {Blend5Plain, Blend5Opacity, Blend5KeepAlpha, Blend5OpacityKeepAlpha},
        {Blend6Plain, Blend6Opacity, Blend6KeepAlpha, Blend6OpacityKeepAlpha},
        {Blend7Plain, Blend7Opacity, Blend7KeepAlpha, Blend7OpacityKeepAlpha},
        {Blend8Plain, Blend8Opacity, Blend8KeepAlpha, Blend8OpacityKeepAlpha},
        {Blend9Plain, Blend9Opacity, Blend9KeepAlpha, Blend9OpacityKeepAlpha},
        {Blend10Plain, Blend10Opacity, Blend10KeepAlpha, Blend10OpacityKeepAlpha},
        {Blend11Plain, Blend11Opacity, Blend11KeepAlpha, Blend11OpacityKeepAlpha},
        {Blend12Plain, Blend12Opacity, Blend12Plain, Blend12Opacity},
        {kNo, kNo, kNo, kNo},
        {Blend14Plain, Blend14Opacity, Blend14Plain, Blend14Opacity},
        {Blend1Plain, Blend15Opacity, Blend1Plain, Blend15Opacity},
    };
    // Guards both the table index and the arithmetic below.
    if (mode < 0 || mode > 31) return KernelSlot::None;
    if (mode < 16) return kLowBlendSlots[mode][static_cast<int>(v)];
    // Mode 17 with variant 1 gives BlendHigh + 5. The last entry, mode 31 with variant 3, gives
    // BlendHigh + 63, just below CopyColour.
    return static_cast<KernelSlot>(static_cast<int>(BlendHigh) + (mode - 16) * 4 + static_cast<int>(v));
}

KernelSlot CopySpanSlot(int kind) {
    using enum KernelSlot;
    return kind == 1 ? CopyColour : kind == 2 ? CopyAlpha : None;
}

// Only modes 0 and 11 look at the filter, and there keep is tested first, so a KeepAlpha variant
// gets the same slot filtered or not.
KernelSlot ScaleRowSlot(int mode, BlendVariant v, bool filtered) {
    using enum KernelSlot;
    const bool full = v == BlendVariant::Plain || v == BlendVariant::KeepAlpha;
    const bool keep = v == BlendVariant::KeepAlpha || v == BlendVariant::OpacityKeepAlpha;
    switch (mode) {
    case 0:
        if (full) return keep ? Scale0Keep : filtered ? Scale0Bilinear : Scale0Nearest;
        return keep ? Scale0OpacityKeep : filtered ? Scale0OpacityBilinear : Scale0OpacityNearest;
    case 11:
        if (full) return keep ? Scale11Keep : filtered ? Scale11Bilinear : Scale11Nearest;
        return keep ? Scale11OpacityKeep : filtered ? Scale11OpacityBilinear : Scale11OpacityNearest;
    case 1: return full ? Scale1Full : Scale1Opacity;
    case 2: return full ? (keep ? Scale2Keep : Scale2Full) : (keep ? Scale2OpacityKeep : Scale2Opacity);
    case 3: return full ? Scale3Full : Scale3Opacity;
    case 12: return full ? Scale12Full : Scale12Opacity;
    case 14: return full ? Scale14Full : Scale14Opacity;
    case 15: return full ? Scale1Full : Scale15Opacity;
    default: return KernelSlot::None;
    }
}

// Overwrites every slot, so running it after InstallSimdForms would undo the processor's forms.
void InstallPlainForms(KernelSlotSet& set, SimdLevel level) {
    const KernelSlotDecl* decls = KernelSlotDecls(level);
    for (int i = 0; i < kKernelSlotCount; ++i)
        Store(set, i, KernelForm::Plain, decls[i].forms[static_cast<int>(KernelForm::Plain)]);
}

uint32_t InstallSimdForms(KernelSlotSet& set, uint32_t flags, SimdLevel level) {
    const KernelSlotDecl* decls = KernelSlotDecls(level);
    // Rule order: a later store to the same slot wins.
    for (KernelForm form : {KernelForm::Always, KernelForm::Mmx, KernelForm::MmxExt, KernelForm::SseLevel,
                            KernelForm::Sse, KernelForm::Cmov}) {
        // The rules are not nested: a word with MMX and SSE but no MMX extensions runs Mmx and
        // Sse, yet skips MmxExt and SseLevel.
        if (!RuleApplies(form, flags)) continue;
        for (int i = 0; i < kKernelSlotCount; ++i)
            if (AnyKernel routine = decls[i].forms[static_cast<int>(form)]) Store(set, i, form, routine);
    }
    return flags & kCpuMmx;
}

void InstallPixelKernels() {
    InstallPlainForms(PixelKernelSlots);
    BuildPixelTables();
}

uint32_t InstallSimdPixelKernels() {
    return InstallSimdForms(PixelKernelSlots, CpuFeatureFlags);
}

uint64_t ReadTimeStampCounter() {
#if defined(__x86_64__) || defined(__i386__)
    if (CpuFeatureFlags & kCpuTsc) return __rdtsc();
#endif
    return 0;
}
