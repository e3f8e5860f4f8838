// SSE2 bodies of the unscaled blit rows.
#include <cstdint>

#include "display/blt_rows_body.h"
#include "pixel/vec_sse2.h"

// Declared in blt_rows.h, which is not included here (its inline rule).
void MixOpacityRowSse2(uint32_t* d, const uint32_t* s, int32_t n, int32_t o) { MixOpacityVector<VecSse2>(d, s, n, o); }
void AlphaOverXrgbRowSse2(uint32_t* d, const uint32_t* s, int32_t n) { AlphaOverXrgbVector<VecSse2>(d, s, n); }
void AlphaOpacityXrgbRowSse2(uint32_t* d, const uint32_t* s, int32_t n, int32_t o) {
    AlphaOpacityXrgbVector<VecSse2>(d, s, n, o);
}
int32_t TableOpacityXrgbRowSse2(uint32_t* d, const uint32_t* s, int32_t n, int32_t o) {
    return TableOpacityXrgbVector<VecSse2>(d, s, n, o);
}
int32_t MixByAlphaRowSse2(uint32_t* d, const uint32_t* s, int32_t n) { return MixByAlphaVector<VecSse2>(d, s, n); }
int32_t BlendByAlphaXrgbRowSse2(uint32_t* d, const uint32_t* s, int32_t n, int32_t o) {
    return BlendByAlphaXrgbVector<VecSse2>(d, s, n, o);
}
