#include "platform/font_match.h"

#include <fontconfig/fontconfig.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <map>
#include <set>

#include "platform/text_codec.h"

namespace platform {
namespace {

// HIRAGANA LETTER A: a face without it cannot show Japanese text.
constexpr FcChar32 kProbe = 0x3042;

// The system faces and the installed faces standing in for them.
struct StandIn {
    const char* name;  // UTF-8
    const char* family;
};
constexpr StandIn kStandIns[] = {
    {"ＭＳ ゴシック", "IPAGothic"},
    {"ＭＳ Ｐゴシック", "IPAPGothic"},
    {"ＭＳ 明朝", "IPAMincho"},
    {"ＭＳ Ｐ明朝", "IPAPMincho"},
};

bool HasFamily(FcPattern* font, const char* family) {
    FcChar8* value = nullptr;
    for (int i = 0; FcPatternGetString(font, FC_FAMILY, i, &value) == FcResultMatch; ++i) {
        if (FcStrCmpIgnoreCase(value, reinterpret_cast<const FcChar8*>(family)) == 0) return true;
    }
    return false;
}

bool CoversJapanese(FcPattern* font) {
    FcCharSet* cs = nullptr;
    return FcPatternGetCharSet(font, FC_CHARSET, 0, &cs) == FcResultMatch && FcCharSetHasChar(cs, kProbe);
}

bool Describe(FcPattern* font, FaceFile* out) {
    FcChar8* file = nullptr;
    if (FcPatternGetString(font, FC_FILE, 0, &file) != FcResultMatch) return false;
    out->path = reinterpret_cast<const char*>(file);
    int index = 0;
    out->index = FcPatternGetInteger(font, FC_INDEX, 0, &index) == FcResultMatch ? index : 0;
    FcChar8* family = nullptr;
    out->family = FcPatternGetString(font, FC_FAMILY, 0, &family) == FcResultMatch
                      ? reinterpret_cast<const char*>(family)
                      : std::string();
    int spacing = FC_PROPORTIONAL;
    out->fixed_pitch = FcPatternGetInteger(font, FC_SPACING, 0, &spacing) == FcResultMatch && spacing >= FC_DUAL;
    return true;
}

// fontconfig's best match for a pattern; accept decides whether it serves.
template <class Accept>
bool Match(FcPattern* pattern, FaceFile* out, Accept accept) {
    FcConfigSubstitute(nullptr, pattern, FcMatchPattern);
    FcDefaultSubstitute(pattern);
    FcResult result = FcResultNoMatch;
    FcPattern* font = FcFontMatch(nullptr, pattern, &result);
    bool ok = font && accept(font) && Describe(font, out);
    if (font) FcPatternDestroy(font);
    return ok;
}

bool MatchFamily(const char* family, FaceFile* out) {
    FcPattern* p = FcPatternCreate();
    FcPatternAddString(p, FC_FAMILY, reinterpret_cast<const FcChar8*>(family));
    bool ok = Match(p, out, [&](FcPattern* f) { return HasFamily(f, family) && CoversJapanese(f); });
    FcPatternDestroy(p);
    return ok;
}

bool MatchJapanese(FaceFile* out) {
    FcPattern* p = FcNameParse(reinterpret_cast<const FcChar8*>(":lang=ja"));
    if (!p) return false;
    bool ok = Match(p, out, CoversJapanese);
    FcPatternDestroy(p);
    return ok;
}

bool Resolve(const std::string& utf8_name, FaceFile* out) {
    const char* family = utf8_name.c_str();
    for (const StandIn& s : kStandIns) {
        if (utf8_name == s.name) family = s.family;
    }
    if (*family && MatchFamily(family, out)) return true;
    return MatchJapanese(out);
}

// fontconfig's configuration, loaded once and released at exit (fontconfig
// keeps blocks only FcFini frees).
bool EnsureFontconfig() {
    static const bool ready = [] {
        if (!FcInit()) return false;
        std::atexit([] { FcFini(); });
        return true;
    }();
    return ready;
}

}  // namespace

bool FindJapaneseFace(const char* face_sjis, FaceFile* out) {
    // Answers per name, found or not: fontconfig's match is slow beside a
    // glyph, and fonts are made often.
    static std::map<std::string, std::pair<bool, FaceFile>> known;
    if (!EnsureFontconfig()) return false;
    std::string name = face_sjis ? face_sjis : "";
    auto it = known.find(name);
    if (it == known.end()) {
        FaceFile found;
        bool ok = Resolve(SjisToUtf8(name), &found);
        it = known.emplace(name, std::make_pair(ok, found)).first;
    }
    if (it->second.first) *out = it->second.second;
    return it->second.first;
}

std::vector<FaceFile> ListJapaneseFaces() {
    std::vector<FaceFile> faces;
    if (!EnsureFontconfig()) return faces;
    FcPattern* p = FcNameParse(reinterpret_cast<const FcChar8*>(":lang=ja"));
    FcObjectSet* os = FcObjectSetBuild(FC_FAMILY, FC_FILE, FC_INDEX, FC_SPACING, FC_CHARSET, nullptr);
    FcFontSet* set = (p && os) ? FcFontList(nullptr, p, os) : nullptr;
    std::set<std::string> seen;
    for (int i = 0; set && i < set->nfont; ++i) {
        FaceFile f;
        if (!CoversJapanese(set->fonts[i]) || !Describe(set->fonts[i], &f)) continue;
        if (seen.insert(f.family).second) faces.push_back(f);
    }
    if (set) FcFontSetDestroy(set);
    if (os) FcObjectSetDestroy(os);
    if (p) FcPatternDestroy(p);
    // fontconfig lists in no fixed order.
    std::sort(faces.begin(), faces.end(), [](const FaceFile& a, const FaceFile& b) { return a.family < b.family; });
    return faces;
}

}  // namespace platform
