// The dirty-rectangle set of a picture: a grid of cells, each keeping the
// bounds of what was marked inside it, read back as runs joined per grid row.
#pragma once
#include <cstdint>
#include <vector>

#include "core/ref_counter.h"
#include "platform/win_types.h"
#include "sprite/draw_state.h"

class IGMultiRects : public IUnknown {
public:
    virtual void Clear() = 0;
    // Null marks the whole area; a rectangle is clipped to the area.
    virtual void AddRect(const RECT* rect) = 0;
    virtual void AddFrom(IGMultiRects* other) = 0;
    // Four corner points of three floats (x, y, z); z is not read.
    virtual void AddQuad(const float points[4][3]) = 0;
    virtual void AddDrawArea(const KestSpriteDrawState* state) = 0;
    virtual int32_t GetCount() = 0;
    virtual const RECT* GetRects() = 0;
    // Null when nothing is dirty.
    virtual const RECT* GetBounds() = 0;
    virtual ~IGMultiRects() = default;
};

class KestMultiRects final : public kest_unknown<IGMultiRects> {
public:
    struct Cell {
        uint16_t state = 0;  // 0 clean, 1 dirty
        RECT dirty{};
    };

    KestMultiRects();
    ~KestMultiRects() override = default;

    void Clear() override;
    void AddRect(const RECT* rect) override;
    void AddFrom(IGMultiRects* other) override;
    void AddQuad(const float points[4][3]) override;
    void AddDrawArea(const KestSpriteDrawState* state) override;
    int32_t GetCount() override;
    const RECT* GetRects() override;
    const RECT* GetBounds() override;

    virtual void SetGrid(const RECT* area, const int32_t cell_size[2]);

    // The area a sprite state covers, as AddDrawArea marks it; false when
    // it marks nothing (invisible, not finite, or clipped away).
    static bool DrawAreaOf(const KestSpriteDrawState& state, RECT* out);

    bool IsAllDirty() const { return all_dirty_; }
    int32_t Columns() const { return columns_; }
    int32_t Rows() const { return rows_; }
    const Cell* CellAt(int32_t column, int32_t row) const;

private:
    void Collect();

    bool stale_ = true;
    bool all_dirty_ = false;
    RECT area_{};
    int32_t cell_width_ = 0;
    int32_t cell_height_ = 0;
    int32_t columns_ = 0;
    int32_t rows_ = 0;
    std::vector<Cell> cells_;
    std::vector<RECT> rects_;
    RECT bounds_{};
};

// Float to int by truncation toward zero, with NaN taken as 0 and values
// beyond +-2^30 clamped, so a wild sprite position never overflows.
int32_t KestTruncCoord(float v);
