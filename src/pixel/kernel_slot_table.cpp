// The declaration of every kernel slot: its families and the routine of
// each form it can hold.
#include <initializer_list>
#include <utility>

#include "pixel/blend_modes_alpha.h"
#include "pixel/blend_modes_low.h"
#include "pixel/block_line.h"
#include "pixel/blur_spans.h"
#include "pixel/coverage_blur.h"
#include "pixel/delta_rows.h"
#include "pixel/fade_spans.h"
#include "pixel/format_convert.h"
#include "pixel/gamma.h"
#include "pixel/golomb_planes.h"
#include "pixel/kernel_slots.h"
#include "pixel/mask_colour_spans.h"
#include "pixel/ring_window.h"
#include "pixel/row_utils.h"
#include "pixel/scale_kernels.h"
#include "pixel/span_kernels.h"

namespace {

// Short names for the family values. They can be combined with |, as CopyColour does to stand in
// two families at once.
constexpr uint8_t kBlend = kFamilyBlendSpan, kScale = kFamilyScaleRow, kBlur = kFamilyBlurPass,
                  kInner = kFamilyInner, kUnused = kFamilyUnused;

// Holds one declaration per kernel slot, filled by the constructor through Put. The index is the
// slot's enumerator value, so a reader finds a slot directly and the order of Put calls for
// different slots does not matter.
struct SlotDeclTable {
    // Value-initialised, so a slot or form that no Put names keeps its default contents instead of
    // garbage.
    KernelSlotDecl decls[kKernelSlotCount] = {};

    // One slot: the plain routine, then the further forms it has.
    void Put(KernelSlot slot, const char* name, uint8_t families, AnyKernel plain,
             std::initializer_list<std::pair<KernelForm, AnyKernel>> forms = {}) {
        // The enumerator value is used as an index without a range check, so kKernelSlotCount must
        // exceed every slot's value.
        KernelSlotDecl& d = decls[static_cast<int>(slot)];
        d.name = name;
        d.families = families;
        // The plain routine goes in first; a pair naming Plain in forms would replace it. A second
        // Put for the same slot would replace the name, the families and the plain routine but
        // leave earlier further forms in place.
        d.forms[static_cast<int>(KernelForm::Plain)] = plain;
        for (const auto& [form, routine] : forms) d.forms[static_cast<int>(form)] = routine;
    }

