// Text sprites over the committed GFNT fonts: a font maker published under
// the text sprites' key with the body and ruby font sets read from the
// test fonts, message boxes caught, and readers of the glyph list.
#pragma once
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/class_ids.h"
#include "core/interface_mng.h"
#include "core/root_job.h"
#include "core/sjis.h"
#include "core/text_font_sets.h"
#include "platform/text_codec.h"
#include "platform/window_system.h"
#include "sprite/font_maker.h"
#include "sprite/text_sprite.h"
#include "support/stage_doubles.h"

namespace textfix {

inline ref_ptr<KestFont> FileFont(const char* name) {
    ref_ptr<KestFont> font(new KestFont);
    EXPECT_EQ(font->LoadFontFileByName((std::string(BRUME_TEST_DATA "/fonts/") + name).c_str()), S_OK) << name;
    return font;
}

// White with a one-pixel dark edge, as the start-up sets.
inline KestFontStyle Style() { return DefaultFontStyle(); }

struct BoxCatcher {
    std::vector<std::string> texts;  // UTF-8
    BoxCatcher() {
        platform::SetMessageBoxHandler([this](const platform::MessageBoxRequest& r) {
            texts.push_back(platform::SjisToUtf8(r.text));
            return IDOK;
        });
    }
    ~BoxCatcher() { platform::SetMessageBoxHandler(nullptr); }
};

// The published font maker (body text in body_font, ruby in ruby_font)
// and a time base moved by hand.
class TextFonts {
public:
    explicit TextFonts(const char* body_font = "ipag16.gfnt", const char* ruby_font = "ipag16.gfnt") {
        clock = ref_ptr<stage::HandCounter>(new stage::HandCounter);
        GetInterfaceManager()->SetInterface(KEY_Counter, clock.get());
        maker = ref_ptr<KestFontMaker>(new KestFontMaker);
        const KestFontStyle style = Style();
        maker->RegisterFont(kDefaultTextFontSet, FileFont(body_font).get(), &style);
        maker->RegisterFont(kDefaultRubyFontSet, FileFont(ruby_font).get(), &style);
        GetInterfaceManager()->SetInterface(KEY_FontMakerText, maker.get());
    }
    ~TextFonts() {
        GetInterfaceManager()->SetInterface(KEY_FontMakerText, nullptr);
        GetInterfaceManager()->SetInterface(KEY_Counter, nullptr);
    }
    ref_ptr<KestFontMaker> maker;
    ref_ptr<stage::HandCounter> clock;
};

// The codes of a Shift-JIS text, one per character.
inline std::vector<uint32_t> Codes(const char* sjis) {
    std::vector<uint32_t> out;
    for (const char* p = sjis; *p;) {
        const uint8_t c = uint8_t(*p);
        const bool lead = ((c >= 0x81 && c <= 0x9F) || (c >= 0xE0 && c <= 0xFC)) && p[1];
        out.push_back(lead ? (uint32_t(c) << 8 | uint8_t(p[1])) : c);
        p += lead ? 2 : 1;
    }
    return out;
}

inline std::vector<uint32_t> Flags(KestTextSprite& s) {
    std::vector<uint32_t> out;
    for (const KestTextGlyph& g : s.GetGlyphs()) out.push_back(g.flags);
    return out;
}

// The index of the line that holds glyph i (lines are contiguous).
inline size_t LineOf(KestTextSprite& s, size_t i) {
    const auto& lines = s.GetLines();
    size_t k = 0;
    while (k + 1 < lines.size() && lines[k + 1].first <= i) ++k;
    return k;
}

}  // namespace textfix
