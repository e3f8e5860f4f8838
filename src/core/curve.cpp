#include "core/curve.h"

#include <algorithm>
#include <cmath>

#include "core/geometry.h"

namespace {
// The literal the engine has always used, not the exact value of pi.
constexpr double kPi = 3.141592;

// Rounds to single precision: the weights are stored as floats between
// steps, and the results depend on it.
inline double F(double v) { return static_cast<double>(static_cast<float>(v)); }

// The eased share e (0 to 1) of the change at t; false for an unknown curve.
// Only called with 0 <= t < duration.
bool EasedShare(int curve, int duration, int t, double* e) {
    const double r = static_cast<double>(t) / static_cast<double>(duration);
    switch (curve) {
    case kCurveLinear:
        *e = F(r);
        return true;
    case kCurveQuadOut: {
        const double T = F(t);
        const double D = F(duration);
        *e = F(1.0 - (T - D) * ((T - D) * (1.0 / (D * D))));
        return true;
    }
    case kCurveSineOut:
        *e = F(std::sin(F(r * kPi * 0.5)));
        return true;
    case kCurveSineIn:
        *e = F(1.0 - F(std::cos(F(r * kPi * 0.5))));
        return true;
    case kCurveSineInOut:
        *e = F((F(std::cos(F(kPi - r * kPi))) + 1.0) * 0.5);
        return true;
    default:
        return false;
    }
}

}  // namespace

int InterpolateByCurve(int curve, int duration, int t, int from, int to) {
    if (from == to) return from;
    if (t >= duration) return to;
    if (t < 0) return from;
    double e = 0.0;
    if (!EasedShare(curve, duration, t, &e)) return from;
    return TruncToInt32((1.0 - e) * from + e * to);
}

uint32_t InterpolateByCurveU(int curve, int duration, int t, uint32_t from, uint32_t to) {
    if (from == to) return from;
    if (t >= duration) return to;
    if (t < 0) return from;
    double e = 0.0;
    if (!EasedShare(curve, duration, t, &e)) return from;
    // Between from and to, so within the unsigned range.
    const double v = (1.0 - e) * from + e * to;
    return v <= 0.0 ? 0u : static_cast<uint32_t>(std::min(v, 4294967295.0));
}
