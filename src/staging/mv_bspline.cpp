#include "staging/mv_bspline.h"

#include <algorithm>
#include <cmath>

namespace {
// The cubic B-spline basis at distance f from its centre.
double Basis(double f) {
    if (f < 1) return (3 * f * f * f - 6 * f * f + 4) / 6;
    if (f < 2) return (2 - f) * (2 - f) * (2 - f) / 6;
    return 0;
}
}  // namespace

float mv_bspline::evaluate(float x) {
    if (count_ == 0) return 0;
    // Defined on [0, 1]; anything else (NaN too) is held to its ends.
    x = x > 0 ? std::min(x, 1.0f) : 0.0f;
    const auto n = static_cast<long long>(count_);
    const double p = double(n + 1) * double(x) - 1;
    const auto k = static_cast<long long>(std::floor(p));
    double sum = 0;
    for (long long i = k - 2; i <= k + 2; ++i)
        sum += Basis(std::fabs(p - double(i))) * double(values_[std::clamp(i, 0LL, n - 1)]);
    return static_cast<float>(sum);
}
