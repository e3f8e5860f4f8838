// The process-wide kernel slots: every row routine is called through a
// slot read at the moment of the call, filled once at the first picture
// construction with the plain routines and then with the processor's forms.
#pragma once
#include <cstdint>

#include "pixel/blend_modes_alpha.h"

// CpuFeatureFlags bits that choose kernels.
constexpr uint32_t kCpuMmx = 0x20000;
constexpr uint32_t kCpuSse = 0x80000;
constexpr uint32_t kCpuCmov = 0x100000;
constexpr uint32_t kCpuMmxExt = 0x400000;
constexpr uint32_t kCpuSse2 = 0x800000;
constexpr uint32_t kCpuTsc = 0x1000000;

// The engine's copy of the detected feature word, written once at start-up.
extern uint32_t CpuFeatureFlags;

// A copy row: (dst, src, n).
using CopyRowFn = void (*)(uint32_t* dst, const uint32_t* src, int32_t n);

// The slot of (mode, variant), or null when the entry has no slot (mode 13,
// mode 0 Plain, which BlendBlt turns into a whole-pixel copy, or a mode
// whose kernels are not built). Entries that share a slot give the same
// pointer.
BlendRowFn* BlendSpanSlot(int mode, BlendVariant variant);
// Copy kind 1 (colour, keep alpha) or 2 (alpha, keep colour).
CopyRowFn* CopySpanSlot(int kind);

// Which form a slot holds.
enum class KernelForm : uint8_t { Empty, Plain, Mmx, MmxExt };
KernelForm BlendSpanForm(int mode, BlendVariant variant);

void InstallPixelKernels();
uint32_t InstallSimdPixelKernels();
// The processor's time-stamp counter when CpuFeatureFlags has it, else 0.
uint64_t ReadTimeStampCounter();

// The two copy kernels, with the direction rule that keeps a row moved
// within itself correct.
void CopyColourRow(uint32_t* dst, const uint32_t* src, int32_t n);
void CopyAlphaRow(uint32_t* dst, const uint32_t* src, int32_t n);
