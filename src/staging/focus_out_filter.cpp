#include "staging/focus_out_filter.h"

#include <algorithm>
#include <array>
#include <cstdlib>
#include <vector>

namespace {

using ToneTable = std::array<uint32_t, 256>;

const ToneTable& Tones() {
    static const ToneTable table = [] {
        ToneTable t{};
        for (int32_t v = 0; v < 256; ++v) t[v] = static_cast<uint32_t>(FocusOutTone(v));
        return t;
    }();
    return table;
}

// A radius past the picture's size covers the same positions as one just
// beyond it; limiting it keeps the disk small for any radius given.
int32_t EffectiveRadius(int32_t radius, int32_t w, int32_t h) {
    const int64_t r = std::llabs(static_cast<int64_t>(radius));
    return static_cast<int32_t>(std::min<int64_t>(r, int64_t(w) + int64_t(h)));
}

// Half-widths of the disk's rows: row j (from -r to r) holds the offsets
// -a..a with i^2 + j^2 < r^2, or none (a = -1).
std::vector<int32_t> DiskHalfWidths(int32_t r) {
    std::vector<int32_t> half(size_t(2) * size_t(r) + 1, -1);
    const int64_t r2 = int64_t(r) * int64_t(r);
    for (int32_t j = -r; j <= r; ++j) {
        int32_t a = -1;
        while (int64_t(a + 1) * (a + 1) + int64_t(j) * j < r2) ++a;
        half[size_t(j + r)] = a;
    }
    return half;
}

// Makes target a cleared picture of the source's size; false when there is
// nothing to fill.
bool PrepareTarget(IGBg* source, IGBg* target, int32_t* w, int32_t* h) {
    if (!source || !target || !source->GetBits()) return false;
    const SIZE* extent = source->GetExtent();
    *w = extent->cx;
    *h = extent->cy;
    return SUCCEEDED(target->Create(*w, *h, false, false)) && target->GetBits();
}

inline uint32_t Average(uint64_t sum, uint64_t n) { return static_cast<uint32_t>(std::min<uint64_t>(255, sum / n)); }

inline uint32_t Pack(const uint64_t sums[3], uint64_t n) {
    return Average(sums[0], n) << 16 | Average(sums[1], n) << 8 | Average(sums[2], n);
}

inline void AddPixel(uint64_t sums[3], uint32_t p, const ToneTable& t) {
    sums[0] += t[(p >> 16) & 0xFF];
    sums[1] += t[(p >> 8) & 0xFF];
    sums[2] += t[p & 0xFF];
}

inline void SubtractPixel(uint64_t sums[3], uint32_t p, const ToneTable& t) {
    sums[0] -= t[(p >> 16) & 0xFF];
    sums[1] -= t[(p >> 8) & 0xFF];
    sums[2] -= t[p & 0xFF];
}

}  // namespace

int32_t FocusOutTone(int32_t v) {
    int32_t t = 105 * v / 100 + v * v * v / 1728000;
    if (v >= 160) t += (v - 160) * (v - 160) / 100;
    return t;
}

void BgFocusOutFilter::Apply(IGBg* target) {
    IGBg* source = source_.get();
    int32_t w = 0, h = 0;
    if (!PrepareTarget(source, target, &w, &h)) return;
    if (radius_ == 0) {
        target->Blt(source, 0, 0, 255, nullptr, nullptr, nullptr, 0);
        return;
    }
    const int32_t r = EffectiveRadius(radius_, w, h);
    const std::vector<int32_t> half = DiskHalfWidths(r);
    const ToneTable& t = Tones();
    uint32_t** src = source->GetRows();
    uint32_t** dst = target->GetRows();
    for (int32_t y = 0; y < h; ++y) {
        // The first pixel of the row in full, then each next one from its
        // left neighbour: per disk row, the column leaving on the left and
        // the one entering on the right.
        uint64_t sums[3] = {0, 0, 0};
        uint64_t n = 0;
        const int32_t j0 = std::max(-r, -y), j1 = std::min(r, h - 1 - y);
        for (int32_t j = j0; j <= j1; ++j) {
            const int32_t a = half[size_t(j + r)];
            const uint32_t* row = src[y + j];
            for (int32_t x = 0; x <= std::min(a, w - 1); ++x) {
                AddPixel(sums, row[x], t);
                ++n;
            }
        }
        dst[y][0] = Pack(sums, n);
        for (int32_t x = 1; x < w; ++x) {
            for (int32_t j = j0; j <= j1; ++j) {
                const int32_t a = half[size_t(j + r)];
                if (a < 0) continue;
                const uint32_t* row = src[y + j];
                const int32_t out = x - 1 - a, in = x + a;
                if (out >= 0) {
                    SubtractPixel(sums, row[out], t);
                    --n;
                }
                if (in < w) {
                    AddPixel(sums, row[in], t);
                    ++n;
                }
            }
            dst[y][x] = Pack(sums, n);
        }
    }
}

void ApplyFocusOutDirect(IGBg* source, int32_t radius, IGBg* target) {
    int32_t w = 0, h = 0;
    if (!PrepareTarget(source, target, &w, &h)) return;
    if (radius == 0) {
        target->Blt(source, 0, 0, 255, nullptr, nullptr, nullptr, 0);
        return;
    }
    const int64_t r = std::llabs(static_cast<int64_t>(radius));
    const int32_t reach = EffectiveRadius(radius, w, h);
    const ToneTable& t = Tones();
    uint32_t** src = source->GetRows();
    uint32_t** dst = target->GetRows();
    for (int32_t y = 0; y < h; ++y) {
        for (int32_t x = 0; x < w; ++x) {
            uint64_t sums[3] = {0, 0, 0};
            uint64_t n = 0;
            for (int32_t j = -reach; j <= reach; ++j) {
                for (int32_t i = -reach; i <= reach; ++i) {
                    if (int64_t(i) * i + int64_t(j) * j >= r * r) continue;
                    const int32_t px = x + i, py = y + j;
                    if (px < 0 || py < 0 || px >= w || py >= h) continue;
                    AddPixel(sums, src[py][px], t);
                    ++n;
                }
            }
            dst[y][x] = Pack(sums, n);
        }
    }
}
