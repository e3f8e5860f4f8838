// Points and rectangles shared by the picture, sprite and staging layers.
#pragma once
#include <cstdint>

#include "platform/win_types.h"

struct KestPointF {
    float x;
    float y;
};

// Truncation toward zero. NaN and values outside the 32-bit range give
// INT32_MIN, as the processor's own conversion does, never undefined results.
int32_t TruncToInt32(double value);

// The nearest 32-bit value: sums of coordinates clamp instead of wrapping.
inline int32_t SaturateToInt32(int64_t v) {
    return v < INT32_MIN ? INT32_MIN : v > INT32_MAX ? INT32_MAX : static_cast<int32_t>(v);
}

POINT ToIntPoint(const KestPointF& p);
POINT ToIntPoint(float x, float y);

// out = the smallest rectangle holding both; no special case for empty
// inputs. out may be a or b.
RECT* UnionRect(RECT& out, const RECT& a, const RECT& b);
RECT* UnionRect(RECT* out, const RECT* a, const RECT* b);

inline bool SameRect(const RECT& a, const RECT& b) {
    return a.left == b.left && a.top == b.top && a.right == b.right && a.bottom == b.bottom;
}

// out = the overlap; when it is empty, out becomes all zero and the result
// is false. out may be a or b.
bool IntersectRect(RECT& out, const RECT& a, const RECT& b);
bool IntersectRect(RECT* out, const RECT* a, const RECT* b);
