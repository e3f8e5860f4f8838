// Font-set definition text: parsed, registered, then a small glyph decorated
// in the style it describes and the style's margins checked.
#include <cstdint>
#include <string>

#include "core/creation.h"
#include "display/bg.h"
#include "fuzz_registry.h"
#include "sprite/font_maker.h"
#include "sprite/font_set_definition.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size > (1u << 12) || !FuzzRegistryReady()) return 0;
    const std::string text(reinterpret_cast<const char*>(data), size);
    KestFontStyle style;
    if (!BuildFontStyle(text.c_str(), &style)) return 0;
    static ref_ptr<KestFontMaker> maker(new KestFontMaker);
    constexpr GUID kSet = MakeGUID("{F0F0F0F0-1111-2222-3333-444444444444}");
    if (FAILED(maker->RegisterFont(kSet, nullptr, &style))) __builtin_trap();
    KestFontStyle stored;
    if (FAILED(maker->GetFontInfo(kSet, nullptr, &stored))) __builtin_trap();

    // The parser holds every width and offset to the decoration's bound,
    // so the decoration's cost is bounded whatever the text says.
    for (int32_t v : {stored.edge_width, stored.blur_x, stored.blur_y})
        if (v < 0 || v > kMaxGlyphDecoration) __builtin_trap();
    for (int32_t v : {stored.shadow_dx, stored.shadow_dy, stored.shadow2_dx, stored.shadow2_dy})
        if (v < -kMaxGlyphDecoration || v > kMaxGlyphDecoration) __builtin_trap();
    ref_ptr<IGBg> glyph = NewBg(3, 2, true, false);
    if (!glyph) return 0;
    for (int i = 0; i < 6; ++i) glyph->GetBits()[i] = (uint32_t(i * 51) << 24) | 0xFFFFFF;
    ref_ptr<IGBg> out;
    int32_t rect[4] = {};
    // The holder is filled when the call's statement ends.
    const HRESULT hr = maker->Decorate(glyph.get(), &stored, out.out_ptr(), rect);
    if (FAILED(hr) || !out) __builtin_trap();
    const KestGlyphMargins m = GlyphMargins(stored);
    if (out->GetExtent()->cx != 3 + m.left + m.right + 2 * m.blur_x) __builtin_trap();
    if (rect[2] - rect[0] != 3 || rect[3] - rect[1] != 2) __builtin_trap();
    return 0;
}
