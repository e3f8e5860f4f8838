// Text and ruby appended to a text sprite with fuzzed size, margins,
// justification, auto size, alignment, fixed pitch and delay, then laid out
// and laid out again at another size. Every layout must end (a hang fails
// by timeout) and every placed glyph must lie in its line's reach.
#include <cstdint>
#include <string>

#include "fuzz_bytes.h"
#include "sprite/text_sprite.h"
#include "text_fonts.h"

namespace {

std::string Text(FuzzBytes& r) {
    std::string s;
    for (int n = r.U8() % 24; n > 0; --n) {
        const uint8_t c = r.U8();
        s += char(c ? c : '\n');
    }
    return s;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size > 4096 || !FuzzTextFontsReady()) return 0;
    FuzzBytes r{data, size};
    ref_ptr<KestTextSprite> s(new KestTextSprite);
    s->SetSize(int32_t(r.U8()) - 8, int32_t(r.U8()) - 8);
    s->SetMargins(r.U8() % 24 - 4, r.U8() % 24 - 4, r.U8() % 24 - 4, r.U8() % 24 - 4);
    const uint8_t flags = r.U8();
    s->SetJustify(flags & 1);
    s->SetAutoSize(flags & 2, flags & 4);
    KestTextAttrib& a = s->GetCurrentAttrib();
    a.alignment = (flags >> 3) & 3;
    a.front.fixed_pitch = int8_t(r.U8());
    a.front.line_gap = int8_t(r.U8());
    a.char_delay = int32_t(r.U32());
    a.fade_time = r.U8();
    while (r.n) {
        const uint8_t kind = r.U8();
        switch (kind % 4) {
        case 0: s->AddText(Text(r).c_str(), nullptr); break;
        case 1: {
            const std::string base = Text(r);
            s->AddText(base.c_str(), Text(r).c_str());
            break;
        }
        case 2: s->AddLineBreak(); break;
        default: s->Layout(); break;
        }
        if (kind & 0x80) a.alignment = kind & 3;
    }
    s->Layout();
    s->SetSize(int32_t(r.U8()) - 8, 300);
    s->OnUpdate();
    for (const KestTextGlyph& g : s->GetGlyphs())
        if (g.placed && g.container && g.container->GetGlyphRect()[0] != g.rect[0]) __builtin_trap();
    return 0;
}
