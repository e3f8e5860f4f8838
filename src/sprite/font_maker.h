// The font maker: font sets (a font and its decoration under a GUID), the
// decoration of raw glyphs into finished glyph pictures, and the glyph cache
// that keeps each decorated glyph by code and font set.
#pragma once
#include <cstdint>
#include <string>
#include <unordered_map>
#include <vector>

#include "core/font_style.h"
#include "core/kest_guid.h"
#include "core/ref_counter.h"
#include "core/ref_ptr.h"
#include "sprite/font.h"
#include "sprite/styled_glyph_cache.h"
#include "store/if_cash.h"

class IGBg;
class IGCDBNode;

class IGFontMaker : public IUnknown {
public:
    // Replaces a set of the same GUID; the new entry gets a new font id.
    virtual HRESULT RegisterFont(const GUID& id, IGFont* font, const KestFontStyle* style) = 0;
    // Glyphs cached for the set stay in the cache under its old id.
    virtual HRESULT UnregisterFont(const GUID& id) = 0;
    virtual HRESULT GetFontInfo(const GUID& id, IGFont** font, KestFontStyle* style) = 0;
    // Empties the cache and leaves its limit at 0 until SetCacheLimit.
    virtual HRESULT ClearCache() = 0;
    virtual HRESULT SetCacheLimit(int32_t limit) = 0;
    virtual int32_t GetCacheLimit() = 0;
    // A decorated glyph, uncached. Without a picture asked for, only the
    // metrics and the measuring rectangle are produced.
    virtual HRESULT RenderGlyph(int32_t code, IGFont* font, const KestFontStyle* style, IGBg** picture,
                                int32_t* rect, int16_t* metrics) = 0;
    // A decorated glyph of a font set, through the cache.
    virtual HRESULT GetFont(int32_t code, const GUID* font_set, IGBg** picture, int32_t* rect,
                            int16_t* metrics) = 0;
    // rect: where the undecorated source lies in the output.
    virtual HRESULT Decorate(IGBg* source, const KestFontStyle* style, IGBg** out, int32_t* rect) = 0;
    // One child "fontlist/<face>" per Japanese font family.
    virtual IGCDBNode* GetConfigNode() = 0;
    virtual ~IGFontMaker() = default;
};

class IGFontMakerCashData : public IUnknown {
public:
    virtual void SetData(IGBg* picture, const int32_t* rect, const int16_t* metrics) = 0;
    virtual void GetData(IGBg** picture, int32_t* rect, int16_t* metrics) = 0;
    virtual ~IGFontMakerCashData() = default;
};

// One cached glyph.
class KestFontMakerCashData final : public kest_unknown<IGFontMakerCashData> {
public:
    void SetData(IGBg* picture, const int32_t* rect, const int16_t* metrics) override;
    void GetData(IGBg** picture, int32_t* rect, int16_t* metrics) override;

private:
    ref_ptr<IGBg> picture_;
    int32_t rect_[4] = {};
    int16_t metrics_[kGlyphMetricCount] = {};
};

// An edge, shadow offset or blur wider than this costs minutes per glyph
// and shows nothing a reader could use: definitions and styles are held to
// it (edge and blur 0 to it, offsets within it either way).
constexpr int32_t kMaxGlyphDecoration = 255;
int32_t BoundDecorationWidth(int32_t width);
int32_t BoundDecorationOffset(int32_t offset);
KestFontStyle BoundDecoration(KestFontStyle style);

// Margins a style adds around a w x h source: the edge and shadows on each
// side, and the blur extent outside them.
struct KestGlyphMargins {
    int32_t edge = 0;
    int32_t left = 0, top = 0, right = 0, bottom = 0;
    int32_t blur_x = 0, blur_y = 0;
};
KestGlyphMargins GlyphMargins(const KestFontStyle& style);

// The outline coverage of a w x h source widened by e on every side: each
// pixel combines the source alpha of the (2e + 1) square around it, in row
// order, as acc = a + ((255 - a) * acc >> 8), or, summed, as a sum clamped
// at 255. With e = 0 it is the source alpha.
std::vector<uint8_t> EdgeMask(IGBg* source, int32_t w, int32_t h, int32_t e, bool summed);

class KestFontMaker final : public kest_unknown<IGFontMaker> {
public:
    static constexpr int32_t kDefaultCacheLimit = 1000;

    KestFontMaker();
    ~KestFontMaker() override;

    HRESULT RegisterFont(const GUID& id, IGFont* font, const KestFontStyle* style) override;
    HRESULT UnregisterFont(const GUID& id) override;
    HRESULT GetFontInfo(const GUID& id, IGFont** font, KestFontStyle* style) override;
    HRESULT ClearCache() override;
    HRESULT SetCacheLimit(int32_t limit) override;
    int32_t GetCacheLimit() override;
    HRESULT RenderGlyph(int32_t code, IGFont* font, const KestFontStyle* style, IGBg** picture, int32_t* rect,
                        int16_t* metrics) override;
    HRESULT GetFont(int32_t code, const GUID* font_set, IGBg** picture, int32_t* rect, int16_t* metrics) override;
    HRESULT Decorate(IGBg* source, const KestFontStyle* style, IGBg** out, int32_t* rect) override;
    IGCDBNode* GetConfigNode() override;

    // The measuring rectangle of a glyph of size[0] x size[1]: {L, T, R +
    // width, B + height}, blur not included.
    HRESULT GetExtents(const int32_t size[2], const KestFontStyle* style, int32_t* out);

    // Cache key of a code in a font set's current registration.
    static uint32_t CacheKey(int32_t code, uint16_t font_id) {
        return (static_cast<uint32_t>(code) << 16) | font_id;
    }
    // The font id of a registered set; false when unknown.
    bool GetFontId(const GUID& id, uint16_t* font_id);
    // A glyph of a registered set in another style and, with a face, at
    // `size` of that face, as RenderGlyph gives it with such a font, but
    // kept in the styled-glyph cache up to the cache limit. E_FAIL for an
    // unknown set.
    HRESULT GetStyledGlyph(int32_t code, const GUID& font_set, const KestFontStyle& style, int32_t size,
                           const std::string* face, IGBg** picture, int32_t* rect, int16_t* metrics);
    KestStyledGlyphCache& GetStyledCache() { return styled_; }
    IGIfCash2* GetCache() { return cache_.get(); }

private:
    struct Entry {
        uint16_t font_id = 0;
        KestFontStyle style;
        ref_ptr<IGFont> font;
    };

    void ListFonts();

    ref_ptr<IGIfCash2> cache_;
    uint16_t next_font_id_ = 0;
    std::unordered_map<KestGUID, Entry, KestGUIDHash, KestCashGuidEq> fonts_;
    ref_ptr<IGCDBNode> font_list_;
    bool fonts_listed_ = false;
    KestStyledGlyphCache styled_;
};

// The published font maker, or null before start-up and after shut-down.
IGFontMaker* GetFontMaker();

// The start-up font sets: "ＭＳ Ｐゴシック" at 16 pixels for body text
// and 10 for ruby, white with a half-transparent black one-pixel edge.
KestFontStyle DefaultFontStyle();
void RegisterDefaultFontSets(IGFontMaker* maker);
