// AVX2 bodies of the smoothed rows; this source alone is built with -mavx2
// and runs only when the processor has AVX2.
#include "display/smooth_rows_body.h"
#include "pixel/vec_avx2.h"

int32_t SmoothRowAvx2(SmoothRule rule, const SmoothRowArgs& row) { return SmoothRowVector<VecAvx2>(rule, row); }
