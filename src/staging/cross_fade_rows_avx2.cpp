// AVX2 bodies of the cross-fade rows; this source alone is built with
// -mavx2 and runs only when the processor has AVX2.
#include "pixel/vec_avx2.h"
#include "staging/cross_fade_rows.h"
#include "staging/cross_fade_rows_body.h"

void CrossFadeRowAvx2(const uint32_t* old_row, const uint32_t* new_row, uint32_t* out, int32_t count,
                      int32_t weight) {
    CrossFadeVector<VecAvx2>(old_row, new_row, out, count, weight);
}
void RuleFadeRowAvx2(const uint32_t* old_row, const uint32_t* new_row, const uint8_t* rule, const uint16_t* weights,
                     uint32_t* out, int32_t count) {
    RuleFadeVector<VecAvx2>(old_row, new_row, rule, weights, out, count);
}
