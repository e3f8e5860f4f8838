// SSE2 bodies of the cross-fade rows.
#include "pixel/vec_sse2.h"
#include "staging/cross_fade_rows.h"
#include "staging/cross_fade_rows_body.h"

void CrossFadeRowSse2(const uint32_t* old_row, const uint32_t* new_row, uint32_t* out, int32_t count,
                      int32_t weight) {
    CrossFadeVector<VecSse2>(old_row, new_row, out, count, weight);
}
void RuleFadeRowSse2(const uint32_t* old_row, const uint32_t* new_row, const uint8_t* rule, const uint16_t* weights,
                     uint32_t* out, int32_t count) {
    RuleFadeVector<VecSse2>(old_row, new_row, rule, weights, out, count);
}
