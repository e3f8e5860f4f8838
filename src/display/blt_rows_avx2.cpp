// AVX2 bodies of the unscaled blit rows; this source alone is built with
// -mavx2 and runs only when the processor has AVX2.
#include <cstdint>

#include "display/blt_rows_body.h"
#include "pixel/vec_avx2.h"

// Declared in blt_rows.h, which is not included here (its inline rule).
void MixOpacityRowAvx2(uint32_t* d, const uint32_t* s, int32_t n, int32_t o) { MixOpacityVector<VecAvx2>(d, s, n, o); }
void AlphaOverXrgbRowAvx2(uint32_t* d, const uint32_t* s, int32_t n) { AlphaOverXrgbVector<VecAvx2>(d, s, n); }
void AlphaOpacityXrgbRowAvx2(uint32_t* d, const uint32_t* s, int32_t n, int32_t o) {
    AlphaOpacityXrgbVector<VecAvx2>(d, s, n, o);
}
int32_t TableOpacityXrgbRowAvx2(uint32_t* d, const uint32_t* s, int32_t n, int32_t o) {
    return TableOpacityXrgbVector<VecAvx2>(d, s, n, o);
}
int32_t MixByAlphaRowAvx2(uint32_t* d, const uint32_t* s, int32_t n) { return MixByAlphaVector<VecAvx2>(d, s, n); }
int32_t BlendByAlphaXrgbRowAvx2(uint32_t* d, const uint32_t* s, int32_t n, int32_t o) {
    return BlendByAlphaXrgbVector<VecAvx2>(d, s, n, o);
}
