/*
 * Draws a button from one pattern of a sheet, the parts sprite being built first and handed to the
 * base button, which then gets its navigation.
 */
#include "app/pattern_button.h"

#include "core/ref_ptr.h"

namespace {

constexpr int32_t kStateCells[6] = {0, 1, 2, 3, 4, 5};

ref_ptr<KestSpriteParts> MakeParts(IGBg* sheet, int32_t pattern) {
    return ref_ptr<KestSpriteParts>(new AvgPatternSprite(sheet, pattern, true));
}

}  // namespace

AvgPatternSprite::AvgPatternSprite(IGBg* sheet, int32_t pattern, bool fixedSize)
    : KestSpritePatternEx(sheet, pattern, kStateCells, fixedSize) {}

AvgPatternSprite::~AvgPatternSprite() = default;

// The reference MakeParts returns lives until the base constructor has finished, so the parts
// cannot vanish while it runs.
PatternButton::PatternButton(IGBg* sheet, int32_t pattern, int32_t buttonType, bool activateOnRelease)
    : KestBasicButton(MakeParts(sheet, pattern).get(), buttonType, activateOnRelease) {
    const Navigation nearest{kNavNearest, kNavNearest, kNavNearest, kNavNearest, 0};
    SetNavigation(&nearest);
}

PatternButton::~PatternButton() = default;

// The pointer leads into text_ and holds only until the next SetUserText.
const char* PatternButton::GetUserText(int32_t) { return text_.empty() ? nullptr : text_.c_str(); }

HRESULT PatternButton::SetUserText(const char* text) {
    text_ = text ? text : "";
    return S_OK;
}
