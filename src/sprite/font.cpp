/*
 * Delivers glyphs as coverage pictures or byte buffers together with their metrics. RenderGlyph
 * tries the registered custom glyphs first, then the font file's entries if one is loaded, and
 * otherwise the platform face. That face is created late: SetFont and SetFontIndirect only reset
 * the font and store its description, and the first glyph that needs the face has MakeFace build
 * it and fill in the cell size and ascent. Face glyphs are loaded at supersampling_ times the
 * requested size and box-filtered down through the scratch buffer work_.
 */
#include "sprite/font.h"

#include <algorithm>
#include <cstring>

#include "core/builtin_factories.h"
#include "core/creation.h"
#include "core/data_notice.h"
#include "core/diag.h"
#include "core/sjis.h"
#include "display/bg.h"
#include "platform/face_preparer.h"
#include "platform/text_codec.h"
#include "sprite/glyph_filter.h"
#include "store/buffer.h"
#include "store/lzss.h"

KEST_BUILTIN_FACTORY(KestFont);

namespace {

// Integer metric of supersampled pixels, rounded as the engine always has.
int16_t Down(int32_t value, int32_t s) { return static_cast<int16_t>((value + s / 2) / s); }

ref_ptr<IGBuffer> NewBuffer(uint32_t size) {
    ref_ptr<IGBuffer> buf = NewById<IGBuffer>(CLSID_KestBuffer);
    if (buf && FAILED(buf->Alloc(size))) buf.reset();
    return buf;
}

// A white picture carrying the coverage in alpha.
ref_ptr<IGBg> CoveragePicture(const uint8_t* coverage, int32_t width, int32_t height) {
    ref_ptr<IGBg> bg = NewBg(width, height, true, false);
    if (!bg || !bg->GetBits()) return ref_ptr<IGBg>();
    uint32_t** rows = bg->GetRows();
    for (int32_t y = 0; y < height; ++y) {
        const uint8_t* src = coverage + size_t(y) * size_t(width);
        for (int32_t x = 0; x < width; ++x) rows[y][x] = uint32_t(src[x]) << 24 | 0xFFFFFFu;
    }
    return bg;
}

// The outputs asked for, from coverage of width x height bytes.
HRESULT Deliver(const uint8_t* coverage, int32_t width, int32_t height, IGBg** picture, IGBuffer** buffer) {
    if (picture) {
        ref_ptr<IGBg> bg = CoveragePicture(coverage, width, height);
        if (!bg) return E_FAIL;
        bg.copy_to(picture);
    }
    if (buffer) {
        const uint32_t size = uint32_t(width) * uint32_t(height);
        ref_ptr<IGBuffer> buf = NewBuffer(size);
        if (!buf) {
            // The picture was already handed out; taking it back means a failed call leaves the
            // caller with neither output.
            if (picture && *picture) {
                (*picture)->Release();
                *picture = nullptr;
            }
            return E_FAIL;
        }
        if (size) std::memcpy(buf->GetData(), coverage, size);
        buf.copy_to(buffer);
    }
    return S_OK;
}

void SetDefaultDescription(LOGFONTA& d) {
    d = LOGFONTA{};
    d.lfHeight = 1;
    d.lfWidth = 1;
    d.lfWeight = 400;
    d.lfCharSet = SHIFTJIS_CHARSET;
    d.lfQuality = 2;  // proof quality
    d.lfPitchAndFamily = 0x31;  // fixed pitch, modern
    CopyFaceName(d.lfFaceName, SJIS("ＭＳ ゴシック"));
}

}  // namespace

void CopyFaceName(char (&field)[32], const char* face) {
    size_t n = 0;
    if (face) {
        const size_t len = std::strlen(face);
        while (n < len) {
            // A two-byte character is taken whole or not at all; a lead byte with nothing after it
            // counts as one byte.
            const size_t step = platform::IsSjisLead(static_cast<unsigned char>(face[n])) && n + 1 < len ? 2 : 1;
            // One byte stays free for the NUL: sixteen two-byte characters need 32 bytes, so
            // fifteen are copied.
            if (n + step > sizeof field - 1) break;
            n += step;
        }
        std::memcpy(field, face, n);
    }
    std::memset(field + n, 0, sizeof field - n);
}

KestFont::KestFont() { Reset(); }

KestFont::~KestFont() = default;

void KestFont::Reset() {
    face_.reset();
    face_due_ = false;
    face_size_ = 0;
    std::vector<uint8_t>().swap(work_);
    std::vector<uint8_t>().swap(file_data_);
    std::vector<KestFontFileIndex>().swap(file_index_);
    SetDefaultDescription(desc_);
    supersampling_ = kDefaultSupersampling;
    // Custom glyphs go too, so they have to be registered after the font is set.
    custom_.clear();
    cell_ = SIZE{0, 0};
    ascent_ = 0;
    text_metrics_ = platform::GlyphTextMetrics{};
    file_loaded_ = false;
}

