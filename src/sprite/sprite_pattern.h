// A parts sprite that shows one cell of a pattern sheet: a strip of frames,
// one per button state, whose "%parts" rectangle marks the face. The cell
// follows the state names every frame and is shown at its own size or
// stretched to the sprite's size as a nine-slice picture.
#pragma once
#include <cstdint>
#include <vector>

#include "core/ref_ptr.h"
#include "sprite/sprite_bg.h"
#include "sprite/sprite_parts.h"

class IGBg;

// The cells of a pattern sprite, in the order of its constructor's list.
enum KestPatternCell : int32_t {
    KEST_CELL_OFF = 0,
    KEST_CELL_ON = 1,
    KEST_CELL_OFF_FOCUS = 2,
    KEST_CELL_ON_FOCUS = 3,
    KEST_CELL_DISABLED = 4,
    KEST_CELL_DISABLED_ON = 5,
};

class KestSpritePatternEx : public KestSpriteParts {
public:
    // cells: the frame of each state, -1 for one not given (it falls back
    // to a related state's).
    KestSpritePatternEx(IGBg* image, int32_t partIndex, const int32_t cells[6], bool fixedSize);
    ~KestSpritePatternEx() override;

    void OnUpdate() override;

    const int32_t* GetCells() const { return cellIndex; }
    const std::vector<RECT>& GetCellRects() const { return cellRects; }
    const int32_t* GetInsets() const { return insets; }
    const uint8_t* GetStretchFlags() const { return stretchFlags; }
    KestSpriteBg* GetChild() const { return child.get(); }
    int32_t GetLastCell() const { return lastCell; }

protected:
    uint8_t fixedSize = 0;
    int32_t cellIndex[6] = {};
    ref_ptr<IGBg> image;
    ref_ptr<IGBg> scaledBg;
    ref_ptr<KestSpriteBg> child;
    std::vector<RECT> cellRects;
    uint8_t stretchFlags[2] = {1, 1};
    int32_t insets[4] = {};
    int32_t lastCell = -1;
};

// The two flags of a "%zoom" option "first;second": each is 1 unless its
// word is "false" in any case. Words may be of any length.
void ParseStretchOption(const char* option, uint8_t flags[2]);
