// Easing of a value over a duration along one of five curves: every timed
// move, fade and zoom goes through here.
#pragma once
#include <cstdint>

enum KestCurve : int {
    kCurveLinear = 0,
    kCurveQuadOut = 1,
    kCurveSineOut = 2,
    kCurveSineIn = 3,
    kCurveSineInOut = 4,
};

// The value at elapsed time t of a change from `from` to `to` lasting
// `duration`; an unknown curve stays at `from`.
int InterpolateByCurve(int curve, int duration, int t, int from, int to);
// The same with from and to unsigned (a value that bends time: from 0 to
// the duration itself), truncated toward zero.
uint32_t InterpolateByCurveU(int curve, int duration, int t, uint32_t from, uint32_t to);