    // The level reaches only the box-blur lookups; the other slots are declared the same way
    // whatever the level.
    explicit SlotDeclTable(SimdLevel level);
};

// Gives Put its first two arguments from one word, the enumerator and its spelling, so a slot and
// its name cannot drift apart.
#define S(slot) KernelSlot::slot, #slot
// Looks up the low-mode row when the table is built. Writing BlendVariant:: in the macro keeps a
// variant such as Plain apart from the KernelForm enumerator of the same name that the constructor
// brings into scope.
#define P(mode, variant) AsKernel(LowModePlainRow(mode, BlendVariant::variant))
// Used for the Mmx and MmxExt pairs alike, so a slot with both forms makes the same lookup for
// each.
#define M(mode, variant) AsKernel(LowModeMmxRow(mode, BlendVariant::variant))

SlotDeclTable::SlotDeclTable(SimdLevel level) {
    using enum KernelForm;
    // Blend rows, modes 0 to 15. The mode-4 and mode-5 OpacityKeepAlpha
    // MMX forms are their Opacity MMX routines.
    Put(S(Blend0Opacity), kBlend, P(0, Opacity), {{Mmx, M(0, Opacity)}, {MmxExt, M(0, Opacity)}});
    Put(S(Blend0OpacityKeepAlpha), kBlend, P(0, OpacityKeepAlpha));
    Put(S(Blend1Plain), kBlend, P(1, Plain));
    Put(S(Blend1Opacity), kBlend, P(1, Opacity));
    // Mode 2 gives Mmx and MmxExt forms to three of its variants; OpacityKeepAlpha has the plain
    // one alone.
    Put(S(Blend2Plain), kBlend, P(2, Plain), {{Mmx, M(2, Plain)}, {MmxExt, M(2, Plain)}});
    Put(S(Blend2Opacity), kBlend, P(2, Opacity), {{Mmx, M(2, Opacity)}, {MmxExt, M(2, Opacity)}});
    Put(S(Blend2KeepAlpha), kBlend, P(2, KeepAlpha), {{Mmx, M(2, KeepAlpha)}, {MmxExt, M(2, KeepAlpha)}});
    Put(S(Blend2OpacityKeepAlpha), kBlend, P(2, OpacityKeepAlpha));
    Put(S(Blend3Plain), kBlend, P(3, Plain), {{Mmx, M(3, Plain)}, {MmxExt, M(3, Plain)}});
    Put(S(Blend3Opacity), kBlend, P(3, Opacity));
    // Modes 4 to 10 have at most an Mmx form and no MmxExt entry. In modes 4, 5, 6 and 10 all four
    // variants have it; mode 7 has plain rows alone.
    Put(S(Blend4Plain), kBlend, P(4, Plain), {{Mmx, M(4, Plain)}});
    Put(S(Blend4Opacity), kBlend, P(4, Opacity), {{Mmx, M(4, Opacity)}});
    Put(S(Blend4KeepAlpha), kBlend, P(4, KeepAlpha), {{Mmx, M(4, KeepAlpha)}});
    Put(S(Blend4OpacityKeepAlpha), kBlend, P(4, OpacityKeepAlpha), {{Mmx, M(4, OpacityKeepAlpha)}});
    Put(S(Blend5Plain), kBlend, P(5, Plain), {{Mmx, M(5, Plain)}});
    Put(S(Blend5Opacity), kBlend, P(5, Opacity), {{Mmx, M(5, Opacity)}});
    Put(S(Blend5KeepAlpha), kBlend, P(5, KeepAlpha), {{Mmx, M(5, KeepAlpha)}});
    Put(S(Blend5OpacityKeepAlpha), kBlend, P(5, OpacityKeepAlpha), {{Mmx, M(5, OpacityKeepAlpha)}});
    Put(S(Blend6Plain), kBlend, P(6, Plain), {{Mmx, M(6, Plain)}});
    Put(S(Blend6Opacity), kBlend, P(6, Opacity), {{Mmx, M(6, Opacity)}});
    Put(S(Blend6KeepAlpha), kBlend, P(6, KeepAlpha), {{Mmx, M(6, KeepAlpha)}});
    Put(S(Blend6OpacityKeepAlpha), kBlend, P(6, OpacityKeepAlpha), {{Mmx, M(6, OpacityKeepAlpha)}});
    Put(S(Blend7Plain), kBlend, P(7, Plain));
    Put(S(Blend7Opacity), kBlend, P(7, Opacity));
    Put(S(Blend7KeepAlpha), kBlend, P(7, KeepAlpha));
    Put(S(Blend7OpacityKeepAlpha), kBlend, P(7, OpacityKeepAlpha));
    // Modes 8 and 9 have an MMX row for Plain and KeepAlpha; the two variants with opacity stay
    // plain.
    Put(S(Blend8Plain), kBlend, P(8, Plain), {{Mmx, M(8, Plain)}});
    Put(S(Blend8Opacity), kBlend, P(8, Opacity));
    Put(S(Blend8KeepAlpha), kBlend, P(8, KeepAlpha), {{Mmx, M(8, KeepAlpha)}});
    Put(S(Blend8OpacityKeepAlpha), kBlend, P(8, OpacityKeepAlpha));
    Put(S(Blend9Plain), kBlend, P(9, Plain), {{Mmx, M(9, Plain)}});
    Put(S(Blend9Opacity), kBlend, P(9, Opacity));
    Put(S(Blend9KeepAlpha), kBlend, P(9, KeepAlpha), {{Mmx, M(9, KeepAlpha)}});
    Put(S(Blend9OpacityKeepAlpha), kBlend, P(9, OpacityKeepAlpha));
    Put(S(Blend10Plain), kBlend, P(10, Plain), {{Mmx, M(10, Plain)}});
    Put(S(Blend10Opacity), kBlend, P(10, Opacity), {{Mmx, M(10, Opacity)}});
    Put(S(Blend10KeepAlpha), kBlend, P(10, KeepAlpha), {{Mmx, M(10, KeepAlpha)}});
    Put(S(Blend10OpacityKeepAlpha), kBlend, P(10, OpacityKeepAlpha), {{Mmx, M(10, OpacityKeepAlpha)}});
    // Modes 11 and 12 again fill both MMX forms, except for Blend11OpacityKeepAlpha and
    // Blend12Opacity.
    Put(S(Blend11Plain), kBlend, P(11, Plain), {{Mmx, M(11, Plain)}, {MmxExt, M(11, Plain)}});
    Put(S(Blend11Opacity), kBlend, P(11, Opacity), {{Mmx, M(11, Opacity)}, {MmxExt, M(11, Opacity)}});
    Put(S(Blend11KeepAlpha), kBlend, P(11, KeepAlpha), {{Mmx, M(11, KeepAlpha)}, {MmxExt, M(11, KeepAlpha)}});
    Put(S(Blend11OpacityKeepAlpha), kBlend, P(11, OpacityKeepAlpha));
    Put(S(Blend12Plain), kBlend, P(12, Plain), {{Mmx, M(12, Plain)}, {MmxExt, M(12, Plain)}});
    Put(S(Blend12Opacity), kBlend, P(12, Opacity));
    // Modes 14 and 15 have no MMX rows here, and mode 15 has just the Opacity variant.
    Put(S(Blend14Plain), kBlend, P(14, Plain));
    Put(S(Blend14Opacity), kBlend, P(14, Opacity));
    Put(S(Blend15Opacity), kBlend, P(15, Opacity));

    // Modes 16 to 31: plain and MMX forms, every variant its own slot.
    static const char* const kHighNames[64] = {
#define H(m) "Blend" #m "Plain", "Blend" #m "Opacity", "Blend" #m "KeepAlpha", "Blend" #m "OpacityKeepAlpha"
        H(16), H(17), H(18), H(19), H(20), H(21), H(22), H(23),
        H(24), H(25), H(26), H(27), H(28), H(29), H(30), H(31),
#undef H
    };
    // The name index is four per mode plus the variant: mode 19 with v 2 gives 3 * 4 + 2 = 14,
    // Blend19KeepAlpha. The order of names in H must therefore match the values 0 to 3 of
    // BlendVariant, or slots would carry the wrong name.
    for (int mode = 16; mode <= 31; ++mode)
        for (int v = 0; v < 4; ++v) {
            // List-initialising from a non-constant int compiles only while BlendVariant's
            // underlying type holds every int; a narrower type would need a cast.
            const BlendVariant variant{v};
            // The slot is computed here instead of spelled, so S cannot supply the name and
            // kHighNames does.
            Put(BlendSpanSlot(mode, variant), kHighNames[(mode - 16) * 4 + v], kBlend,
                AsKernel(AlphaModePlainRow(mode, variant)), {{Mmx, AsKernel(AlphaModeMmxRow(mode, variant))}});
        }

    // Copy rows; the kind-1 slot is also the mode-0 KeepAlpha blend entry.
    Put(S(CopyColour), kFamilyCopySpan | kBlend, AsKernel(&CopyColourRow));
    Put(S(CopyAlpha), kFamilyCopySpan, AsKernel(&CopyAlphaRow));

    // Scaled rows.
    Put(S(Scale0Nearest), kScale, AsKernel(NearestRowKernel(ScaleMember::Nearest0Plain, false)), {{Mmx, AsKernel(NearestRowKernel(ScaleMember::Nearest0Plain, true))}});
    // The last argument selects the kind of row: false for the plain form, true for the one stored
    // under Mmx. Modes 0 and 11 are the ones with separate nearest and bilinear slots.
    Put(S(Scale0Bilinear), kScale, AsKernel(BilinearRowKernel(ScaleMember::Bilinear0Plain, false)), {{Mmx, AsKernel(BilinearRowKernel(ScaleMember::Bilinear0Plain, true))}});
    // The Keep slots take the KeepAlpha members and have no MMX form in any mode.
    Put(S(Scale0Keep), kScale, AsKernel(NearestRowKernel(ScaleMember::Nearest0KeepAlpha, false)));
    Put(S(Scale0OpacityNearest), kScale, AsKernel(NearestRowKernel(ScaleMember::Nearest0Opacity, false)), {{Mmx, AsKernel(NearestRowKernel(ScaleMember::Nearest0Opacity, true))}});
    Put(S(Scale0OpacityBilinear), kScale, AsKernel(BilinearRowKernel(ScaleMember::Bilinear0Opacity, false)), {{Mmx, AsKernel(BilinearRowKernel(ScaleMember::Bilinear0Opacity, true))}});
    Put(S(Scale0OpacityKeep), kScale, AsKernel(NearestRowKernel(ScaleMember::Nearest0OpacityKeepAlpha, false)));
    // In modes without bilinear rows the slot for the Plain member is called Full. Among the Full
    // slots, just Scale2Full has an MMX form.
    Put(S(Scale1Full), kScale, AsKernel(NearestRowKernel(ScaleMember::Nearest1Plain, false)));
    Put(S(Scale1Opacity), kScale, AsKernel(NearestRowKernel(ScaleMember::Nearest1Opacity, false)));
    Put(S(Scale2Full), kScale, AsKernel(NearestRowKernel(ScaleMember::Nearest2Plain, false)), {{Mmx, AsKernel(NearestRowKernel(ScaleMember::Nearest2Plain, true))}});
    Put(S(Scale2Keep), kScale, AsKernel(NearestRowKernel(ScaleMember::Nearest2KeepAlpha, false)));
    Put(S(Scale2Opacity), kScale, AsKernel(NearestRowKernel(ScaleMember::Nearest2Opacity, false)));
    Put(S(Scale2OpacityKeep), kScale, AsKernel(NearestRowKernel(ScaleMember::Nearest2OpacityKeepAlpha, false)));
    Put(S(Scale3Full), kScale, AsKernel(NearestRowKernel(ScaleMember::Nearest3Plain, false)));
    Put(S(Scale3Opacity), kScale, AsKernel(NearestRowKernel(ScaleMember::Nearest3Opacity, false)));
    Put(S(Scale11Nearest), kScale, AsKernel(NearestRowKernel(ScaleMember::Nearest11Plain, false)), {{Mmx, AsKernel(NearestRowKernel(ScaleMember::Nearest11Plain, true))}});
    Put(S(Scale11Bilinear), kScale, AsKernel(BilinearRowKernel(ScaleMember::Bilinear11Plain, false)), {{Mmx, AsKernel(BilinearRowKernel(ScaleMember::Bilinear11Plain, true))}});
    Put(S(Scale11Keep), kScale, AsKernel(NearestRowKernel(ScaleMember::Nearest11KeepAlpha, false)));
    // The nearest opacity row of mode 11 is plain only, though its bilinear counterpart on the
    // next line has an MMX form.
    Put(S(Scale11OpacityNearest), kScale, AsKernel(NearestRowKernel(ScaleMember::Nearest11Opacity, false)));
    Put(S(Scale11OpacityBilinear), kScale, AsKernel(BilinearRowKernel(ScaleMember::Bilinear11Opacity, false)), {{Mmx, AsKernel(BilinearRowKernel(ScaleMember::Bilinear11Opacity, true))}});
    Put(S(Scale11OpacityKeep), kScale, AsKernel(NearestRowKernel(ScaleMember::Nearest11OpacityKeepAlpha, false)));
    Put(S(Scale12Full), kScale, AsKernel(NearestRowKernel(ScaleMember::Nearest12Plain, false)));
    Put(S(Scale12Opacity), kScale, AsKernel(NearestRowKernel(ScaleMember::Nearest12Opacity, false)));
    Put(S(Scale14Full), kScale, AsKernel(NearestRowKernel(ScaleMember::Nearest14Plain, false)));
    Put(S(Scale14Opacity), kScale, AsKernel(NearestRowKernel(ScaleMember::Nearest14Opacity, false)));
    Put(S(Scale15Opacity), kScale, AsKernel(NearestRowKernel(ScaleMember::Nearest15Opacity, false)));

    // Box-blur passes: MMX and MMX-extension forms everywhere (the same
    // routine; the 32-bit window spans' MMX form is the reciprocal one), an
    // SSE-level form for the two 16-bit window spans.
    for (bool argb : {false, true}) {
        // The level takes effect here: the spans are chosen for it once, when the table is built,
        // and then stored under every form listed for the slot. Except for the 32-bit window
        // spans, picking Mmx over Plain within one table therefore leads to the same routine.
        const AnyKernel w16 = AsKernel(BlurWindowSpan16At(level, argb)), c16 = AsKernel(BlurColumnSpan16At(level, argb));
        const AnyKernel c32 = AsKernel(BlurColumnSpan32At(level, argb));
        const AnyKernel w32 = AsKernel(BlurWindowSpan32At(level, argb, false));
        // The last argument asks for the reciprocal variant. w32 and w32r are kept apart so that
        // the plain form never gets it.
        const AnyKernel w32r = AsKernel(BlurWindowSpan32At(level, argb, true));
        if (argb) {
            // SseLevel repeats w16, as the level has already decided which routine that is.
            Put(S(BlurWindow16Argb), kBlur, w16, {{Mmx, w16}, {MmxExt, w16}, {SseLevel, w16}});
            Put(S(BlurColumn16Argb), kBlur, c16, {{Mmx, c16}, {MmxExt, c16}});
            Put(S(BlurWindow32Argb), kBlur, w32, {{Mmx, w32r}, {MmxExt, w32r}});
            Put(S(BlurColumn32Argb), kBlur, c32, {{Mmx, c32}, {MmxExt, c32}});
        } else {
            // With argb false the Xrgb slots get the same layout of forms; a change to the forms
            // in one branch has to be made in the other too if they are to stay alike.
            Put(S(BlurWindow16Xrgb), kBlur, w16, {{Mmx, w16}, {MmxExt, w16}, {SseLevel, w16}});
            Put(S(BlurColumn16Xrgb), kBlur, c16, {{Mmx, c16}, {MmxExt, c16}});
            Put(S(BlurWindow32Xrgb), kBlur, w32, {{Mmx, w32r}, {MmxExt, w32r}});
            Put(S(BlurColumn32Xrgb), kBlur, c32, {{Mmx, c32}, {MmxExt, c32}});
        }
    }

    // Slots read by other kernels.
    Put(S(AddScaledCoverage65), kInner, AsKernel(&AddScaledCoverage65));
    Put(S(DecodeBlockLineFrom), kInner, AsKernel(&DecodeBlockLineFrom));

    // Affine, doubling and averaging rows.
    Put(S(Affine0Plain), kUnused, AsKernel(AffineRowKernel(AffineMember::Mode0Plain, false)), {{Mmx, AsKernel(AffineRowKernel(AffineMember::Mode0Plain, true))}});
    // From the affine rows to the end of the table every slot is filed under kUnused.
    // AffineRowKernel takes its flag as the scale lookups do, false for plain and true for Mmx. Of
    // the Mode members, Mode0Plain and Mode0Opacity are the two with an MMX form; the bilinear
    // members further down all have one.
    Put(S(Affine0KeepAlpha), kUnused, AsKernel(AffineRowKernel(AffineMember::Mode0KeepAlpha, false)));
    Put(S(Affine0Opacity), kUnused, AsKernel(AffineRowKernel(AffineMember::Mode0Opacity, false)), {{Mmx, AsKernel(AffineRowKernel(AffineMember::Mode0Opacity, true))}});
    Put(S(Affine0OpacityKeepAlpha), kUnused, AsKernel(AffineRowKernel(AffineMember::Mode0OpacityKeepAlpha, false)));
    Put(S(Affine1Plain), kUnused, AsKernel(AffineRowKernel(AffineMember::Mode1Plain, false)));
    Put(S(Affine1Opacity), kUnused, AsKernel(AffineRowKernel(AffineMember::Mode1Opacity, false)));
    Put(S(Affine2Plain), kUnused, AsKernel(AffineRowKernel(AffineMember::Mode2Plain, false)));
    Put(S(Affine2KeepAlpha), kUnused, AsKernel(AffineRowKernel(AffineMember::Mode2KeepAlpha, false)));
    Put(S(Affine2Opacity), kUnused, AsKernel(AffineRowKernel(AffineMember::Mode2Opacity, false)));
    Put(S(Affine2OpacityKeepAlpha), kUnused, AsKernel(AffineRowKernel(AffineMember::Mode2OpacityKeepAlpha, false)));
    Put(S(Affine3Plain), kUnused, AsKernel(AffineRowKernel(AffineMember::Mode3Plain, false)));
    Put(S(Affine3Opacity), kUnused, AsKernel(AffineRowKernel(AffineMember::Mode3Opacity, false)));
    Put(S(Affine11Plain), kUnused, AsKernel(AffineRowKernel(AffineMember::Mode11Plain, false)));
    Put(S(Affine11KeepAlpha), kUnused, AsKernel(AffineRowKernel(AffineMember::Mode11KeepAlpha, false)));
    Put(S(Affine11Opacity), kUnused, AsKernel(AffineRowKernel(AffineMember::Mode11Opacity, false)));
    Put(S(Affine11OpacityKeepAlpha), kUnused, AsKernel(AffineRowKernel(AffineMember::Mode11OpacityKeepAlpha, false)));
    Put(S(Affine12Plain), kUnused, AsKernel(AffineRowKernel(AffineMember::Mode12Plain, false)));
    Put(S(Affine12Opacity), kUnused, AsKernel(AffineRowKernel(AffineMember::Mode12Opacity, false)));
    Put(S(Affine14Plain), kUnused, AsKernel(AffineRowKernel(AffineMember::Mode14Plain, false)));
    Put(S(Affine14Opacity), kUnused, AsKernel(AffineRowKernel(AffineMember::Mode14Opacity, false)));
    Put(S(Affine15Opacity), kUnused, AsKernel(AffineRowKernel(AffineMember::Mode15Opacity, false)));
    Put(S(AffineBilinearCopy), kUnused, AsKernel(AffineRowKernel(AffineMember::BilinearCopy, false)), {{Mmx, AsKernel(AffineRowKernel(AffineMember::BilinearCopy, true))}});
    Put(S(AffineBilinear0Opacity), kUnused, AsKernel(AffineRowKernel(AffineMember::Bilinear0Opacity, false)), {{Mmx, AsKernel(AffineRowKernel(AffineMember::Bilinear0Opacity, true))}});
    Put(S(AffineBilinear11Plain), kUnused, AsKernel(AffineRowKernel(AffineMember::Bilinear11Plain, false)), {{Mmx, AsKernel(AffineRowKernel(AffineMember::Bilinear11Plain, true))}});
    Put(S(AffineBilinear11Opacity), kUnused, AsKernel(AffineRowKernel(AffineMember::Bilinear11Opacity, false)), {{Mmx, AsKernel(AffineRowKernel(AffineMember::Bilinear11Opacity, true))}});
    // The doubling and averaging rows have MMX routines of their own, not a second entry for the
    // plain one.
    Put(S(DoubleRow), kUnused, AsKernel(&DoubleRow), {{Mmx, AsKernel(&DoubleRowMmx)}});
    Put(S(DoubleRowReverse), kUnused, AsKernel(&DoubleRowReverse), {{Mmx, AsKernel(&DoubleRowReverseMmx)}});
    Put(S(AverageRows), kUnused, AsKernel(&AverageRows), {{Mmx, AsKernel(&AverageRowsMmx)}});

    // Transitions, masks and fills. The ramp-builder slot takes the 16-bit
    // builder as its MMX form; the forwarding builder fills two slots.
    Put(S(CrossFadeColour), kUnused, AsKernel(&CrossFadeSpanColour), {{Mmx, AsKernel(&CrossFadeSpanFour)}, {MmxExt, AsKernel(&CrossFadeSpanFour)}});
    // The same routine is the MMX form of CrossFadeColour, where it changes the output alpha: two
    // opaque pixels give alpha 0 from the plain colour routine and 255 from this one.
    Put(S(CrossFadeFour), kUnused, AsKernel(&CrossFadeSpanFour));
    Put(S(CrossFadeAlpha), kUnused, AsKernel(&CrossFadeSpanAlpha));
    // The form chosen here must match that of the rule fades reading the ramp: the plain fades
    // take int32_t entries, the MMX ones uint16_t entries, so a mixed pair would read the wrong
    // width.
    Put(S(BuildTransitionRamp), kUnused, AsKernel(&::BuildTransitionRamp), {{Mmx, AsKernel(&BuildTransitionRamp16)}});
    Put(S(ForwardTransitionRampA), kUnused, AsKernel(&ForwardTransitionRamp));
    Put(S(ForwardTransitionRampB), kUnused, AsKernel(&ForwardTransitionRamp));
    // The MMX rule fades read the 16-bit ramp that the ramp slot's MMX form builds.
    Put(S(RuleFadeColour), kUnused, AsKernel(&RuleFadeSpanColour), {{Mmx, AsKernel(&RuleFadeSpanColourMmx)}, {MmxExt, AsKernel(&RuleFadeSpanColourMmx)}});
    // The MMX routine does not match the plain one pixel for pixel: it decides copies per pair of
    // pixels and also mixes alpha, where the plain mix sets it to 0.
    Put(S(RuleFadeColourThresholds), kUnused, AsKernel(&RuleFadeSpanColourThresholds),
        {{Mmx, AsKernel(&RuleFadeSpanColourThresholdsMmx)}, {MmxExt, AsKernel(&RuleFadeSpanColourThresholdsMmx)}});
    // The alpha and four-channel rule fades have plain forms only, and these read the int32_t
    // ramp.
    Put(S(RuleFadeAlpha), kUnused, AsKernel(&RuleFadeSpanAlpha));
    Put(S(RuleFadeAlphaThresholds), kUnused, AsKernel(&RuleFadeSpanAlphaThresholds));
    Put(S(RuleFadeFour), kUnused, AsKernel(&RuleFadeSpanFour));
    Put(S(RuleFadeFourThresholds), kUnused, AsKernel(&RuleFadeSpanFourThresholds));
    // Of the sixteen mask colour spans, 3, 10 and 12 are the ones with an MMX routine, entered for
    // both Mmx and MmxExt.
    Put(S(MaskColour1), kUnused, AsKernel(&MaskColourSpan1));
    Put(S(MaskColour2), kUnused, AsKernel(&MaskColourSpan2));
    Put(S(MaskColour3), kUnused, AsKernel(&MaskColourSpan3), {{Mmx, AsKernel(&MaskColourSpan3Mmx)}, {MmxExt, AsKernel(&MaskColourSpan3Mmx)}});
    Put(S(MaskColour4), kUnused, AsKernel(&MaskColourSpan4));
    Put(S(MaskColour5), kUnused, AsKernel(&MaskColourSpan5));
    Put(S(MaskColour6), kUnused, AsKernel(&MaskColourSpan6));
    Put(S(MaskColour7), kUnused, AsKernel(&MaskColourSpan7));
    Put(S(MaskColour8), kUnused, AsKernel(&MaskColourSpan8));
    Put(S(MaskColour9), kUnused, AsKernel(&MaskColourSpan9));
    Put(S(MaskColour10), kUnused, AsKernel(&MaskColourSpan10), {{Mmx, AsKernel(&MaskColourSpan10Mmx)}, {MmxExt, AsKernel(&MaskColourSpan10Mmx)}});
    Put(S(MaskColour11), kUnused, AsKernel(&MaskColourSpan11));
    Put(S(MaskColour12), kUnused, AsKernel(&MaskColourSpan12), {{Mmx, AsKernel(&MaskColourSpan12Mmx)}, {MmxExt, AsKernel(&MaskColourSpan12Mmx)}});
    Put(S(MaskColour13), kUnused, AsKernel(&MaskColourSpan13));
    Put(S(MaskColour14), kUnused, AsKernel(&MaskColourSpan14));
    Put(S(MaskColour15), kUnused, AsKernel(&MaskColourSpan15));
    Put(S(MaskColour16), kUnused, AsKernel(&MaskColourSpan16));
    // The alpha-kept MMX form gives the plain results, so it is the plain routine.
    Put(S(SolidBlendKeepAlpha), kUnused, AsKernel(&SolidBlendSpanKeepAlpha), {{Mmx, AsKernel(&SolidBlendSpanKeepAlpha)}});
    // Composite and AddOver have MMX routines of their own, unlike the alpha-kept slot before
    // them.
    Put(S(SolidBlendComposite), kUnused, AsKernel(&SolidBlendSpanComposite), {{Mmx, AsKernel(&SolidBlendSpanCompositeMmx)}});
    Put(S(SolidBlendAddOver), kUnused, AsKernel(&SolidBlendSpanAddOver), {{Mmx, AsKernel(&SolidBlendSpanAddOverMmx)}});
    Put(S(SolidAlphaReduce), kUnused, AsKernel(&SolidAlphaReduceSpan));
    Put(S(MaskAlpha8), kUnused, AsKernel(&MaskAlphaSpan8));
    Put(S(MaskAlpha8Opacity), kUnused, AsKernel(&MaskAlphaSpan8Opacity));
    Put(S(MaskAlpha65), kUnused, AsKernel(&MaskAlphaSpan65));
    Put(S(MaskAlpha65Opacity), kUnused, AsKernel(&MaskAlphaSpan65Opacity));
    Put(S(CopyMaskToAlpha), kUnused, AsKernel(&CopyMaskToAlphaSpan));
    // One fill routine in two slots: the first takes the MMX form and then
    // the SSE form with ordinary stores, the second the streaming SSE form.
    Put(S(FillSpan), kUnused, AsKernel(&::FillSpan), {{Mmx, AsKernel(&::FillSpan)}, {Sse, AsKernel(&FillSpanSse)}});
    // Streaming belongs to the Sse form; without it this slot fills exactly as the plain form of
    // the slot before does.
    Put(S(FillSpanStream), kUnused, AsKernel(&::FillSpan), {{Sse, AsKernel(&::FillSpanStream)}});
    Put(S(SetColourSpan), kUnused, AsKernel(&::SetColourSpan), {{Mmx, AsKernel(&::SetColourSpan)}});
    Put(S(SetAlphaSpan), kUnused, AsKernel(&::SetAlphaSpan));
    Put(S(FlattenOnColourSpan), kUnused, AsKernel(&::FlattenOnColourSpan));
    Put(S(UnpremultiplySpan), kUnused, AsKernel(&::UnpremultiplySpan));
    Put(S(PremultiplySpan), kUnused, AsKernel(&::PremultiplySpan));
    // This is the one slot in the table with a Cmov form.
    Put(S(ColourKeySpan), kUnused, AsKernel(&::ColourKeySpan), {{Cmov, AsKernel(&ColourKeySpanCmov)}});

    // Format converters; only the first 24-bit slot has an MMX twin. The
    // twins give the plain results, so they are the plain routines.
    Put(S(MonoToPalette8), kUnused, AsKernel(&::MonoToPalette8));
    Put(S(MonoToIndex8), kUnused, AsKernel(&::MonoToIndex8));
    Put(S(MonoToPalette32), kUnused, AsKernel(&::MonoToPalette32));
    Put(S(Nibble4ToPalette8), kUnused, AsKernel(&::Nibble4ToPalette8));
    Put(S(Nibble4ToIndex8), kUnused, AsKernel(&::Nibble4ToIndex8));
    Put(S(Nibble4ToPalette32), kUnused, AsKernel(&::Nibble4ToPalette32));
    Put(S(Index8ToPalette8), kUnused, AsKernel(&::Index8ToPalette8));
    Put(S(Index8ToPalette32), kUnused, AsKernel(&::Index8ToPalette32));
    Put(S(Grey8ToXrgb32), kUnused, AsKernel(&::Grey8ToXrgb32));
    Put(S(Rgb555ToGrey8), kUnused, AsKernel(&::Rgb555ToGrey8));
    Put(S(Rgb555ToXrgb32), kUnused, AsKernel(&::Rgb555ToXrgb32));
    Put(S(Bgr24ToGrey8), kUnused, AsKernel(&::Bgr24ToGrey8));
    Put(S(Bgr24ToXrgb32), kUnused, AsKernel(&::Bgr24ToXrgb32), {{Mmx, AsKernel(&::Bgr24ToXrgb32)}});
    Put(S(Bgr24ToXrgb32Second), kUnused, AsKernel(&::Bgr24ToXrgb32));
    Put(S(Argb32ToGrey8), kUnused, AsKernel(&::Argb32ToGrey8));
    Put(S(Argb32ToOpaque32), kUnused, AsKernel(&::Argb32ToOpaque32));
    Put(S(Argb32Copy), kUnused, AsKernel(&::Argb32Copy));
    Put(S(PremultipliedToStraight32), kUnused, AsKernel(&::PremultipliedToStraight32));
    // Both 16-bit dithers list their plain routine again as Mmx; the 252-colour one has the plain
    // form alone.
    Put(S(DitherToRgb565), kUnused, AsKernel(&::DitherToRgb565), {{Mmx, AsKernel(&::DitherToRgb565)}});
    Put(S(DitherToRgb555), kUnused, AsKernel(&::DitherToRgb555), {{Mmx, AsKernel(&::DitherToRgb555)}});
    Put(S(DitherToPalette252), kUnused, AsKernel(&::DitherToPalette252));

    // Block decoder: the Golomb decoders always take a bit-scan form, then
    // the MMX and MMX-extension bit-scan forms.
    Put(S(DecodeGolombFirstPlane), kUnused, AsKernel(&DecodeGolombFirstPlane), {{Always, AsKernel(&DecodeGolombFirstPlaneBitScan)}, {Mmx, AsKernel(&DecodeGolombFirstPlaneBitScanMmx)}, {MmxExt, AsKernel(&DecodeGolombFirstPlaneBitScanMmxExt)}});
    // Every bit-scan form of this decoder skips zero runs, so the buffer must already hold zeros
    // there. Decoding the first plane beforehand ensures that, as each of its forms writes whole
    // words, zero runs included. The plain form writes its own zeros and does not depend on it.
    Put(S(DecodeGolombPlane), kUnused, AsKernel(&DecodeGolombPlane), {{Always, AsKernel(&DecodeGolombPlaneBitScan)}, {Mmx, AsKernel(&DecodeGolombPlaneBitScanMmx)}, {MmxExt, AsKernel(&DecodeGolombPlaneBitScanMmxExt)}});
    // SseLevel is a routine of its own here, whereas in the blur window slots it repeats the plain
    // one.
    Put(S(DecodeBlockLine), kUnused, AsKernel(&DecodeBlockLine), {{Mmx, AsKernel(&DecodeBlockLineMmx)}, {SseLevel, AsKernel(&DecodeBlockLineSse)}});

    // Row utilities, gamma and coverage blur; the slot after the gamma
    // table builder holds the empty routine.
    Put(S(SwapBytes), kUnused, AsKernel(&SwapBytes));
    Put(S(SwapPixels), kUnused, AsKernel(&SwapPixels));
    Put(S(ReverseBytes), kUnused, AsKernel(&ReverseBytes));
    Put(S(ReversePixels), kUnused, AsKernel(&ReversePixels));
    Put(S(GreyscaleInPlace), kUnused, AsKernel(&GreyscaleInPlace));
    Put(S(BuildGammaTables), kUnused, AsKernel(&BuildGammaTables));
    Put(S(EmptyKernel), kUnused, AsKernel(&EmptyKernel));
    Put(S(ApplyGamma), kUnused, AsKernel(&ApplyGamma));
    // The MMX routine reaches the same pixels as the plain one by masks and a saturating add, so
    // either form may be chosen.
    Put(S(ApplyGammaPremultiplied), kUnused, AsKernel(&ApplyGammaPremultiplied), {{Mmx, AsKernel(&ApplyGammaPremultipliedMmx)}});
    Put(S(ScaleCoverage65), kUnused, AsKernel(&ScaleCoverage65));
    Put(S(BlurCoverage65), kUnused, AsKernel(&BlurCoverage65));

    // Ring window and delta rows: the decompressor always takes its second
    // form.
    Put(S(RingWindowDecompress), kUnused, AsKernel(&RingWindowDecompress), {{Always, AsKernel(&RingWindowDecompressWord)}});
    Put(S(ComposeDeltaRows3), kUnused, AsKernel(&ComposeDeltaRows3), {{Mmx, AsKernel(&ComposeDeltaRows3Mmx)}});
    Put(S(ComposeDeltaRows4), kUnused, AsKernel(&ComposeDeltaRows4), {{Mmx, AsKernel(&ComposeDeltaRows4Mmx)}});
}

#undef S
#undef P
#undef M

}  // namespace

// Returns the slot table for a level, an array of kKernelSlotCount entries indexed by slot value.
// The tables are static, so the pointer stays valid for the rest of the program and the caller
// must not free it.
const KernelSlotDecl* KernelSlotDecls(SimdLevel level) {
    switch (level) {
    case SimdLevel::Avx2: {
        // Built on the first call that asks for this level and kept from then on; C++ makes this
        // initialisation run once even if several threads arrive together. A level never asked for
        // is never built.
        static const SlotDeclTable table(SimdLevel::Avx2);
        return table.decls;
    }
    case SimdLevel::Sse2: {
        static const SlotDeclTable table(SimdLevel::Sse2);
        return table.decls;
    }
    // Scalar has no case of its own; it shares this table with any other level value, so a newly
    // added level would get the scalar blur spans until it has a case.
    default: {
        static const SlotDeclTable table(SimdLevel::Scalar);
        return table.decls;
    }
    }
}
