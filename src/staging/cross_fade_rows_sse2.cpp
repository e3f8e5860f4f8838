// SSE2 bodies of the cross-fade rows.
#include "pixel/vec_sse2.h"
#include "staging/cross_fade_rows_body.h"

const CrossFadeRowBodies kCrossFadeRowsSse2 = kCrossFadeBodies<VecSse2>;
