/*
 * Fills a font-set record; a new one gets the default ids, no fixed pitch and a line gap of 10
 * pixels.
 */
#include "core/text_font_sets.h"

#include "core/sjis.h"

KestTextFontSets::KestTextFontSets() { Set(kDefaultTextFontSet, kDefaultRubyFontSet, 0, 10); }

HRESULT KestTextFontSets::Set(const GUID& font_set_id, const GUID& ruby_font_set_id, int first, int second) {
    font_set.Set(font_set_id);
    ruby_font_set.Set(ruby_font_set_id);
    fixed_pitch = first;
    line_gap = second;
    face = SJIS("ＭＳ Ｐ明朝");
    ruby_face = face;
    return S_OK;
}
