// The scanline walk shared by the quadrilateral blits and fills: corners
// sorted top to bottom, up to three bands, two edges stepped in 19-bit fixed
// point. Pixels are sampled at their centres: a row takes the edges at its
// middle, a pixel belongs to the span when its centre lies between them
// (left edge in, right edge out), and the source point of a pixel is the
// one its centre maps to, so a 1:1 quad is a plain copy and a scaled one
// spreads the source's edge pixels to the outline's edges. Positions are
// 64-bit so that corners far outside the picture neither overflow nor cost
// a walk over unseen rows.
#pragma once
#include <algorithm>
#include <array>
#include <cstdint>

#include "platform/win_types.h"

namespace quad {

constexpr int kFrac = 19;
constexpr int64_t kOne = int64_t{1} << kFrac;
constexpr int64_t kHalf = kOne / 2;

// a * b / c truncated toward zero, c > 0; 128 bits only where 64 might not do.
inline int64_t MulDiv(int64_t a, int64_t b, int64_t c) {
    int64_t ab;
    if (!__builtin_mul_overflow(a, b, &ab)) return ab / c;
    return static_cast<int64_t>(static_cast<__int128>(a) * b / c);
}

// The first whole pixel whose centre is at or right of the fixed-point x.
inline int64_t CentreCeil(int64_t x) { return (x + kHalf - 1) >> kFrac; }

// Neighbours a, b and opposite corner o of each corner.
struct CornerLinks {
    int a, b, o;
};
inline constexpr CornerLinks QuadCornerTable[4] = {{1, 2, 3}, {0, 3, 2}, {0, 3, 1}, {1, 2, 0}};

struct Pt {
    int64_t x, y;
};

struct SortedCorner {
    int index;
    int64_t x, y;
};

// By y, then by x.
inline bool CompareQuadCorners(const SortedCorner& l, const SortedCorner& r) {
    return l.y != r.y ? l.y < r.y : l.x < r.x;
}

// One side of the walk: x and the source point (u, v) with their steps.
struct Side {
    int64_t x = 0, u = 0, v = 0;
    int64_t dx = 0, du = 0, dv = 0;
    void Step() {
        x -= dx;
        u -= du;
        v -= dv;
    }
    void Skip(int64_t rows) {
        x -= dx * rows;
        u -= du * rows;
        v -= dv * rows;
    }
};

// Walks the outline dst (with source corners src, or null for fills) and
// calls span(y, x0, n, u, v, du, dv, skipped) for every visible span: (u, v)
// is the source point of pixel x0 and each pixel to the right is one step
// (u -= du, v -= dv) further; the span is already cut to the clip on the
// right and starts drawing at x0 + skipped. With exclusiveSpanEnd the source
// runs from the left edge's point at the first pixel in steps of 1/n of the
// row. Returns false when the outline is refused (its opposite corner sorts
// second).
template <class SpanFn>
bool Walk(const Pt dst[4], const Pt* src, const RECT& clip, bool exclusiveSpanEnd, SpanFn&& span) {
    std::array<SortedCorner, 4> s;
    for (int i = 0; i < 4; ++i) s[i] = {i, dst[i].x, dst[i].y};
    std::stable_sort(s.begin(), s.end(), CompareQuadCorners);

    const int t = s[0].index;
    const CornerLinks& k = QuadCornerTable[t];
    const Pt& T = dst[t];
    // Corner differences reach 33 bits, their products 66.
    using wide = __int128;
    const wide cross = wide{dst[k.a].y - T.y} * (dst[k.b].x - T.x) - wide{dst[k.b].y - T.y} * (dst[k.a].x - T.x);
    const int L = cross >= 0 ? k.a : k.b;
    const int R = cross >= 0 ? k.b : k.a;
    const int o = k.o;
    const int s1 = s[1].index, s2 = s[2].index;
    if (s1 != L && s1 != R) return false;

    auto source = [&](int c) { return src ? src[c] : Pt{0, 0}; };
    // Takes up the edge p -> q unless it is flat, placed at the middle of
    // the first row below p.
    auto take_up = [&](Side& side, int p, int q) {
        const int64_t h = dst[q].y - dst[p].y;
        if (h == 0) return;
        const Pt sp = source(p), sq = source(q);
        side.dx = MulDiv(dst[p].x - dst[q].x, kOne, h);
        side.du = MulDiv(sp.x - sq.x, kOne, h);
        side.dv = MulDiv(sp.y - sq.y, kOne, h);
        side.x = dst[p].x * kOne - side.dx / 2;
        side.u = sp.x * kOne - side.du / 2;
        side.v = sp.y * kOne - side.dv / 2;
    };

    Side left, right;
    const int64_t h0 = s[1].y - s[0].y, h1 = s[2].y - s[1].y, h2 = s[3].y - s[2].y;
    int64_t y = s[0].y;
    // Rows of one band; false once the rows pass the clip's bottom.
    auto band = [&](int64_t rows) {
        if (rows <= 0) return true;
        int64_t end = y + rows;
        if (y < clip.top) {
            const int64_t skip = std::min(rows, int64_t{clip.top} - y);
            left.Skip(skip);
            right.Skip(skip);
            y += skip;
        }
        for (; y < end; ++y) {
            if (y >= clip.bottom) return false;
            const Side l = left, r = right;
            left.Step();
            right.Step();
            const int64_t xl = CentreCeil(l.x);
            int64_t n = CentreCeil(r.x) - xl;
            if (n <= 0) continue;
            int64_t u = 0, v = 0, du = 0, dv = 0;
            if (src && exclusiveSpanEnd) {
                u = l.u;
                v = l.v;
                du = (l.u - r.u) / n;
                dv = (l.v - r.v) / n;
            } else if (src) {
                // n > 0 puts the right edge past the left one.
                const int64_t w = r.x - l.x;
                du = MulDiv(l.u - r.u, kOne, w);
                dv = MulDiv(l.v - r.v, kOne, w);
                const int64_t into = xl * kOne + kHalf - l.x;  // 0 <= into < kOne
                u = l.u - MulDiv(du, into, kOne);
                v = l.v - MulDiv(dv, into, kOne);
            }
            if (xl + n > clip.right) n = int64_t{clip.right} - xl;
            if (n <= 0) continue;
            const int64_t skipped = xl < clip.left ? std::min(n, int64_t{clip.left} - xl) : 0;
            if (skipped >= n) continue;
            span(static_cast<int32_t>(y), xl, n, u, v, du, dv, skipped);
        }
        return true;
    };

    take_up(left, t, L);
    take_up(right, t, R);
    if (!band(h0)) return true;
    if (s1 == L)
        take_up(left, L, o);
    else
        take_up(right, R, o);
    if (!band(h1)) return true;
    if (s1 == L && s2 == R)
        take_up(right, R, o);
    else if (s1 == L)
        take_up(left, o, R);
    else if (s2 == L)
        take_up(left, L, o);
    else
        take_up(right, o, L);
    band(h2);
    return true;
}

}  // namespace quad
