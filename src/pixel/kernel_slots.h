// The process-wide kernel slots: every row routine is called through a
// slot read at the moment of the call, filled once at the first picture
// construction with the plain routines and then with the processor's forms.
// The slots, the families that read them and the forms each slot can take
// are declared once, in one table (kernel_slot_table.cpp); the installer
// walks that table.
#pragma once
#include <cstdint>

#include "pixel/blend_modes_alpha.h"
#include "pixel/simd_level.h"

// CpuFeatureFlags bits that choose kernels.
constexpr uint32_t kCpuMmx = 0x20000;
constexpr uint32_t kCpuSse = 0x80000;
constexpr uint32_t kCpuCmov = 0x100000;
constexpr uint32_t kCpuMmxExt = 0x400000;
constexpr uint32_t kCpuSse2 = 0x800000;
constexpr uint32_t kCpuTsc = 0x1000000;

// The engine's copy of the detected feature word, written once at start-up.
extern uint32_t CpuFeatureFlags;

// A copy row takes a blend row's arguments and ignores the opacity, so the
// kind-1 copy slot serves CopyBlt and BlendBlt's mode-0 KeepAlpha alike.
using CopyRowFn = BlendRowFn;

// Every slot, one enumerator each. The slots of one family sit together.
enum class KernelSlot : uint16_t {
    // BlendSpanTable, modes 0 to 15 (the mode-0 KeepAlpha entry is CopyColour).
    Blend0Opacity, Blend0OpacityKeepAlpha,
    Blend1Plain, Blend1Opacity,
    Blend2Plain, Blend2Opacity, Blend2KeepAlpha, Blend2OpacityKeepAlpha,
    Blend3Plain, Blend3Opacity,
    Blend4Plain, Blend4Opacity, Blend4KeepAlpha, Blend4OpacityKeepAlpha,
    Blend5Plain, Blend5Opacity, Blend5KeepAlpha, Blend5OpacityKeepAlpha,
    Blend6Plain, Blend6Opacity, Blend6KeepAlpha, Blend6OpacityKeepAlpha,
    Blend7Plain, Blend7Opacity, Blend7KeepAlpha, Blend7OpacityKeepAlpha,
    Blend8Plain, Blend8Opacity, Blend8KeepAlpha, Blend8OpacityKeepAlpha,
    Blend9Plain, Blend9Opacity, Blend9KeepAlpha, Blend9OpacityKeepAlpha,
    Blend10Plain, Blend10Opacity, Blend10KeepAlpha, Blend10OpacityKeepAlpha,
    Blend11Plain, Blend11Opacity, Blend11KeepAlpha, Blend11OpacityKeepAlpha,
    Blend12Plain, Blend12Opacity,
    Blend14Plain, Blend14Opacity,
    Blend15Opacity,
    // Modes 16 to 31: slot BlendHigh + (mode - 16) * 4 + variant.
    BlendHigh,
    // CopySpanSlots (CopyColour is also a BlendSpanTable entry).
    CopyColour = BlendHigh + 64, CopyAlpha,
    // ScaleRowSlots. Full = opacity 255; Keep = keep alpha, either filter.
    Scale0Nearest, Scale0Bilinear, Scale0Keep, Scale0OpacityNearest, Scale0OpacityBilinear, Scale0OpacityKeep,
    Scale1Full, Scale1Opacity,  // Scale1Full also serves mode 15
    Scale2Full, Scale2Keep, Scale2Opacity, Scale2OpacityKeep,
    Scale3Full, Scale3Opacity,
    Scale11Nearest, Scale11Bilinear, Scale11Keep, Scale11OpacityNearest, Scale11OpacityBilinear, Scale11OpacityKeep,
    Scale12Full, Scale12Opacity,
    Scale14Full, Scale14Opacity,
    Scale15Opacity,
    // BlurPassSlots: the window span and the column span of each pass.
    BlurWindow16Xrgb, BlurColumn16Xrgb, BlurWindow32Xrgb, BlurColumn32Xrgb,
    BlurWindow16Argb, BlurColumn16Argb, BlurWindow32Argb, BlurColumn32Argb,
    // InnerKernelSlots: read by BlurCoverage65 and DecodeBlockLine.
    AddScaledCoverage65, DecodeBlockLineFrom,
    // UnusedKernelSlots, by the kernels' families. Affine rows:
    Affine0Plain, Affine0KeepAlpha, Affine0Opacity, Affine0OpacityKeepAlpha,
    Affine1Plain, Affine1Opacity,
    Affine2Plain, Affine2KeepAlpha, Affine2Opacity, Affine2OpacityKeepAlpha,
    Affine3Plain, Affine3Opacity,
    Affine11Plain, Affine11KeepAlpha, Affine11Opacity, Affine11OpacityKeepAlpha,
    Affine12Plain, Affine12Opacity,
    Affine14Plain, Affine14Opacity,
    Affine15Opacity,
    AffineBilinearCopy, AffineBilinear0Opacity, AffineBilinear11Plain, AffineBilinear11Opacity,
    DoubleRow, DoubleRowReverse, AverageRows,
    // Transitions, masks and fills.
    CrossFadeColour, CrossFadeFour, CrossFadeAlpha,
    BuildTransitionRamp, ForwardTransitionRampA, ForwardTransitionRampB,
    RuleFadeColour, RuleFadeColourThresholds, RuleFadeAlpha, RuleFadeAlphaThresholds, RuleFadeFour,
    RuleFadeFourThresholds,
    MaskColour1, MaskColour2, MaskColour3, MaskColour4, MaskColour5, MaskColour6, MaskColour7, MaskColour8,
    MaskColour9, MaskColour10, MaskColour11, MaskColour12, MaskColour13, MaskColour14, MaskColour15, MaskColour16,
    SolidBlendKeepAlpha, SolidBlendComposite, SolidBlendAddOver, SolidAlphaReduce,
    MaskAlpha8, MaskAlpha8Opacity, MaskAlpha65, MaskAlpha65Opacity,
    CopyMaskToAlpha,
    FillSpan, FillSpanStream,
    SetColourSpan, SetAlphaSpan, FlattenOnColourSpan, UnpremultiplySpan, PremultiplySpan, ColourKeySpan,
    // Format converters.
    MonoToPalette8, MonoToIndex8, MonoToPalette32,
    Nibble4ToPalette8, Nibble4ToIndex8, Nibble4ToPalette32,
    Index8ToPalette8, Index8ToPalette32,
    Grey8ToXrgb32, Rgb555ToGrey8, Rgb555ToXrgb32, Bgr24ToGrey8, Bgr24ToXrgb32, Bgr24ToXrgb32Second,
    Argb32ToGrey8, Argb32ToOpaque32, Argb32Copy, PremultipliedToStraight32,
    DitherToRgb565, DitherToRgb555, DitherToPalette252,
    // Block decoder.
    DecodeGolombFirstPlane, DecodeGolombPlane, DecodeBlockLine,
    // Row utilities, gamma and coverage blur.
    SwapBytes, SwapPixels, ReverseBytes, ReversePixels, GreyscaleInPlace,
    BuildGammaTables, EmptyKernel, ApplyGamma, ApplyGammaPremultiplied, ScaleCoverage65, BlurCoverage65,
    // Ring window and delta rows.
    RingWindowDecompress, ComposeDeltaRows3, ComposeDeltaRows4,
    Count,
    None = Count,
};
constexpr int kKernelSlotCount = static_cast<int>(KernelSlot::Count);
static_assert(kKernelSlotCount == 259);

