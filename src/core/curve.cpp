#include "core/curve.h"

#include <cmath>

#include "core/geometry.h"

namespace {
// The literal the engine has always used, not the exact value of pi.
constexpr double kPi = 3.141592;

// Rounds to single precision: the weights are stored as floats between
// steps, and the results depend on it.
inline double F(double v) { return static_cast<double>(static_cast<float>(v)); }
}  // namespace

int InterpolateByCurve(int curve, int duration, int t, int from, int to) {
    if (from == to) return from;
    if (t >= duration) return to;
    if (t < 0) return from;
    // Here 0 <= t < duration, so duration is positive.
    const double r = static_cast<double>(t) / static_cast<double>(duration);
    double e;
    switch (curve) {
    case kCurveLinear:
        e = F(r);
        break;
    case kCurveQuadOut: {
        const double T = F(t);
        const double D = F(duration);
        e = F(1.0 - (T - D) * ((T - D) * (1.0 / (D * D))));
        break;
    }
    case kCurveSineOut:
        e = F(std::sin(F(r * kPi * 0.5)));
        break;
    case kCurveSineIn:
        e = F(1.0 - F(std::cos(F(r * kPi * 0.5))));
        break;
    case kCurveSineInOut:
        e = F((F(std::cos(F(kPi - r * kPi))) + 1.0) * 0.5);
        break;
    default:
        return from;
    }
    return TruncToInt32((1.0 - e) * from + e * to);
}
