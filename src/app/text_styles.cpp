/*
 * Creates the Gothic fonts and registers them under the style ids. Both setup functions build
 * their fonts first and then bind each id to one through the shared style definition. The
 * director's setup also puts the gaiji glyphs into its page font in between.
 */
#include "app/text_styles.h"

#include "app/gaiji.h"
#include "core/creation.h"
#include "core/sjis.h"
#include "display/bg.h"
#include "display/bg_mng.h"
#include "sprite/font.h"
#include "sprite/font_set_definition.h"

namespace {

constexpr int32_t kSupersampling = 4;

// Returns null when no font could be created, and callers pass that on unchecked.
ref_ptr<IGFont> GothicFont(int32_t size) {
    ref_ptr<IGFont> font = NewFont();
    if (font) font->SetFont(size, SJIS("ＭＳ ゴシック"), kSupersampling);
    return font;
}

void Register(const GUID& id, IGFont* font) { ParseFontSetDefinition(&id, font, kStyleDefinition); }

}  // namespace

HRESULT SetupAppFonts() {
    ref_ptr<IGFont> f10 = GothicFont(10), f12 = GothicFont(12), f16 = GothicFont(16), f20 = GothicFont(20);
    Register(kStyleApp10, f10.get());
    Register(kStyleApp12, f12.get());
    Register(kStyleApp16a, f16.get());
    Register(kStyleApp16b, f16.get());
    Register(kStyleApp16c, f16.get());
    Register(kStyleMessageBox, f20.get());
    return S_OK;
}

HRESULT SetupDirectorFonts() {
    ref_ptr<IGFont> ruby = GothicFont(10), page = GothicFont(32);
    ref_ptr<IGBg> narrow = LoadBgByName(kGaijiNarrowSheet, kPictureCacheTag);
    // Both sheets go into the page font, each with its own width and code list; the ruby font gets
    // none.
    InstallGaijiSheet(page.get(), narrow.get(), kGaijiNarrowWidth, GaijiNarrowCodes());
    ref_ptr<IGBg> wide = LoadBgByName(kGaijiWideSheet, kPictureCacheTag);
    InstallGaijiSheet(page.get(), wide.get(), kGaijiWideWidth, GaijiWideCodes());
    Register(kStylePageText, page.get());
    Register(kStylePageRuby, ruby.get());
    return S_OK;
}
