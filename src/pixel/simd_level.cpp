#include "pixel/simd_level.h"

#include <cstdlib>
#include <cstring>

namespace {
SimdLevel& Level() {
    static SimdLevel level = [] {
        SimdLevel l = SupportedSimdLevel();
        const char* e = std::getenv("BRUME_SIMD");
        if (e && std::strcmp(e, "scalar") == 0) l = SimdLevel::Scalar;
        else if (e && std::strcmp(e, "sse2") == 0 && l >= SimdLevel::Sse2) l = SimdLevel::Sse2;
        return l;
    }();
    return level;
}
}  // namespace

SimdLevel SupportedSimdLevel() {
#if defined(__x86_64__) || defined(__i386__)
    __builtin_cpu_init();
    if (__builtin_cpu_supports("avx2")) return SimdLevel::Avx2;
    if (__builtin_cpu_supports("sse2")) return SimdLevel::Sse2;
#endif
    return SimdLevel::Scalar;
}

SimdLevel ActiveSimdLevel() { return Level(); }

void SetSimdLevelForTest(SimdLevel level) {
    const SimdLevel top = SupportedSimdLevel();
    Level() = level > top ? top : level;
}
