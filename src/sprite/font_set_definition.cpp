/*
 * Turns definition text into a KestFontStyle and registers a font with it. The text is split into
 * tags, and each known tag writes its colours, offsets or widths and its flag bits into a style
 * that starts from the defaults. Tags are applied in text order, so a repeated tag overwrites the
 * earlier one. Offsets and widths are bounded before they enter the style.
 */
#include "sprite/font_set_definition.h"

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "sprite/font_maker.h"
#include "sprite/tag_info.h"

namespace {

const std::string* Attribute(const TagInfo& tag, const char* name) {
    auto it = tag.attributes.find(name);
    return it == tag.attributes.end() ? nullptr : &it->second;
}

// Decimal, as "%d" reads it; past the range of int it holds at the end
// rather than wrapping.
int32_t Decimal(const TagInfo& tag, const char* name) {
    const std::string* v = Attribute(tag, name);
    if (!v) return 0;
    // Reading stops at the first character that is not a digit, so 12px gives 12. Text with no
    // leading number gives 0, as a missing attribute does.
    const long long n = std::strtoll(v->c_str(), nullptr, 10);
    return static_cast<int32_t>(std::clamp<long long>(n, INT32_MIN, INT32_MAX));
}

// Reads "color" and "color2" into c1 and c2; true when they differ.
bool ReadColors(const TagInfo& tag, uint32_t fallback, KestColorRGBA* c1, KestColorRGBA* c2) {
    unsigned int first = fallback;
    // Text that is not hexadecimal leaves the fallback in place. An absent or unreadable color2
    // repeats the first colour, so the result is false and the decoration solid.
    if (const std::string* v = Attribute(tag, "color")) std::sscanf(v->c_str(), "%x", &first);
    unsigned int second = first;
    if (const std::string* v = Attribute(tag, "color2")) std::sscanf(v->c_str(), "%x", &second);
    *c1 = KestColorRGBA::FromText(first);
    *c2 = KestColorRGBA::FromText(second);
    return first != second;
}

// Solid or gradient form of one decoration's flag pair (bit b, b << 1).
uint32_t SetMode(uint32_t flags, uint32_t bit, bool gradient) {
    // Neighbouring bits are cleared first, so the last tag decides the form. With bit 1, a
    // gradient clears 0xC and sets 3, while solid clears 0xE and sets 1.
    return gradient ? (flags & ~(bit * 0xC)) | (bit * 3) : (flags & ~(bit * 0xE)) | bit;
}

}  // namespace

bool BuildFontStyle(const char* definition, KestFontStyle* style) {
    const std::vector<TagInfo> tags = ParseTagAttributes(definition ? definition : "");
    // An unknown tag changes nothing but still counts, so the result is then true.
    if (tags.empty()) return false;
    KestFontStyle s;
    constexpr uint32_t kHalfBlack = 0x7F;  // 00 00 00 7F
    for (const TagInfo& tag : tags) {
        if (tag.name == "font") {
            const bool g = ReadColors(tag, 0xFFFFFFFFu, &s.fill_color1, &s.fill_color2);
            s.flags = SetMode(s.flags, kFontStyleFill, g);
        } else if (tag.name == "shadow") {
            s.shadow_dx = BoundDecorationOffset(Decimal(tag, "dx"));
            s.shadow_dy = BoundDecorationOffset(Decimal(tag, "dy"));
            const bool g = ReadColors(tag, kHalfBlack, &s.shadow_color1, &s.shadow_color2);
            s.flags = SetMode(s.flags, kFontStyleShadow, g);
        } else if (tag.name == "shadow2") {
            s.shadow2_dx = BoundDecorationOffset(Decimal(tag, "dx"));
            s.shadow2_dy = BoundDecorationOffset(Decimal(tag, "dy"));
            const bool g = ReadColors(tag, kHalfBlack, &s.shadow2_color1, &s.shadow2_color2);
            s.flags = SetMode(s.flags, kFontStyleShadow2, g);
        } else if (tag.name == "edge") {
            // A negative width would undersize the outline mask.
            s.edge_width = BoundDecorationWidth(Decimal(tag, "size"));
            const bool g = ReadColors(tag, kHalfBlack, &s.edge_color1, &s.edge_color2);
            s.flags = SetMode(s.flags, kFontStyleEdge, g);
        } else if (tag.name == "blur") {
            s.blur_x = BoundDecorationWidth(Decimal(tag, "x"));
            s.blur_y = BoundDecorationWidth(Decimal(tag, "y"));
            s.flags = (s.flags & ~0xE0000u) | kFontStyleBlur;
        }
    }
    if (style) *style = s;
    return true;
}

HRESULT ParseFontSetDefinition(const GUID* id, IGFont* font, const char* definition) {
    KestFontStyle style;
    if (!id || !BuildFontStyle(definition, &style)) return E_FAIL;
    IGFontMaker* maker = GetFontMaker();
    if (!maker) return E_FAIL;
    // The style lives in this stack frame, so the pointer is valid only during the call.
    return maker->RegisterFont(*id, font, &style);
}
