/*
 * Feeds a scripted processor to the feature probe and checks the flag word and text record it
 * leaves in CpuInfo. FakeCpu supplies the answers, Intel fills its CPUID leaves, and the table in
 * Words pairs such a processor with the exact flags wanted. CpuInfo is shared by successive calls,
 * so each probe has to replace what the one before it stored. The second test adds a CPUID call
 * that throws and the BRUME_CPU_FLAGS override.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <map>
#include <stdexcept>

#include "display/cpu_features.h"
#include "pixel/kernel_slots.h"

namespace {

// The defaults pass the FPU check and offer CPUID, so a case sets just what should differ. A leaf
// missing from the map reads as four zeros.
struct FakeCpu : CpuidSource {
    uint16_t status = 0, control = 0x037F;
    bool cpuid = true, div_keeps = false, sse_runs = true, fault = false;
    std::map<uint32_t, std::array<uint32_t, 4>> leaves;
    uint16_t FpuStatus() override { return status; }
    uint16_t FpuControl() override { return control; }
    bool HasCpuid() override { return cpuid; }
    bool DivisionKeepsFlags() override { return div_keeps; }
    void Cpuid(uint32_t leaf, uint32_t out[4]) override {
        if (fault) throw std::runtime_error("fault");
        auto it = leaves.find(leaf);
        for (int i = 0; i < 4; ++i) out[i] = it == leaves.end() ? 0 : it->second[i];
    }
    bool SseRuns() override { return sse_runs; }
};

// "GenuineIntel": EBX "Genu", EDX "ineI", ECX "ntel".
FakeCpu Intel(uint32_t family, uint32_t edx1, uint32_t top_ext, uint32_t edx_ext) {
    FakeCpu cpu;
    // Arrays hold EAX, EBX, ECX, EDX in that order, so the middle letters of the vendor text come
    // last.
    cpu.leaves[0] = {1, 0x756E6547, 0x6C65746E, 0x49656E69};
    // The shift puts the base family in bits 8-11. The "family 15 base only" row also fills bits
    // 20-23, and its wanted low digit stays 0xF because that upper field is not added.
    cpu.leaves[1] = {family << 8, 0x1234, 0, edx1};
    cpu.leaves[0x80000000u] = {top_ext, 0, 0, 0};
    cpu.leaves[0x80000001u] = {0, 0, 0, edx_ext};
    return cpu;
}

TEST(CpuFeatures, Words) {
    struct Case {
        const char* name;
        FakeCpu cpu;
        uint32_t want;
    };
    FakeCpu no_fpu;
    no_fpu.status = 1;
    FakeCpu bad_control;
    bad_control.control = 0x0000;
    FakeCpu old_intel, old_cyrix;
    old_intel.cpuid = old_cyrix.cpuid = false;
    old_cyrix.div_keeps = true;
    FakeCpu unknown = Intel(6, 1u << 23, 0, 0);
    // Changing ECX alone spoils the last four vendor letters; the 0x10 vendor bit must then go
    // while the MMX bit 0x20000 stays.
    unknown.leaves[0][2] = 0x12345678;
    FakeCpu no_os_sse = Intel(6, (1u << 25) | (1u << 26), 0, 0);
    no_os_sse.sse_runs = false;
    // Rows also pin what must be ignored: family 4 drops its leaf 1 and extended bits, and a top
    // extended leaf of 0x80000000 leaves 0x80000001 unused although its bit 31 is set.
    const Case cases[] = {
        {"no fpu", no_fpu, 0},
        {"fpu control", bad_control, 0},
        {"no cpuid intel", old_intel, 0x10000 | 0x10 | 4},
        {"no cpuid cyrix", old_cyrix, 0x10000 | 0x40 | 4},
        {"family 4 stops", Intel(4, 1u << 23, 0x80000001u, 1u << 31), 0x10000 | 0x10 | 4},
        {"family 15 base only", Intel(15 | (0xFu << 12), 0, 0, 0), 0x10000 | 0x10 | 0xF},
        {"sse implies ext", Intel(6, 1u << 25, 0, 0), 0x10000 | 0x10 | 6 | 0x80000 | 0x400000},
        {"os refuses sse", no_os_sse, 0x10000 | 0x10 | 6 | 0x400000},
        {"cmov from ext leaf", Intel(6, 0, 0x80000001u, 1u << 15), 0x10000 | 0x10 | 6 | 0x100000},
        {"cmov from leaf 1", Intel(6, 1u << 15, 0, 0), 0x10000 | 0x10 | 6 | 0x100000},
        {"ext leaf bits", Intel(6, 0, 0x80000001u, (1u << 31) | (1u << 30) | (1u << 22)),
         0x10000 | 0x10 | 6 | 0x40000 | 0x200000 | 0x400000},
        {"ext leaf absent", Intel(6, 0, 0x80000000u, 1u << 31), 0x10000 | 0x10 | 6},
        {"mmx tsc sse2", Intel(6, (1u << 23) | (1u << 4) | (1u << 26), 0, 0), 0x10000 | 0x10 | 6 | 0x20000 | 0x1000000 | 0x800000},
        {"unknown vendor", unknown, 0x10000 | 6 | 0x20000},
    };
    for (const Case& c : cases) {
        // The table is const and FakeCpu's methods are not, so the probe gets a copy.
        FakeCpu cpu = c.cpu;
        ProbeCpuFeatures(cpu);
        EXPECT_EQ(CpuInfo.flags, c.want) << c.name;
    }
}

TEST(CpuFeatures, RecordAndFault) {
    FakeCpu cpu = Intel(6, 0, 0x80000004u, 0);
    cpu.leaves[0x80000002u] = {0x41414141, 0x42424242, 0x43434343, 0x44444444};
    DetectCpuFeatures(cpu);
    EXPECT_STREQ(CpuInfo.vendor, "GenuineIntel");
    EXPECT_EQ(std::string(CpuInfo.brand, 16), "AAAABBBBCCCCDDDD");
    EXPECT_EQ(CpuInfo.misc, 0x1234u);
    // With no extended leaves the brand must be cleared, or the letters of the previous processor
    // would remain.
    FakeCpu none = Intel(6, 0, 0, 0);
    DetectCpuFeatures(none);
    for (char c : CpuInfo.brand) EXPECT_EQ(c, 0);
    FakeCpu faulty;
    faulty.fault = true;
    EXPECT_THROW(ProbeCpuFeatures(faulty), std::runtime_error);
    // A value inherited from the environment would hide the fallback, so it is removed first; the
    // last unset keeps the override from later tests.
    unsetenv("BRUME_CPU_FLAGS");
    EXPECT_EQ(StartupCpuFeatureFlags(faulty), 0x30000u);
    setenv("BRUME_CPU_FLAGS", "0x10006", 1);
    EXPECT_EQ(StartupCpuFeatureFlags(faulty), 0x10006u);
    unsetenv("BRUME_CPU_FLAGS");
}

}  // namespace