// The family bits of a slot (CopyColour has two).
enum KernelFamily : uint8_t {
    kFamilyBlendSpan = 1,
    kFamilyCopySpan = 2,
    kFamilyScaleRow = 4,
    kFamilyBlurPass = 8,
    kFamilyInner = 16,
    kFamilyUnused = 32,
};

// The form a slot holds, in the order the installer's rules write them:
// Always (rule 1, whatever the word), Mmx (2), MmxExt (3), SseLevel (4,
// needs MMX, MMX extensions and SSE), Sse (5, SSE alone), Cmov (6).
enum class KernelForm : uint8_t { None, Plain, Always, Mmx, MmxExt, SseLevel, Sse, Cmov };
constexpr int kKernelFormCount = 8;

// Any routine, as stored in a slot; readers cast it back to their family's
// signature (a round trip between function pointer types).
using AnyKernel = void (*)();
template <class Fn>
AnyKernel AsKernel(Fn fn) {
    return reinterpret_cast<AnyKernel>(fn);
}

// One slot's declaration: its families and the routine of each form it has
// (null for a form the slot lacks).
struct KernelSlotDecl {
    const char* name;
    uint8_t families;
    AnyKernel forms[kKernelFormCount];  // indexed by KernelForm; [None] unused
};
// The 259 declarations, indexed by KernelSlot. A form's routine may run on
// vector bodies: the level picks which (the run's level unless a test asks).
const KernelSlotDecl* KernelSlotDecls(SimdLevel level = ActiveSimdLevel());

