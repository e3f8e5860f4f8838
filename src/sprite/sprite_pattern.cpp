#include "sprite/sprite_pattern.h"

#include <algorithm>
#include <cctype>
#include <cstring>
#include <string>
#include <strings.h>

#include "core/creation.h"
#include "display/bg.h"
#include "display/nine_slice.h"
#include "display/picture_info.h"
#include "sprite/sprite_bg.h"

namespace {

bool Inside(const RECT& z, const RECT& part) {
    return z.left >= part.left && z.top >= part.top && z.right <= part.right && z.bottom <= part.bottom;
}

bool IsFalse(const std::string& word) { return strcasecmp(word.c_str(), "false") == 0; }

}  // namespace

// As sscanf with "%[^;];%s": the first word must not be empty, the second
// is read only after a ';' and ends at white space.
void ParseStretchOption(const char* option, uint8_t flags[2]) {
    flags[0] = flags[1] = 1;
    if (!option || !*option || *option == ';') return;
    const char* semi = std::strchr(option, ';');
    const std::string first(option, semi ? size_t(semi - option) : std::strlen(option));
    flags[0] = IsFalse(first) ? 0 : 1;
    if (!semi) return;
    auto space = [](char c) { return std::isspace(static_cast<unsigned char>(c)) != 0; };
    const char* p = semi + 1;
    while (space(*p)) ++p;
    const char* end = p;
    while (*end && !space(*end)) ++end;
    if (end == p) return;
    flags[1] = IsFalse(std::string(p, end)) ? 0 : 1;
}

KestSpritePatternEx::KestSpritePatternEx(IGBg* picture, int32_t partIndex, const int32_t cells[6], bool fixed)
    : fixedSize(fixed ? 1 : 0) {
    for (int i = 0; i < 6; ++i) cellIndex[i] = cells ? cells[i] : -1;
    auto fallback = [this](int32_t cell, int32_t from) {
        if (cellIndex[cell] == -1) cellIndex[cell] = cellIndex[from];
    };
    fallback(KEST_CELL_OFF_FOCUS, KEST_CELL_OFF);
    fallback(KEST_CELL_DISABLED, KEST_CELL_OFF);
    fallback(KEST_CELL_ON, KEST_CELL_OFF);
    fallback(KEST_CELL_DISABLED_ON, KEST_CELL_ON);
    fallback(KEST_CELL_ON_FOCUS, KEST_CELL_ON);

    image = ref_ptr<IGBg>(picture);
    if (picture) {
        KestBgInfo info(picture);
        RECT part{};
        if (FAILED(info.GetLayerRect("%parts", partIndex, &part))) info.GetFrameRect(0, &part);
        if (!fixedSize) {
            const int32_t zooms = info.GetLayerCount("%zoom");
            for (int32_t i = 0; i < zooms; ++i) {
                RECT z{};
                if (FAILED(info.GetLayerRect("%zoom", i, &z)) || !Inside(z, part)) continue;
                ParseStretchOption(info.GetLayerOption("%zoom", i), stretchFlags);
                // Borders measured from the part, wherever it lies in the frame.
                insets[0] = z.left - part.left;
                insets[1] = z.top - part.top;
                insets[2] = part.right - z.right;
                insets[3] = part.bottom - z.bottom;
                break;
            }
        }
        const int32_t n = info.GetFrameCount();
        const SIZE* extent = picture->GetExtent();
        RECT last{};
        for (int32_t i = 0; i < n; ++i) {
            RECT f{};
            info.GetFrameRect(i, &f);
            // Frames cut to the picture's edge are all one empty rect from the
            // first on: the count a sheet claims may far exceed what it holds,
            // and a cell past the strip still shows that one rect.
            if (i > 0 && f.left == last.left && f.right == last.right && f.top == last.top &&
                f.bottom == last.bottom)
                break;
            last = f;
            // A frame's part may reach past the picture's edge: cut it.
            cellRects.push_back(ClipRectToPicture(int64_t{part.left} + f.left, part.top, int64_t{part.right} + f.left,
                                                  part.bottom, extent->cx, extent->cy));
        }
    }
    child = NewSpriteBg();
    if (child) {
        if (!cellRects.empty()) child->SetBgRect(picture, &cellRects[0]);
        SetSizePtr(child->GetSizePtr());
        AddChild(child.get(), 0);
    }
    lastCell = -1;
}

KestSpritePatternEx::~KestSpritePatternEx() {
    cellRects.clear();
    child.reset();
    scaledBg.reset();
    image.reset();
}

void KestSpritePatternEx::OnUpdate() {
    int32_t cell;
    if (HasState("disable"))
        cell = HasState("on") ? KEST_CELL_DISABLED_ON : KEST_CELL_DISABLED;
    else if (HasState("on"))
        cell = HasState("focus") ? KEST_CELL_ON_FOCUS : KEST_CELL_ON;
    else if (HasState("off"))
        cell = HasState("focus") ? KEST_CELL_OFF_FOCUS : KEST_CELL_OFF;
    else
        return;
    if (!child || cellRects.empty()) return;
    // Callers name cells of sheets that may have fewer frames.
    const int32_t frame = std::clamp(cellIndex[cell], 0, int32_t(cellRects.size()) - 1);
    const RECT& rect = cellRects[size_t(frame)];
    if (fixedSize) {
        child->SetSourceRect(&rect);
    } else {
        int32_t w = 0, h = 0;
        GetSize(&w, &h);
        const SIZE* have = scaledBg ? scaledBg->GetExtent() : nullptr;
        const SIZE built = have ? *have : SIZE{0, 0};
        if (frame != lastCell || built.cx != w || built.cy != h) {
            scaledBg = NewBgFromInfo(image.get(), &rect, w, h, insets[0], insets[1], insets[2], insets[3],
                                     stretchFlags[0] != 0, stretchFlags[1] != 0);
            child->SetBg(scaledBg.get());
        }
    }
    lastCell = frame;
}
