/*
 * Turns a sprite's draw state into target rectangles and tells whether its numbers can be used;
 * the rectangle functions all build on the one truncated top-left corner.
 */
#include "sprite/draw_state.h"

#include <algorithm>
#include <cmath>

#include "core/geometry.h"
#include "display/multi_rects.h"

namespace {

bool AllFinite(const float* v, int n) {
    for (int i = 0; i < n; ++i)
        if (!std::isfinite(v[i])) return false;
    return true;
}

}  // namespace

POINT KestDrawStateTopLeft(const KestSpriteDrawState& s) {
    return {KestTruncCoord(s.position[0] - s.pivot[0]), KestTruncCoord(s.position[1] - s.pivot[1])};
}

RECT KestDrawStateRect(const KestSpriteDrawState& s) {
    const POINT p = KestDrawStateTopLeft(s);
    // Summed in 64 bits and saturated, so a corner near the int32 limit cannot wrap the far edge
    // to the other side.
    return {p.x, p.y, SaturateToInt32(int64_t{p.x} + s.size[0]), SaturateToInt32(int64_t{p.y} + s.size[1])};
}

bool KestDrawStateIsFinite(const KestSpriteDrawState& s) {
    const float landing[2] = {s.position[0] - s.pivot[0], s.position[1] - s.pivot[1]};
    if (!AllFinite(landing, 2)) return false;
    // Matrix and corners count only with hasMatrix set; otherwise their values are ignored.
    return !s.hasMatrix || (AllFinite(s.matrix, 16) && AllFinite(&s.corners[0][0], 12));
}

bool KestUnmatrixedDrawBounds(const KestSpriteDrawState& s, RECT* out) {
    if (s.hasMatrix) return false;
    *out = KestDrawStateRect(s);
    if (s.hasClip && !IntersectRect(*out, *out, RECT{s.clip[0], s.clip[1], s.clip[2], s.clip[3]})) *out = RECT{0, 0, 0, 0};
    return true;
}
