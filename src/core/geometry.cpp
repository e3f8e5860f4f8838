/*
 * Truncates float coordinates to integer points and combines rectangles; the pointer overloads
 * check for null, then forward to the reference ones.
 */
#include "core/geometry.h"

#include <algorithm>

int32_t TruncToInt32(double value) {
    // Negated so that NaN, which fails both comparisons, is caught too. The open bounds let
    // 2147483647.9 through, to become 2147483647.
    if (!(value > -2147483649.0 && value < 2147483648.0)) return INT32_MIN;
    return static_cast<int32_t>(value);
}

POINT ToIntPoint(const KestPointF& p) { return ToIntPoint(p.x, p.y); }

POINT ToIntPoint(float x, float y) { return POINT{TruncToInt32(x), TruncToInt32(y)}; }

RECT* UnionRect(RECT& out, const RECT& a, const RECT& b) {
    // Through a temporary: out may alias a or b.
    const RECT r{std::min(a.left, b.left), std::min(a.top, b.top), std::max(a.right, b.right),
                 std::max(a.bottom, b.bottom)};
    out = r;
    return &out;
}

RECT* UnionRect(RECT* out, const RECT* a, const RECT* b) {
    if (!out || !a || !b) return out;
    return UnionRect(*out, *a, *b);
}

bool IntersectRect(RECT& out, const RECT& a, const RECT& b) {
    const RECT r{std::max(a.left, b.left), std::max(a.top, b.top), std::min(a.right, b.right),
                 std::min(a.bottom, b.bottom)};
    // Strict, so rectangles that only touch (right 10, left 10) do not overlap.
    if (r.left < r.right && r.top < r.bottom) {
        out = r;
        return true;
    }
    out = RECT{0, 0, 0, 0};
    return false;
}

bool IntersectRect(RECT* out, const RECT* a, const RECT* b) {
    // A null argument leaves out unwritten, not zeroed.
    if (!out || !a || !b) return false;
    return IntersectRect(*out, *a, *b);
}
