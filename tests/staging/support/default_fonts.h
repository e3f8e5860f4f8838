// The start-up default font sets (body text and ruby) served by the
// committed 16-pixel GFNT test font and published under the text sprites'
// key, so text sprites can be made and drawn without FreeType.
#pragma once
#include <gtest/gtest.h>

#include <string>

#include "core/class_ids.h"
#include "core/interface_mng.h"
#include "core/text_font_sets.h"
#include "sprite/font.h"
#include "sprite/font_maker.h"

namespace director_stage {

class DefaultFonts {
public:
    DefaultFonts() {
        maker = ref_ptr<KestFontMaker>(new KestFontMaker);
        ref_ptr<KestFont> font(new KestFont);
        const std::string path = std::string(BRUME_TEST_DATA "/../../sprite/data/fonts/") + "ipag16.gfnt";
        EXPECT_EQ(font->LoadFontFileByName(path.c_str()), S_OK) << path;
        const KestFontStyle style = DefaultFontStyle();
        maker->RegisterFont(kDefaultTextFontSet, font.get(), &style);
        maker->RegisterFont(kDefaultRubyFontSet, font.get(), &style);
        GetInterfaceManager()->SetInterface(KEY_FontMakerText, maker.get());
    }
    ~DefaultFonts() { GetInterfaceManager()->SetInterface(KEY_FontMakerText, nullptr); }
    DefaultFonts(const DefaultFonts&) = delete;
    DefaultFonts& operator=(const DefaultFonts&) = delete;

    ref_ptr<KestFontMaker> maker;
};

}  // namespace director_stage
