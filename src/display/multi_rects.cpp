/*
 * Marked areas are turned into a short list of rectangles that need redrawing. AddQuad,
 * AddDrawArea and AddFrom reduce their input to rectangles for AddRect, which clips each one to
 * the area and splits it over the grid cells. The readers GetCount, GetRects and GetBounds first
 * run Collect, which rebuilds the list only if a mark or Clear has set stale_. A set all_dirty_
 * overrides the cells: the readers then answer with the area itself. SetGrid has to supply an area
 * before marks of single rectangles have any effect.
 */
#include "display/multi_rects.h"

#include <algorithm>
#include <cmath>

#include "core/geometry.h"

namespace {

const RECT kZeroRect = {0, 0, 0, 0};

// The +1 turns the largest truncated coordinate into an exclusive edge: x from 10.2 to 19.7 gives
// left 10 and right 20.
RECT QuadBounds(const float points[4][3]) {
    int32_t min_x = KestTruncCoord(points[0][0]), max_x = min_x;
    int32_t min_y = KestTruncCoord(points[0][1]), max_y = min_y;
    for (int i = 1; i < 4; ++i) {
        int32_t x = KestTruncCoord(points[i][0]);
        int32_t y = KestTruncCoord(points[i][1]);
        min_x = std::min(min_x, x);
        max_x = std::max(max_x, x);
        min_y = std::min(min_y, y);
        max_y = std::max(max_y, y);
    }
    return {min_x, min_y, max_x + 1, max_y + 1};
}

}  // namespace

int32_t KestTruncCoord(float v) {
    constexpr float kLimit = 1073741824.0f;  // 2^30: room left for sizes and +1
    // NaN fails both comparisons below, and casting it or an out-of-range float to int is
    // undefined, so these cases return before the cast.
    if (std::isnan(v)) return 0;
    if (v >= kLimit) return static_cast<int32_t>(kLimit);
    if (v <= -kLimit) return -static_cast<int32_t>(kLimit);
    return static_cast<int32_t>(v);
}

KestMultiRects::KestMultiRects() { rects_.reserve(10000); }

void KestMultiRects::Clear() {
    for (Cell& c : cells_) c = Cell{};
    stale_ = true;
    all_dirty_ = false;
}

void KestMultiRects::SetGrid(const RECT* area, const int32_t cell_size[2]) {
    area_ = area ? *area : kZeroRect;
    cell_width_ = cell_size ? cell_size[0] : 0;
    cell_height_ = cell_size ? cell_size[1] : 0;
    // Widened to 64 bits so that extreme edges cannot overflow the subtraction.
    int64_t w = int64_t(area_.right) - area_.left;
    int64_t h = int64_t(area_.bottom) - area_.top;
    // A grid without cells only knows the all-dirty state.
    if (cell_width_ <= 0 || cell_height_ <= 0 || w <= 0 || h <= 0) {
        columns_ = rows_ = 0;
    } else {
        // Rounds up so a partial cell covers the remainder: width 100 with cells of 16 gives 7
        // columns, the last one 4 wide.
        columns_ = static_cast<int32_t>((w + cell_width_ - 1) / cell_width_);
        rows_ = static_cast<int32_t>((h + cell_height_ - 1) / cell_height_);
    }
    cells_.assign(size_t(columns_) * size_t(rows_), Cell{});
}

void KestMultiRects::AddRect(const RECT* rect) {
    if (!rect) {
        all_dirty_ = true;
        stale_ = true;
        return;
    }
    RECT r;
    if (!IntersectRect(r, *rect, area_)) return;
    stale_ = true;
    // Covering the whole area needs only the flag, which works even when the grid has no cells.
    if (SameRect(r, area_)) {
        all_dirty_ = true;
        return;
    }
    if (columns_ == 0 || rows_ == 0) return;
    int32_t c0 = (r.left - area_.left) / cell_width_;
    // Right is exclusive, hence the -1. With area left 0 and cells of 16, a mark from 10 to 40
    // covers columns 0 to 2 as 10-16, 16-32 and 32-40. Clipping beforehand keeps the indexes
    // inside the grid.
    int32_t c1 = (r.right - area_.left - 1) / cell_width_;
    int32_t r0 = (r.top - area_.top) / cell_height_;
    int32_t r1 = (r.bottom - area_.top - 1) / cell_height_;
    for (int32_t row = r0; row <= r1; ++row) {
        int32_t cell_top = area_.top + row * cell_height_;
        int32_t top = std::max(r.top, cell_top);
        int32_t bottom = std::min(r.bottom, cell_top + cell_height_);
        for (int32_t col = c0; col <= c1; ++col) {
            int32_t cell_left = area_.left + col * cell_width_;
            RECT part = {std::max(r.left, cell_left), top, std::min(r.right, cell_left + cell_width_), bottom};
            Cell& cell = cells_[size_t(row) * size_t(columns_) + size_t(col)];
            if (cell.state == 0) {
                cell.state = 1;
                cell.dirty = part;
            } else {
                // Two marks in one cell become their bounding box, which may include clean pixels
                // but stays inside the cell.
                UnionRect(cell.dirty, cell.dirty, part);
            }
        }
    }
}

