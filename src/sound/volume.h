// Volumes in hundredths of a decibel (-10000 silent .. 0 full) and the
// single-precision easing the sound objects fade with.
#pragma once
#include <cstdint>

// A level held within -10000..0.
int32_t ClampVolume(int64_t volume);

// ((volume + 10000) * (master + 10000)) / 10000 - 10000, each side first
// held within -10000..0, so a scenario's wild level plays at the nearest end
// instead of overflowing.
int32_t CombinedVolume(int32_t volume, int32_t master);

// The value between from and to after elapsed of duration ms along curve
// type 0 linear, 1 quadratic ease-out, 2 sine ease-out, 3 sine ease-in,
// 4 sine ease-in-out; any other type stays at from. Kept apart from core's
// double-precision InterpolateByCurve: the results differ in the last bits,
// and the stream fades and the shake's decay step with these.
float InterpolateByCurveF(int32_t type, int32_t duration, int32_t elapsed, float from, float to);
