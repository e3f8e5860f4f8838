/*
 * Picks the vector level once and keeps it in a function-local static that reading and overriding
 * share. The first use of either reads BRUME_SIMD and asks the processor; later uses return the
 * stored level, so changing the variable afterwards has no effect.
 */
#include "pixel/simd_level.h"

#include <cstdlib>
#include <cstring>

namespace {
SimdLevel& ChosenSimdLevel() {
    static SimdLevel level = ChooseSimdLevel(std::getenv("BRUME_SIMD"), SupportedSimdLevel(), stderr);
    return level;
}
}  // namespace

SimdLevel ChooseSimdLevel(const char* name, SimdLevel supported, std::FILE* complaints) {
    if (!name || !*name) return supported;
    struct Named {
        const char* name;
        SimdLevel level;
    };
    static constexpr Named kNames[] = {
        {"scalar", SimdLevel::Scalar}, {"sse2", SimdLevel::Sse2}, {"avx2", SimdLevel::Avx2}};
    // The match is exact, case included. The enum's order makes this a minimum: "avx2" on a
    // processor with SSE2 at best gives Sse2.
    for (const Named& n : kNames)
        if (std::strcmp(name, n.name) == 0) return n.level < supported ? n.level : supported;
    if (complaints)
        std::fprintf(complaints, "BRUME_SIMD=%s is not one of scalar, sse2, avx2; the best level is used\n", name);
    return supported;
}

SimdLevel SupportedSimdLevel() {
#if defined(__x86_64__) || defined(__i386__)
    __builtin_cpu_init();
    if (__builtin_cpu_supports("avx2")) return SimdLevel::Avx2;
    if (__builtin_cpu_supports("sse2")) return SimdLevel::Sse2;
#endif
    return SimdLevel::Scalar;
}

SimdLevel ActiveSimdLevel() { return ChosenSimdLevel(); }

void SetSimdLevelForTest(SimdLevel level) {
    const SimdLevel top = SupportedSimdLevel();
    ChosenSimdLevel() = level > top ? top : level;
}
