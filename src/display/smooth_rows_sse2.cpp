// SSE2 bodies of the smoothed rows.
#include "display/smooth_rows_body.h"
#include "pixel/vec_sse2.h"

int32_t SmoothRowSse2(SmoothRule rule, const SmoothRowArgs& row) { return SmoothRowVector<VecSse2>(rule, row); }
