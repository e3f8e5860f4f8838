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

POINT ToIntPoint(const KestPointF& p);
POINT ToIntPoint(float x, float y);

// out = the smallest rectangle holding both; no special case for empty
// inputs. out may be a or b.
RECT* UnionRect(RECT& out, const RECT& a, const RECT& b);
RECT* UnionRect(RECT* out, const RECT* a, const RECT* b);

// out = the overlap; when it is empty, out becomes all zero and the result
// is false. out may be a or b.
bool IntersectRect(RECT& out, const RECT& a, const RECT& b);
bool IntersectRect(RECT* out, const RECT* a, const RECT* b);
