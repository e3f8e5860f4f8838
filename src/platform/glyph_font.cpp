#include "platform/glyph_font.h"

#include <ft2build.h>
#include FT_FREETYPE_H
#include FT_SIZES_H
#include FT_TRUETYPE_TABLES_H

#include <cstring>
#include <map>
#include <mutex>
#include <utility>

#include "platform/cp932_table.h"
#include "platform/font_match.h"
#include "platform/text_codec.h"

namespace platform {
namespace {

// FreeType with every face opened so far and the sizes in use. Never
// destroyed: fonts held by other static objects may outlive it otherwise.
// Faces are opened on the thread that prepares them ahead too: the lock is
// held around every change of the maps and every face or size made or
// done, which is what FreeType asks of a library shared by threads.
struct Library {
    std::mutex lock;
    FT_Library ft = nullptr;
    std::map<std::pair<std::string, int>, FT_Face> faces;
    std::map<std::pair<FT_Face, int32_t>, std::weak_ptr<GlyphFont::Sized>> sizes;
    Library() {
        if (FT_Init_FreeType(&ft) != 0) ft = nullptr;
    }
};

Library& Lib() {
    static Library* lib = new Library;
    return *lib;
}

// Each face file is opened once, for the life of the process. The lock is
// held.
FT_Face OpenFaceLocked(const FaceFile& file) {
    Library& lib = Lib();
    if (!lib.ft) return nullptr;
    auto key = std::make_pair(file.path, file.index);
    auto it = lib.faces.find(key);
    if (it != lib.faces.end()) return it->second;
    FT_Face face = nullptr;
    if (FT_New_Face(lib.ft, file.path.c_str(), file.index, &face) != 0) face = nullptr;
    if (face && !FT_IS_SCALABLE(face)) {
        FT_Done_Face(face);
        face = nullptr;
    }
    lib.faces.emplace(key, face);
    return face;
}

int32_t RoundDiv(int64_t num, int64_t den) {
    if (den <= 0) return 0;
    return static_cast<int32_t>(num >= 0 ? (2 * num + den) / (2 * den) : -((-2 * num + den) / (2 * den)));
}

// The cell is the em (ascent + descent = ppem), split by hhea's ascender
// and descender; widths are design widths scaled to the em.
GlyphTextMetrics MeasureFace(FT_Face face, int32_t ppem) {
    GlyphTextMetrics m;
    int64_t asc = face->ascender;
    int64_t desc = face->descender;  // below the baseline: negative
    if (asc - desc <= 0) {
        asc = face->bbox.yMax;
        desc = face->bbox.yMin;
    }
    const int64_t em = face->units_per_EM > 0 ? face->units_per_EM : 1;
    m.height = ppem;
    m.ascent = asc - desc > 0 ? RoundDiv(int64_t(ppem) * asc, asc - desc) : ppem;
    m.descent = ppem - m.ascent;
    m.max_char_width = RoundDiv(int64_t(ppem) * face->max_advance_width, em);
    const TT_OS2* os2 = static_cast<const TT_OS2*>(FT_Get_Sfnt_Table(face, FT_SFNT_OS2));
    m.ave_char_width = os2 && os2->xAvgCharWidth > 0 ? RoundDiv(int64_t(ppem) * os2->xAvgCharWidth, em)
                                                     : m.max_char_width / 2;
    return m;
}

// Mono target, the font's own hinting (never the auto-hinter).
constexpr FT_Int32 kLoadFlags = FT_LOAD_TARGET_MONO | FT_LOAD_NO_AUTOHINT;

}  // namespace

// One face at one size, shared by every font made for them.
struct GlyphFont::Sized {
    FaceFile file;
    FT_Face face = nullptr;
    FT_Size size = nullptr;
    int32_t ppem = 0;
    ~Sized() {
        std::lock_guard<std::mutex> hold(Lib().lock);
        if (size) FT_Done_Size(size);
        Lib().sizes.erase(std::make_pair(face, ppem));
    }
};

GlyphFont::GlyphFont(std::shared_ptr<Sized> sized) : sized_(std::move(sized)) {
    metrics_ = MeasureFace(sized_->face, sized_->ppem);
}

GlyphFont::~GlyphFont() = default;

std::unique_ptr<GlyphFont> GlyphFont::Create(const LOGFONTA& desc) {
    const int32_t ppem = desc.lfHeight;
    if (ppem < 1 || ppem > kMaxGlyphPpem) return nullptr;
    std::string name(desc.lfFaceName, strnlen(desc.lfFaceName, sizeof desc.lfFaceName));
    FaceFile file;
    if (!FindJapaneseFace(name.c_str(), &file)) return nullptr;
    Library& lib = Lib();
    std::lock_guard<std::mutex> hold(lib.lock);
    FT_Face face = OpenFaceLocked(file);
    if (!face) return nullptr;

    auto key = std::make_pair(face, ppem);
    std::shared_ptr<Sized> sized;
    auto it = lib.sizes.find(key);
    if (it != lib.sizes.end()) sized = it->second.lock();
    if (!sized) {
        FT_Size size = nullptr;
        if (FT_New_Size(face, &size) != 0) return nullptr;
        if (FT_Activate_Size(size) != 0 || FT_Set_Pixel_Sizes(face, 0, static_cast<FT_UInt>(ppem)) != 0) {
            FT_Done_Size(size);
            return nullptr;
        }
        sized = std::make_shared<Sized>();
        sized->file = file;
        sized->face = face;
        sized->size = size;
        sized->ppem = ppem;
        lib.sizes[key] = sized;
    }
    return std::unique_ptr<GlyphFont>(new GlyphFont(std::move(sized)));
}

bool OpenGlyphFace(const char* face_sjis) {
    FaceFile file;
    if (!FindJapaneseFace(face_sjis, &file)) return false;
    std::lock_guard<std::mutex> hold(Lib().lock);
    return OpenFaceLocked(file) != nullptr;
}

const std::string& GlyphFont::FilePath() const { return sized_->file.path; }
const std::string& GlyphFont::Family() const { return sized_->file.family; }

bool GlyphFont::Load(uint32_t code, bool with_bitmap, GlyphImage* out) {
    const uint32_t unicode = Cp932ToUnicode(code);
    if (unicode == 0) return false;
    FT_Face face = sized_->face;
    const FT_UInt index = FT_Get_Char_Index(face, unicode);
    if (index == 0) return false;
    if (FT_Activate_Size(sized_->size) != 0) return false;
    if (FT_Load_Glyph(face, index, kLoadFlags) != 0) return false;
    FT_GlyphSlot slot = face->glyph;

    GlyphImage g;
    g.advance = static_cast<int32_t>((slot->advance.x + 32) >> 6);
    // Hinted metrics are whole pixels, the black box the renderer draws.
    g.origin_x = static_cast<int32_t>(slot->metrics.horiBearingX >> 6);
    g.origin_y = static_cast<int32_t>(slot->metrics.horiBearingY >> 6);
    const bool blank = slot->format == FT_GLYPH_FORMAT_OUTLINE && slot->outline.n_contours == 0;
    if (blank) {
        // FreeType renders a blank 1 x 1 bitmap for these; there is no ink.
        *out = g;
        return true;
    }
    if (!with_bitmap) {
        g.width = static_cast<int32_t>(slot->metrics.width >> 6);
        g.rows = static_cast<int32_t>(slot->metrics.height >> 6);
        *out = g;
        return true;
    }
    if (slot->format != FT_GLYPH_FORMAT_BITMAP && FT_Render_Glyph(slot, FT_RENDER_MODE_MONO) != 0) return false;
    const FT_Bitmap& bm = slot->bitmap;
    if (bm.pixel_mode != FT_PIXEL_MODE_MONO || bm.pitch < 0) return false;
    g.origin_x = slot->bitmap_left;
    g.origin_y = slot->bitmap_top;
    g.width = static_cast<int32_t>(bm.width);
    g.rows = static_cast<int32_t>(bm.rows);
    g.pitch = bm.pitch;
    g.bits = bm.buffer;
    if (g.width == 0 || g.rows == 0 || !g.bits) g.width = g.rows = 0;
    *out = g;
    return true;
}

std::string FreeTypeVersion() {
    Library& lib = Lib();
    FT_Int major = 0, minor = 0, patch = 0;
    if (lib.ft) FT_Library_Version(lib.ft, &major, &minor, &patch);
    return std::to_string(major) + "." + std::to_string(minor) + "." + std::to_string(patch);
}

std::vector<FontFamilyInfo> ListJapaneseFamilies(int32_t ppem) {
    std::vector<FontFamilyInfo> out;
    for (const FaceFile& f : ListJapaneseFaces()) {
        FT_Face face = nullptr;
        {
            std::lock_guard<std::mutex> hold(Lib().lock);
            face = OpenFaceLocked(f);
        }
        if (!face) continue;
        FontFamilyInfo info;
        info.name = Utf8ToSjis(f.family);
        info.fixed_pitch = f.fixed_pitch;
        info.metrics = MeasureFace(face, ppem);
        out.push_back(std::move(info));
    }
    return out;
}

}  // namespace platform
