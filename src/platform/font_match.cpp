#include "platform/font_match.h"

#include <fontconfig/fontconfig.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <map>
#include <mutex>
#include <set>

#include "platform/face_preparer.h"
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

// fontconfig and the answers kept, used from the frame's thread and the
// thread that prepares faces ahead (face_preparer.h). Never destroyed: that
// thread may still be answering while the program's statics go.
struct Fontconfig {
    std::mutex lock;
    bool tried = false;
    bool ready = false;
    std::map<std::string, std::pair<bool, FaceFile>> known;
};

Fontconfig& TheFontconfig() {
    static Fontconfig* fc = new Fontconfig;
    return *fc;
}

// Released as the program ends (fontconfig keeps blocks only FcFini
// frees), once the preparing thread has let go of it: a match in flight
// holds patterns whose parts fontconfig links by offsets, not pointers.
void ReleaseFontconfig() {
    StopPreparingFaces();
    Fontconfig& fc = TheFontconfig();
    // Held only in a child forked while another thread was in fontconfig.
    if (!fc.lock.try_lock()) return;
    if (fc.ready) FcFini();
    fc.ready = false;
    fc.lock.unlock();
}

// Loads fontconfig's configuration once; the lock is held. The release is
// set up first, so that a program ending while the configuration loads
// waits for it.
bool EnsureFontconfigLocked(Fontconfig& fc) {
    if (!fc.tried) {
        fc.tried = true;
        std::atexit(ReleaseFontconfig);
        fc.ready = FcInit();
    }
    return fc.ready;
}

}  // namespace

bool FindJapaneseFace(const char* face_sjis, FaceFile* out) {
    // Answers per name, found or not: fontconfig's match is slow beside a
    // glyph, and fonts are made often.
    Fontconfig& fc = TheFontconfig();
    std::lock_guard<std::mutex> hold(fc.lock);
    if (!EnsureFontconfigLocked(fc)) return false;
    std::string name = face_sjis ? face_sjis : "";
    auto it = fc.known.find(name);
    if (it == fc.known.end()) {
        FaceFile found;
        bool ok = Resolve(SjisToUtf8(name), &found);
        it = fc.known.emplace(name, std::make_pair(ok, found)).first;
    }
    if (it->second.first) *out = it->second.second;
    return it->second.first;
}

std::vector<FaceFile> ListJapaneseFaces() {
    std::vector<FaceFile> faces;
    Fontconfig& fc = TheFontconfig();
    std::lock_guard<std::mutex> hold(fc.lock);
    if (!EnsureFontconfigLocked(fc)) return faces;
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
