// The glyph layer: a Japanese face at one size in pixels per em, giving
// 1-bit glyph bitmaps of code page 932 codes through FreeType. Faces are
// found through fontconfig (font_match.h); each face file is opened once
// and each size in pixels per em is set up once and shared.
#pragma once
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

// A font description in the shape the engine keeps it. Only the height (in
// pixels per em) and the face name (Shift-JIS) choose the glyphs; the other
// fields are kept for their readers.
struct LOGFONTA {
    int32_t lfHeight;
    int32_t lfWidth;
    int32_t lfEscapement;
    int32_t lfOrientation;
    int32_t lfWeight;
    uint8_t lfItalic;
    uint8_t lfUnderline;
    uint8_t lfStrikeOut;
    uint8_t lfCharSet;
    uint8_t lfOutPrecision;
    uint8_t lfClipPrecision;
    uint8_t lfQuality;
    uint8_t lfPitchAndFamily;
    char lfFaceName[32];
};

constexpr uint8_t SHIFTJIS_CHARSET = 128;

namespace platform {

// A face's metrics at one size, in pixels. The cell is the em: ascent +
// descent = the pixels per em, ascent split by the face's own ascender and
// descender.
struct GlyphTextMetrics {
    int32_t height = 0;
    int32_t ascent = 0;
    int32_t descent = 0;
    int32_t ave_char_width = 0;
    int32_t max_char_width = 0;
};

// One loaded glyph. The bitmap is FreeType's own, read in place: rows of
// `width` bits, most significant bit first, `pitch` bytes apart (FreeType
// pads rows to 2 bytes). It stays valid until the next Load of any font.
struct GlyphImage {
    int32_t advance = 0;   // pen advance in whole pixels
    int32_t origin_x = 0;  // black box left of the pen position
    int32_t origin_y = 0;  // black box top above the baseline
    int32_t width = 0;     // black box; 0 x 0 for a glyph without contours
    int32_t rows = 0;
    int32_t pitch = 0;
    const uint8_t* bits = nullptr;
};

// Largest size in pixels per em a font is made at.
constexpr int32_t kMaxGlyphPpem = 4096;

class GlyphFont {
public:
    ~GlyphFont();
    GlyphFont(const GlyphFont&) = delete;
    GlyphFont& operator=(const GlyphFont&) = delete;

    // The face named by desc.lfFaceName at desc.lfHeight pixels per em.
    // Null when no Japanese face is found or the size is not 1..kMaxGlyphPpem.
    static std::unique_ptr<GlyphFont> Create(const LOGFONTA& desc);

    const GlyphTextMetrics& Metrics() const { return metrics_; }
    // The face file and its family, as fontconfig names them (UTF-8).
    const std::string& FilePath() const;
    const std::string& Family() const;

    // The glyph of a code (below 256 one byte, else lead << 8 | trail).
    // Without the bitmap only the advance and the black box are measured,
    // by the same load. False for an unmapped code, a code the face has no
    // glyph for, or a FreeType failure.
    bool Load(uint32_t code, bool with_bitmap, GlyphImage* out);

    // One face at one size, shared by the fonts made for them.
    struct Sized;

private:
    explicit GlyphFont(std::shared_ptr<Sized> sized);

    std::shared_ptr<Sized> sized_;
    GlyphTextMetrics metrics_;
};

// Finds and opens the face named face_sjis (Shift-JIS; null or empty: the
// default face) as Create does, without a size; false when there is none.
// Safe on any thread: the preparing thread (face_preparer.h) calls it.
bool OpenGlyphFace(const char* face_sjis);

// FreeType's version, "major.minor.patch".
std::string FreeTypeVersion();

}  // namespace platform

namespace platform {

// A family of Japanese faces with its metrics at a given size.
struct FontFamilyInfo {
    std::string name;  // Shift-JIS
    bool fixed_pitch = false;
    GlyphTextMetrics metrics;
};

// Every installed family that covers Japanese, by name, measured at ppem.
std::vector<FontFamilyInfo> ListJapaneseFamilies(int32_t ppem);

}  // namespace platform
