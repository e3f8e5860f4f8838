// Processor detection: the feature word that chooses the kernel forms.
#pragma once
#include <cstdint>

// Bits 0-3 family, 4-7 vendor code, then the feature bits.
constexpr uint32_t kCpuFpu = 0x10000;
constexpr uint32_t kCpu3DNow = 0x40000;
constexpr uint32_t kCpu3DNowExt = 0x200000;

struct CpuInfoRecord {
    uint32_t flags;
    uint32_t signature;
    uint32_t misc;
    char vendor[16];
    char brand[52];
};
extern CpuInfoRecord CpuInfo;

// What detection asks of the processor; tests give their own answers.
class CpuidSource {
public:
    virtual ~CpuidSource() = default;
    // Low byte of the status word and the control word after FNINIT.
    virtual uint16_t FpuStatus() = 0;
    virtual uint16_t FpuControl() = 0;
    // Whether the identification flag of EFLAGS sticks.
    virtual bool HasCpuid() = 0;
    // Without CPUID: whether an 8-bit division leaves the flags unchanged.
    virtual bool DivisionKeepsFlags() = 0;
    virtual void Cpuid(uint32_t leaf, uint32_t out[4]) = 0;
    // Whether one SSE instruction runs (the system saves SSE state).
    virtual bool SseRuns() = 0;
};

// This processor, through the platform layer.
CpuidSource& HostCpuid();

void DetectCpuFeatures(CpuidSource& source);
// Detection, then the system's SSE check; a fault inside detection passes
// on as an exception.
void ProbeCpuFeatures(CpuidSource& source);
// The word start-up stores: the probe's, 0x30000 after a fault, or the
// value of BRUME_CPU_FLAGS when set.
uint32_t StartupCpuFeatureFlags(CpuidSource& source);
