// The title's style ids served by the committed GFNT fonts, so layout and
// drawing do not depend on the installed FreeType: the page text at 24
// pixels, ruby, the engine's small style and the message box at 16.
#pragma once
#include <gtest/gtest.h>

#include <string>

#include "app/text_styles.h"
#include "sprite/font.h"
#include "sprite/font_maker.h"

namespace app_test {

inline ref_ptr<KestFont> TestFont(const char* name) {
    ref_ptr<KestFont> font(new KestFont);
    const std::string path = std::string(BRUME_TEST_DATA "/../../sprite/data/fonts/") + name;
    EXPECT_EQ(font->LoadFontFileByName(path.c_str()), S_OK) << path;
    return font;
}

inline void RegisterPageFonts(IGFontMaker* maker, IGFont* page = nullptr) {
    const KestFontStyle style = DefaultFontStyle();
    ref_ptr<KestFont> large = TestFont("ipag24.gfnt"), small = TestFont("ipag16.gfnt");
    maker->RegisterFont(kStylePageText, page ? page : large.get(), &style);
    for (const GUID& id : {kStylePageRuby, kStyleEngineSmall, kStyleMessageBox})
        maker->RegisterFont(id, small.get(), &style);
}

}  // namespace app_test