HRESULT KestFont::SetFont(int32_t size, const char* face, int32_t supersampling) {
    Reset();
    // A local copy, because SetFontIndirect resets desc_ before it reads the description passed
    // in.
    LOGFONTA desc = desc_;
    if (face) CopyFaceName(desc.lfFaceName, face);
    return SetFontIndirect(size, &desc, supersampling);
}

HRESULT KestFont::SetFontIndirect(int32_t size, const LOGFONTA* desc, int32_t supersampling) {
    Reset();
    // Beyond 16 the sub-pixel sums lose their meaning and the bitmaps grow
    // without bound.
    supersampling_ = std::clamp(supersampling, 1, kMaxSupersampling);
    if (desc) {
        desc_ = *desc;
        // The caller's name field may fill all 32 bytes without a NUL, which CopyFaceName's strlen
        // needs.
        char face[32];
        std::memcpy(face, desc->lfFaceName, sizeof face);
        face[31] = '\0';
        CopyFaceName(desc_.lfFaceName, face);
    }
    desc_.lfWidth = 0;
    // Size 24 at supersampling 4 asks for 96 pixels per em. A product outside 1..kMaxGlyphPpem
    // leaves the height 0 and no face due, so the call still succeeds but face glyphs fail later.
    const int64_t ppem = int64_t(size) * supersampling_;
    desc_.lfHeight = ppem >= 1 && ppem <= platform::kMaxGlyphPpem ? static_cast<int32_t>(ppem) : 0;
    face_due_ = desc_.lfHeight != 0;
    face_size_ = size;
    // The face is made at the first glyph, often mid-story: found and opened
    // ahead, that frame only sets its size.
    if (face_due_)
        platform::PrepareGlyphFace(std::string(desc_.lfFaceName, strnlen(desc_.lfFaceName, sizeof desc_.lfFaceName)));
    return S_OK;
}

void KestFont::MakeFace() {
    if (!face_due_) return;
    // Cleared before the attempt, so a face that cannot be made is tried once and not again for
    // every glyph.
    face_due_ = false;
    face_ = platform::GlyphFont::Create(desc_);
    if (!face_) {
        // One flag for all fonts: only the first failure in the process is reported.
        static bool reported = false;
        if (!reported) {
            reported = true;
            DebugPrint(DebugOut(), "KestFont: no Japanese face for \"%s\"; its glyphs fail", desc_.lfFaceName);
            // Without a face no text shows: the reader is told, not only the device log.
            NoteDataProblem(KestFormat("brume: no Japanese face for \"%s\" (see the README's fonts); its text is "
                                       "not drawn",
                                       desc_.lfFaceName));
        }
        return;
    }
    text_metrics_ = face_->Metrics();
    // The width rounds up so the widest glyph fits, 97 at scale 4 giving 25; the height is the
    // requested size, not a face metric.
    cell_ = SIZE{(text_metrics_.max_char_width + supersampling_ - 1) / supersampling_, face_size_};
    // Kept in supersampled pixels; RenderFromFace scales it down for the metrics.
    ascent_ = text_metrics_.ascent;
}

bool KestFont::UsesGdiFor(int32_t code) {
    return !file_loaded_ && (desc_.lfCharSet == SHIFTJIS_CHARSET || code < 256);
}

HRESULT KestFont::SetCustomGlyph(int32_t code, IGBg* picture, const int16_t* metrics) {
    if (!picture) {
        custom_.erase(code);
        return S_OK;
    }
    KestFontCustomGlyph glyph;
    glyph.picture = ref_ptr<IGBg>(picture);
    if (metrics) {
        std::copy(metrics, metrics + kGlyphMetricCount, glyph.metrics);
    } else {
        const SIZE* e = picture->GetExtent();
        const int32_t w = e->cx, h = e->cy;
        // Same order as the metrics RenderFromFile fills: advance, height, ascent, origin x, black
        // box. A 24 x 24 picture gets 24, 24, 22, 1, 22.
        const int32_t m[kGlyphMetricCount] = {w, h, h - 2, 1, w - 2};
        for (int i = 0; i < kGlyphMetricCount; ++i) glyph.metrics[i] = static_cast<int16_t>(m[i]);
    }
    custom_[code] = std::move(glyph);
    return S_OK;
}

HRESULT KestFont::GetGlyphImage(int32_t code, IGBg** picture, int16_t* metrics) {
    return RenderGlyph(code, picture, nullptr, metrics);
}

HRESULT KestFont::GetGlyphAlpha(int32_t code, IGBuffer** buffer, int16_t* metrics) {
    return RenderGlyph(code, nullptr, buffer, metrics);
}

