// Which vector bodies the hot kernels run: the best the processor has, or
// the one BRUME_SIMD names ("scalar", "sse2", "avx2"), never above what the
// processor has. The scalar bodies are the oracle the others are tested on.
#pragma once
#include <cstdio>

enum class SimdLevel : int { Scalar = 0, Sse2 = 1, Avx2 = 2 };

// Read once, at the first call.
SimdLevel ActiveSimdLevel();
// The level a BRUME_SIMD value names, never above the supported one; no
// value gives the supported level, and so does an unknown one, which is
// told to complaints (when not null).
SimdLevel ChooseSimdLevel(const char* name, SimdLevel supported, std::FILE* complaints);
// The best level this processor runs.
SimdLevel SupportedSimdLevel();
// For tests: run the kernels at another level (clamped to what is supported).
void SetSimdLevelForTest(SimdLevel level);
