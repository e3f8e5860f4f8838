// SSE2 bodies of blend mode 21.
#include "pixel/mode21_body.h"
#include "pixel/mode21_rows.h"
#include "pixel/vec_sse2.h"

namespace {
void Plain(uint32_t* d, const uint32_t* s, int32_t n, uint32_t op, bool opacity, bool keep) {
    Mode21Vector<VecSse2>(d, s, n, op, opacity, keep, false);
}
void Mmx(uint32_t* d, const uint32_t* s, int32_t n, uint32_t op, bool opacity, bool keep) {
    Mode21Vector<VecSse2>(d, s, n, op, opacity, keep, true);
}
}  // namespace

// The extern declaration in mode21_rows.h gives these consts external linkage; without that
// include they would be private to this source and VectorRow could not link to them.
const Mode21Body kMode21PlainSse2 = Plain;
const Mode21Body kMode21MmxSse2 = Mmx;