HRESULT KestFont::RenderGlyph(int32_t code, IGBg** picture, IGBuffer** buffer, int16_t* metrics) {
    if (picture) *picture = nullptr;
    if (buffer) *buffer = nullptr;
    // Looked up before the range check, so a custom glyph may use a code outside the range
    // accepted below.
    auto custom = custom_.find(code);
    if (custom != custom_.end()) return RenderCustom(custom->second, picture, buffer, metrics);
    // The bound also guards the index into file_index_ that RenderFromFile takes from code.
    if (code <= 0 || code > 0xFFFF) return E_FAIL;
    if (file_loaded_) return RenderFromFile(code, picture, buffer, metrics);
    return RenderFromFace(code, picture, buffer, metrics);
}

HRESULT KestFont::RenderCustom(const KestFontCustomGlyph& glyph, IGBg** picture, IGBuffer** buffer,
                               int16_t* metrics) {
    // The buffer comes first because its allocation can fail; at that point no picture reference
    // has to be undone.
    if (buffer) {
        int32_t w = 0, h = 0;
        glyph.picture->GetSize(&w, &h);
        ref_ptr<IGBuffer> buf = NewBuffer(uint32_t(w) * uint32_t(h));
        if (!buf) return E_FAIL;
        uint8_t* out = buf->GetData();
        uint32_t** rows = glyph.picture->GetRows();
        for (int32_t y = 0; y < h; ++y)
            for (int32_t x = 0; x < w; ++x) *out++ = static_cast<uint8_t>(rows[y][x] >> 24);
        buf.copy_to(buffer);
    }
    if (picture) {
        // The registered picture itself, shared.
        *picture = glyph.picture.get();
        (*picture)->AddRef();
    }
    if (metrics) std::copy(glyph.metrics, glyph.metrics + kGlyphMetricCount, metrics);
    return S_OK;
}

HRESULT KestFont::RenderFromFile(int32_t code, IGBg** picture, IGBuffer** buffer, int16_t* metrics) {
    const KestFontFileIndex& e = file_index_[size_t(code)];
    // A zero code marks an entry without a glyph.
    if (e.code == 0) return E_FAIL;
    if (picture || buffer) {
        const int32_t w = e.advance, h = e.height;
        if (w <= 0 || h <= 0) return E_FAIL;
        const uint8_t* stored = file_data_.data() + e.offset;
        const uint32_t size = uint32_t(w) * uint32_t(h);
        ref_ptr<IGBuffer> unpacked;
        const uint8_t* coverage = stored;
        if (e.flags & kFontFilePacked) {
            unpacked = DecompressToBuffer(stored, e.size, size);
            // Deliver reads width times height bytes, so any other unpacked size is refused.
            if (!unpacked || unpacked->GetSize() != size) return E_FAIL;
            coverage = unpacked->GetData();
        }
        // The unpacked bytes already are the wanted buffer, so it is passed on without a copy.
        if (buffer && !picture && unpacked) {
            unpacked.copy_to(buffer);
        } else if (FAILED(Deliver(coverage, w, h, picture, buffer))) return E_FAIL;
    }
    if (metrics) {
        const int16_t m[kGlyphMetricCount] = {e.advance, e.height, e.ascent, e.origin_x, e.black_box};
        std::copy(m, m + kGlyphMetricCount, metrics);
    }
    return S_OK;
}

HRESULT KestFont::RenderFromFace(int32_t code, IGBg** picture, IGBuffer** buffer, int16_t* metrics) {
    MakeFace();
    if (!face_) return E_FAIL;
    const int32_t s = supersampling_;
    platform::GlyphImage g;
    const bool drawing = picture || buffer;
    if (!face_->Load(static_cast<uint32_t>(code), drawing, &g)) return E_FAIL;
    const int32_t advance = (g.advance + s / 2) / s;
    if (drawing) {
        // A glyph with no width has nothing to show and no picture to hold it.
        if (advance <= 0) return E_FAIL;
        // work_ is overwritten by each face glyph drawn, so Deliver copies the coverage out of it.
        BoxFilter(g, advance);
        if (FAILED(Deliver(work_.data(), advance, cell_.cy, picture, buffer))) return E_FAIL;
    }
    // Reached by zero-width glyphs too when no image was asked for, so they still report their
    // metrics.
    if (metrics) {
        metrics[kGlyphAdvance] = static_cast<int16_t>(advance);
        metrics[kGlyphHeight] = static_cast<int16_t>(cell_.cy);
        metrics[kGlyphAscent] = Down(ascent_, s);
        metrics[kGlyphOriginX] = Down(g.origin_x, s);
        metrics[kGlyphBlackBox] = Down(g.width, s);
    }
    return S_OK;
}

void KestFont::BoxFilter(const platform::GlyphImage& g, int32_t advance) {
    // Resized and zeroed for each glyph, so no coverage from the one before it remains.
    work_.assign(size_t(advance) * size_t(cell_.cy), 0);
    BoxFilterGlyph(g, GlyphFilterArea{supersampling_, ascent_, advance, cell_.cy}, work_.data());
}
