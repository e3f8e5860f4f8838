// A button drawn from a sheet of button cells: the six button states show
// the cells 0 to 5 of one pattern of the sheet at the cell's own size.
#pragma once
#include <cstdint>
#include <string>

#include "sprite/sprite_pattern.h"
#include "sprite/ui_button.h"

class IGBg;

class AvgPatternSprite : public KestSpritePatternEx {
public:
    // The pattern is the sheet's "%parts" layer index; a null sheet leaves
    // the sprite empty.
    AvgPatternSprite(IGBg* sheet, int32_t pattern, bool fixedSize);
    ~AvgPatternSprite() override;
};

class PatternButton : public KestBasicButton {
public:
    PatternButton(IGBg* sheet, int32_t pattern, int32_t buttonType, bool activateOnRelease);
    ~PatternButton() override;

    // The kept text whatever the level; null while it is empty.
    const char* GetUserText(int32_t level) override;
    // Keeps a copy; null empties it.
    HRESULT SetUserText(const char* text) override;

private:
    std::string text_;
};