// A set of slots with the form each holds: the live set, or one a test
// installs under a feature word of its own.
struct KernelSlotSet {
    AnyKernel routine[kKernelSlotCount];
    KernelForm form[kKernelSlotCount];
};
extern KernelSlotSet PixelKernelSlots;
// The plain form into every slot.
void InstallPlainForms(KernelSlotSet& set, SimdLevel level = ActiveSimdLevel());
// The processor rules under a feature word; returns word & kCpuMmx.
uint32_t InstallSimdForms(KernelSlotSet& set, uint32_t flags, SimdLevel level = ActiveSimdLevel());

// The live slot's routine, as its family's signature.
template <class Fn>
Fn SlotKernel(KernelSlot slot) {
    return reinterpret_cast<Fn>(PixelKernelSlots.routine[static_cast<int>(slot)]);
}
inline KernelForm SlotForm(KernelSlot slot) { return PixelKernelSlots.form[static_cast<int>(slot)]; }

// The slot of (mode, variant), or None for mode 13, mode 0 Plain (BlendBlt
// copies whole pixels) and modes outside 0..31. Entries that share a slot
// give the same slot.
KernelSlot BlendSpanSlot(int mode, BlendVariant variant);
// Copy kind 1 (colour, keep alpha) or 2 (alpha, keep colour); else None.
KernelSlot CopySpanSlot(int kind);
// The ScaleRowSlots slot the scaled blit reads for a mode, variant and
// filter (filtered = a non-zero filter), or None for a mode without one.
KernelSlot ScaleRowSlot(int mode, BlendVariant variant, bool filtered);

// The routine a blend entry runs now (null when it has no slot).
inline BlendRowFn BlendSpanKernel(int mode, BlendVariant variant) {
    const KernelSlot s = BlendSpanSlot(mode, variant);
    return s == KernelSlot::None ? nullptr : SlotKernel<BlendRowFn>(s);
}
inline CopyRowFn CopySpanKernel(int kind) {
    const KernelSlot s = CopySpanSlot(kind);
    return s == KernelSlot::None ? nullptr : SlotKernel<CopyRowFn>(s);
}

// Slots, then tables; then the processor's forms by CpuFeatureFlags.
void InstallPixelKernels();
uint32_t InstallSimdPixelKernels();
// The processor's time-stamp counter when CpuFeatureFlags has it, else 0.
uint64_t ReadTimeStampCounter();

// The two copy kernels, with the direction rule that keeps a row moved
// within itself correct.
void CopyColourRow(uint32_t* dst, const uint32_t* src, int32_t n, uint32_t ignored = 0);
void CopyAlphaRow(uint32_t* dst, const uint32_t* src, int32_t n, uint32_t ignored = 0);
