#include "pixel/kernel_slots.h"

#include "pixel/kernel_tables.h"

// Box blur slots.
#include "pixel/blur_spans.h"

#if defined(__x86_64__) || defined(__i386__)
#include <x86intrin.h>
#endif

uint32_t CpuFeatureFlags = 0;

namespace {

// Modes 0 to 15 own 48 slots (their kernels come with their modes); 16 to
// 31 own four each.
constexpr int kLowModeSlots = 48;
BlendRowFn g_blend_slots[kLowModeSlots + 64];
KernelForm g_blend_forms[kLowModeSlots + 64];
CopyRowFn g_copy_slots[2];

int HighSlot(int mode, BlendVariant v) { return kLowModeSlots + (mode - 16) * 4 + static_cast<int>(v); }

template <CopyRowFn F>
void CopyAsBlend(uint32_t* d, const uint32_t* s, int32_t n, uint32_t) {
    F(d, s, n);
}

template <uint32_t FromSource>
void CopyMasked(uint32_t* d, const uint32_t* s, int32_t n) {
    auto one = [&](int32_t i) { d[i] = (s[i] & FromSource) | (d[i] & ~FromSource); };
    if (d < s) {
        for (int32_t i = 0; i < n; ++i) one(i);
    } else {
        for (int32_t i = n - 1; i >= 0; --i) one(i);
    }
}

// The mode-0 keep-alpha entry is the kind-1 copy slot, seen as a blend row.
BlendRowFn g_mode0_keep_alpha;

}  // namespace

void CopyColourRow(uint32_t* dst, const uint32_t* src, int32_t n) { CopyMasked<0x00FFFFFFu>(dst, src, n); }
void CopyAlphaRow(uint32_t* dst, const uint32_t* src, int32_t n) { CopyMasked<0xFF000000u>(dst, src, n); }

BlendRowFn* BlendSpanSlot(int mode, BlendVariant v) {
    if (mode < 0 || mode > 31 || mode == 13) return nullptr;
    if (mode >= 16) return &g_blend_slots[HighSlot(mode, v)];
    if (mode == 0 && v == BlendVariant::KeepAlpha) return &g_mode0_keep_alpha;
    return nullptr;
}

CopyRowFn* CopySpanSlot(int kind) { return kind == 1 || kind == 2 ? &g_copy_slots[kind - 1] : nullptr; }

KernelForm BlendSpanForm(int mode, BlendVariant v) {
    if (mode >= 16 && mode <= 31) return g_blend_forms[HighSlot(mode, v)];
    if (mode == 0 && v == BlendVariant::KeepAlpha) return g_mode0_keep_alpha ? KernelForm::Plain : KernelForm::Empty;
    return KernelForm::Empty;
}

void InstallPixelKernels() {
    g_copy_slots[0] = CopyColourRow;
    g_copy_slots[1] = CopyAlphaRow;
    g_mode0_keep_alpha = CopyAsBlend<CopyColourRow>;
    for (int mode = 16; mode <= 31; ++mode)
        for (int v = 0; v < 4; ++v) {
            g_blend_slots[HighSlot(mode, BlendVariant(v))] = AlphaModePlainRow(mode, BlendVariant(v));
            g_blend_forms[HighSlot(mode, BlendVariant(v))] = KernelForm::Plain;
        }
    // Box blur slots.
    InstallBlurSpans();

    BuildPixelTables();
}

uint32_t InstallSimdPixelKernels() {
    const uint32_t flags = CpuFeatureFlags;
    if (flags & kCpuMmx) {
        for (int mode = 16; mode <= 31; ++mode)
            for (int v = 0; v < 4; ++v) {
                g_blend_slots[HighSlot(mode, BlendVariant(v))] = AlphaModeMmxRow(mode, BlendVariant(v));
                g_blend_forms[HighSlot(mode, BlendVariant(v))] = KernelForm::Mmx;
            }
    }
    // Box blur slots.
    InstallSimdBlurSpans(flags);

    return flags & kCpuMmx;
}

uint64_t ReadTimeStampCounter() {
#if defined(__x86_64__) || defined(__i386__)
    if (CpuFeatureFlags & kCpuTsc) return __rdtsc();
#endif
    return 0;
}
