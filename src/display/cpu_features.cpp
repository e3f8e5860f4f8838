/*
 * Builds the processor's feature word from CPUID answers and keeps it, with the vendor and brand
 * text, in the global CpuInfo. Detection fills the record, the probe then drops the SSE bits if an
 * SSE instruction cannot run, and the start-up call turns a fault into a fixed word and lets the
 * environment override the result. Detection asks its questions through CpuidSource, so it runs
 * equally on the real processor or on prepared answers.
 */
#include "display/cpu_features.h"

#include <cstdlib>
#include <cstring>

#include "pixel/kernel_slots.h"
#include "platform/cpuid.h"

CpuInfoRecord CpuInfo;

namespace {

struct HostSource final : CpuidSource {
    // Every processor this runs on has an FPU, CPUID and SSE state saving.
    uint16_t FpuStatus() override { return 0; }
    uint16_t FpuControl() override { return 0x037F; }
    bool HasCpuid() override { return true; }
    bool DivisionKeepsFlags() override { return false; }
    void Cpuid(uint32_t leaf, uint32_t out[4]) override { PlatformCpuid(leaf, out); }
    bool SseRuns() override { return true; }
};

// Keyed on the last four characters of the vendor text; an unknown vendor leaves bits 4-7 clear.
uint32_t VendorCode(uint32_t ecx) {
    switch (ecx) {
    case 0x6C65746E: return 0x10;
    case 0x444D4163:
    case 0x52455454: return 0x20;
    case 0x736C7561: return 0x30;
    case 0x64616574: return 0x40;
    case 0x6E657669: return 0x50;
    case 0x65736952: return 0x60;
    case 0x20434D55: return 0x70;
    case 0x3638784D: return 0x80;
    default: return 0;
    }
}

}  // namespace

CpuidSource& HostCpuid() {
    static HostSource host;
    return host;
}

void DetectCpuFeatures(CpuidSource& cpu) {
    std::memset(&CpuInfo, 0, sizeof CpuInfo);
    uint32_t word = 0;
    if ((cpu.FpuStatus() & 0xFF) != 0 || (cpu.FpuControl() & 0x103F) != 0x003F) {
        CpuInfo.flags = 0;
        return;
    }
    word = kCpuFpu;
    if (!cpu.HasCpuid()) {
        word |= cpu.DivisionKeepsFlags() ? (0x40 | 4) : (0x10 | 4);
        CpuInfo.flags = word;
        return;
    }
    uint32_t r[4];
    cpu.Cpuid(0, r);
    // CPUID returns the vendor text in EBX, EDX, ECX order. The cleared record supplies the ending
    // zero.
    std::memcpy(CpuInfo.vendor, &r[1], 4);
    std::memcpy(CpuInfo.vendor + 4, &r[3], 4);
    std::memcpy(CpuInfo.vendor + 8, &r[2], 4);
    word |= VendorCode(r[2]);
    cpu.Cpuid(1, r);
    CpuInfo.signature = r[0];
    CpuInfo.misc = r[1];
    const uint32_t family = (r[0] >> 8) & 0xF;
    word |= family;
    if (family == 4) {
        CpuInfo.flags = word;
        return;
    }
    cpu.Cpuid(0x80000000u, r);
    const uint32_t top = r[0];
    // Extended leaves may be asked for only up to the highest one the processor reports.
    if (top >= 0x80000001u) {
        cpu.Cpuid(0x80000001u, r);
        const uint32_t edx = r[3];
        if (edx & (1u << 31)) word |= kCpu3DNow;
        if (edx & (1u << 15)) word |= kCpuCmov;
        if (edx & (1u << 30)) word |= kCpu3DNowExt;
        if (edx & (1u << 22)) word |= kCpuMmxExt;
    }
    // The extended leaves overwrote r, so leaf 1 is asked again.
    cpu.Cpuid(1, r);
    const uint32_t edx = r[3];
    if (edx & (1u << 23)) word |= kCpuMmx;
    if (edx & (1u << 15)) word |= kCpuCmov;
    if (edx & (1u << 25)) word |= kCpuSse | kCpuMmxExt;
    if (edx & (1u << 26)) word |= kCpuSse2;
    if (edx & (1u << 4)) word |= kCpuTsc;
    if (top >= 0x80000004u) {
        for (uint32_t leaf = 0; leaf < 3; ++leaf) {
            cpu.Cpuid(0x80000002u + leaf, r);
            std::memcpy(CpuInfo.brand + 16 * leaf, r, 16);
        }
    }
    CpuInfo.flags = word;
}

void ProbeCpuFeatures(CpuidSource& cpu) {
    DetectCpuFeatures(cpu);
    // Both SSE bits go together, while kCpuMmxExt stays.
    if ((CpuInfo.flags & kCpuSse) && !cpu.SseRuns()) CpuInfo.flags &= ~(kCpuSse | kCpuSse2);
}

uint32_t StartupCpuFeatureFlags(CpuidSource& cpu) {
    uint32_t word;
    try {
        ProbeCpuFeatures(cpu);
        word = CpuInfo.flags;
    } catch (...) {
        word = kCpuFpu | kCpuMmx;
    }
    // The override replaces the whole word and leaves CpuInfo.flags as detected. Base 0 accepts
    // hex with 0x as well as decimal.
    if (const char* forced = std::getenv("BRUME_CPU_FLAGS"); forced && *forced)
        word = static_cast<uint32_t>(std::strtoul(forced, nullptr, 0));
    return word;
}
