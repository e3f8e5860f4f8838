// The engine's glyph source. For a Shift-JIS code it gives the glyph as an
// 8-bit coverage buffer or as a white picture with the coverage in alpha,
// with five metrics, from the first source that has it: a custom glyph
// picture, a loaded "GFNT" font file, or the face (the glyph layer renders
// a 1-bit bitmap at the supersampled size, box-filtered down here).
#pragma once
#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "core/ref_counter.h"
#include "core/ref_ptr.h"
#include "platform/glyph_font.h"
#include "platform/win_types.h"
#include "sprite/font_file.h"

class IGBg;
class IGBuffer;
class IGStream;

// Glyph metrics, the same record everywhere in the text and font code.
enum KestGlyphMetric : int {
    kGlyphAdvance = 0,   // the glyph picture's width
    kGlyphHeight = 1,    // the picture's height
    kGlyphAscent = 2,    // picture top to baseline
    kGlyphOriginX = 3,
    kGlyphBlackBox = 4,  // black-box width
    kGlyphMetricCount = 5,
};

class IGFont : public IUnknown {
public:
    // Each returns 0: a face that cannot be had leaves a font whose glyphs fail.
    virtual HRESULT SetFont(int32_t size, const char* face, int32_t supersampling) = 0;
    virtual HRESULT SetFontIndirect(int32_t size, const LOGFONTA* desc, int32_t supersampling) = 0;
    virtual HRESULT LoadFontFile(IGStream* stream) = 0;
    virtual HRESULT LoadFontFileByName(const char* path) = 0;
    virtual void Reset() = 0;
    virtual const SIZE* GetCellSize() = 0;
    virtual bool UsesGdiFor(int32_t code) = 0;
    virtual bool UsesGdi() = 0;
    virtual const char* GetFaceName() = 0;
    // A null picture removes the code's custom glyph; null metrics are
    // {w, h, h - 2, 1, w - 2} of the picture.
    virtual HRESULT SetCustomGlyph(int32_t code, IGBg* picture, const int16_t* metrics) = 0;
    // Selection 0 writes every printable code the font can render; 1 on success.
    virtual HRESULT WriteFontFile(const char* path, int32_t selection) = 0;
    // Outputs are optional; with none asked, only the metrics are measured.
    virtual HRESULT GetGlyphImage(int32_t code, IGBg** picture, int16_t* metrics) = 0;
    virtual HRESULT GetGlyphAlpha(int32_t code, IGBuffer** buffer, int16_t* metrics) = 0;
    virtual ~IGFont() = default;
};

struct KestFontCustomGlyph {
    int16_t metrics[kGlyphMetricCount] = {};
    ref_ptr<IGBg> picture;
};

class KestFont final : public kest_unknown<IGFont> {
public:
    static constexpr int32_t kDefaultSupersampling = 4;
    static constexpr int32_t kMaxSupersampling = 16;

    KestFont();
    ~KestFont() override;

    HRESULT SetFont(int32_t size, const char* face, int32_t supersampling) override;
    HRESULT SetFontIndirect(int32_t size, const LOGFONTA* desc, int32_t supersampling) override;
    HRESULT LoadFontFile(IGStream* stream) override;
    HRESULT LoadFontFileByName(const char* path) override;
    void Reset() override;
    const SIZE* GetCellSize() override {
        MakeFace();
        return &cell_;
    }
    bool UsesGdiFor(int32_t code) override;
    bool UsesGdi() override { return !file_loaded_; }
    const char* GetFaceName() override { return desc_.lfFaceName; }
    HRESULT SetCustomGlyph(int32_t code, IGBg* picture, const int16_t* metrics) override;
    HRESULT WriteFontFile(const char* path, int32_t selection) override;
    HRESULT GetGlyphImage(int32_t code, IGBg** picture, int16_t* metrics) override;
    HRESULT GetGlyphAlpha(int32_t code, IGBuffer** buffer, int16_t* metrics) override;

    // Writes the glyphs of the given codes, in ascending order, as a font
    // file through a temporary file renamed into place. A code that fails
    // is left out silently; a glyph that cannot be stored (data over 65535
    // bytes, metrics that do not match its data) is left out and listed in
    // left_out. 1 on success; E_FAIL when nothing was written or the file
    // cannot be written.
    HRESULT WriteGlyphs(const char* path, const std::vector<uint16_t>& codes, std::vector<uint16_t>* left_out);

    int32_t GetSupersampling() const { return supersampling_; }
    // The face behind the glyphs; null without one (tests and tools).
    const platform::GlyphFont* GetGlyphFont() {
        MakeFace();
        return face_.get();
    }

    // Every code from 1 to 0xFFFE that is a printable single byte or a
    // legal two-byte code: what selection 0 writes.
    static std::vector<uint16_t> AllCodes();

private:
    // The face is found and opened when first needed: finding one starts
    // fontconfig, which the first screens do not need.
    void MakeFace();
    HRESULT RenderGlyph(int32_t code, IGBg** picture, IGBuffer** buffer, int16_t* metrics);
    HRESULT RenderCustom(const KestFontCustomGlyph& glyph, IGBg** picture, IGBuffer** buffer, int16_t* metrics);
    HRESULT RenderFromFile(int32_t code, IGBg** picture, IGBuffer** buffer, int16_t* metrics);
    HRESULT RenderFromFace(int32_t code, IGBg** picture, IGBuffer** buffer, int16_t* metrics);
    // Sums the supersampled bitmap into work_ (advance x cell height).
    void BoxFilter(const platform::GlyphImage& glyph, int32_t advance);

    SIZE cell_{};
    std::map<int32_t, KestFontCustomGlyph> custom_;
    LOGFONTA desc_{};
    std::unique_ptr<platform::GlyphFont> face_;
    bool face_due_ = false;  // set, not yet made
    int32_t face_size_ = 0;  // the cell height asked for
    // Coverage of the glyph being rendered, kept for the next one.
    std::vector<uint8_t> work_;
    int32_t ascent_ = 0;  // supersampled pixels
    platform::GlyphTextMetrics text_metrics_;
    std::vector<uint8_t> file_data_;
    // A loaded file's entries at their codes.
    std::vector<KestFontFileIndex> file_index_;
    int32_t supersampling_ = kDefaultSupersampling;
    bool file_loaded_ = false;
};

// Copies a face name into the 32-byte face field, cut at a whole Shift-JIS
// character when it is longer than 31 bytes.
void CopyFaceName(char (&field)[32], const char* face);
