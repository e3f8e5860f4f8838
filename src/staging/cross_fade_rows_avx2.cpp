// AVX2 bodies of the cross-fade rows; this source alone is built with
// -mavx2 and runs only when the processor has AVX2.
#include "pixel/vec_avx2.h"
#include "staging/cross_fade_rows_body.h"

const CrossFadeRowBodies kCrossFadeRowsAvx2 = kCrossFadeBodies<VecAvx2>;
