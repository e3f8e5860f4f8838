// Motion curves: a value along a curve for x from 0 to 1.
#pragma once
#include <cstddef>

class mv_base {
public:
    virtual ~mv_base() = default;
    virtual float evaluate(float x) = 0;
};

// The uniform cubic B-spline over control values, from the first value at
// 0 to the last at 1. It refers to the values, which must outlive it.
class mv_bspline : public mv_base {
public:
    mv_bspline(const float* values, size_t count) : values_(values), count_(count) {}
    float evaluate(float x) override;

private:
    const float* values_;
    size_t count_;
};
