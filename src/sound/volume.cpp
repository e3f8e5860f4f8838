/*
 * Attenuations are mixed and faded here: levels are shifted to 0..10000 so that they multiply as
 * fractions, and a curve turns elapsed time into a weight between two values.
 */
#include "sound/volume.h"

#include <algorithm>
#include <cmath>

int32_t ClampVolume(int64_t volume) { return static_cast<int32_t>(std::clamp<int64_t>(volume, -10000, 0)); }

int32_t CombinedVolume(int32_t volume, int32_t master) {
    // Levels -1000 and -2000 become 9000 and 8000, whose product over 10000 is 7200, so the result
    // is -2800.
    const int64_t v = ClampVolume(volume) + 10000, m = ClampVolume(master) + 10000;
    return static_cast<int32_t>(v * m / 10000 - 10000);
}

float InterpolateByCurveF(int32_t type, int32_t duration, int32_t elapsed, float from, float to) {
    if (to == from) return from;
    if (elapsed >= duration) return to;
    if (elapsed < 0) return from;
    constexpr double kPi = 3.141592;  // the curves are defined on this value
    // The tests above leave 0 <= elapsed < duration, so the divisor is above zero.
    const float t = static_cast<float>(elapsed) / static_cast<float>(duration);
    float w;
    switch (type) {
    case 0: w = t; break;
    case 1: {
        float d = t - 1.0f;
        w = 1.0f - d * d;
        break;
    }
    case 2: w = static_cast<float>(std::sin(t * kPi * 0.5)); break;
    case 3: w = static_cast<float>(1.0 - std::cos(t * kPi * 0.5)); break;
    case 4: w = static_cast<float>((std::cos(kPi - t * kPi) + 1.0) * 0.5); break;
    default: return from;
    }
    return from * (1.0f - w) + to * w;
}