void KestMultiRects::AddFrom(IGMultiRects* other) {
    if (!other) return;
    int32_t n = other->GetCount();
    const RECT* rects = other->GetRects();
    // Adding to ourselves would read the list while it is rebuilt.
    if (other == this) {
        std::vector<RECT> copy(rects, rects + n);
        for (const RECT& r : copy) AddRect(&r);
        return;
    }
    for (int32_t i = 0; i < n; ++i) AddRect(&rects[i]);
}

void KestMultiRects::AddQuad(const float points[4][3]) {
    if (!points) return;
    RECT r = QuadBounds(points);
    AddRect(&r);
}

// Leaves out untouched when it returns false.
bool KestMultiRects::DrawAreaOf(const KestSpriteDrawState& s, RECT* out) {
    if (!s.visible || !KestDrawStateIsFinite(s)) return false;
    RECT r = s.hasMatrix ? QuadBounds(s.corners) : KestDrawStateRect(s);
    if (s.hasClip) {
        RECT clip = {s.clip[0], s.clip[1], s.clip[2], s.clip[3]};
        if (!IntersectRect(r, r, clip)) return false;
    }
    *out = r;
    return true;
}

void KestMultiRects::AddDrawArea(const KestSpriteDrawState* state) {
    RECT r;
    if (state && DrawAreaOf(*state, &r)) AddRect(&r);
}

void KestMultiRects::Collect() {
    if (!stale_ || all_dirty_) return;
    rects_.clear();
    bool have_bounds = false;
    // Cells hold rectangles in the area's own coordinates already.
    auto close = [&](const RECT& run) {
        rects_.push_back(run);
        // The first run replaces bounds_, which may still hold the result of an earlier pass.
        if (have_bounds)
            UnionRect(bounds_, bounds_, run);
        else
            bounds_ = run;
        have_bounds = true;
    };
    for (int32_t row = 0; row < rows_; ++row) {
        bool open = false;
        RECT run{};
        for (int32_t col = 0; col < columns_; ++col) {
            const Cell& cell = cells_[size_t(row) * size_t(columns_) + size_t(col)];
            if (cell.state == 0) {
                if (open) close(run);
                open = false;
                continue;
            }
            const RECT& d = cell.dirty;
            // Only pieces that touch and have equal top and bottom join, so the run stays an exact
            // rectangle: 10-16, 16-32 and 32-40 become 10-40.
            if (open && run.right == d.left && run.top == d.top && run.bottom == d.bottom) {
                run.right = d.right;
            } else {
                if (open) close(run);
                run = d;
                open = true;
            }
        }
        // A run that reaches the last column has no later cell to close it.
        if (open) close(run);
    }
    stale_ = false;
}

int32_t KestMultiRects::GetCount() {
    Collect();
    if (all_dirty_) return 1;
    return static_cast<int32_t>(rects_.size());
}

// The pointer leads into this object's own storage, and a read after further marks may rebuild the
// list. With nothing dirty it is still not null, so GetCount decides how many entries count.
const RECT* KestMultiRects::GetRects() {
    Collect();
    if (all_dirty_) return &area_;
    return rects_.empty() ? &kZeroRect : rects_.data();
}

const RECT* KestMultiRects::GetBounds() {
    Collect();
    if (all_dirty_) return &area_;
    return rects_.empty() ? nullptr : &bounds_;
}

const KestMultiRects::Cell* KestMultiRects::CellAt(int32_t column, int32_t row) const {
    if (column < 0 || row < 0 || column >= columns_ || row >= rows_) return nullptr;
    return &cells_[size_t(row) * size_t(columns_) + size_t(column)];
}
