// The font-set record of a text attribute set: which registered font sets
// render body glyphs and ruby, and the faces used when a size is overridden.
#pragma once
#include <string>

#include "core/kest_guid.h"

inline constexpr GUID kDefaultTextFontSet = MakeGUID("{583F21A5-7F69-4ECB-A57D-B6EB6EC4EC6C}");
inline constexpr GUID kDefaultRubyFontSet = MakeGUID("{9DC84D2E-3D74-4B61-ACA5-3227AF9A97E1}");

class KestTextFontSets {
public:
    KestTextFontSets();
    // Copies the ids and the two settings and resets both faces; returns 0.
    HRESULT Set(const GUID& font_set_id, const GUID& ruby_font_set_id, int first, int second);

    int32_t fixed_pitch = 0;  // pixels, 0 = off
    int32_t line_gap = 0;     // pixels
    KestGUID font_set;
    KestGUID ruby_font_set;
    std::string face;       // Shift-JIS
    std::string ruby_face;  // Shift-JIS
};
