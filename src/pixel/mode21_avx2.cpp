// AVX2 bodies of blend mode 21; this source alone is built with -mavx2 and
// runs only when the processor has AVX2.
#include "pixel/mode21_body.h"
#include "pixel/mode21_rows.h"
#include "pixel/vec_avx2.h"

namespace {
void Plain(uint32_t* d, const uint32_t* s, int32_t n, uint32_t op, bool opacity, bool keep) {
    Mode21Vector<VecAvx2>(d, s, n, op, opacity, keep, false);
}
void Mmx(uint32_t* d, const uint32_t* s, int32_t n, uint32_t op, bool opacity, bool keep) {
    Mode21Vector<VecAvx2>(d, s, n, op, opacity, keep, true);
}
}  // namespace

const Mode21Body kMode21PlainAvx2 = Plain;
const Mode21Body kMode21MmxAvx2 = Mmx;
