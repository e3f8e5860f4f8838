/*
 * Keeps font sets under GUIDs and hands out their decorated glyphs through two caches. GetFont
 * serves a set in its registered style from cache_, while GetStyledGlyph serves other styles,
 * sizes and faces from styled_; on a miss both go through RenderGlyph, which fetches the raw glyph
 * from the font and has it decorated or just measured. Cache keys carry the font id of a
 * registration rather than its GUID, so registering a set again makes its older glyphs unreachable
 * without a purge. The limit of cache_ also governs styled_.
 */
#include "sprite/font_maker.h"

#include "core/builtin_factories.h"
#include "core/class_ids.h"
#include "core/creation.h"
#include "core/diag.h"
#include "core/instance_mng.h"
#include "core/sjis.h"
#include "display/bg.h"
#include "platform/glyph_font.h"
#include "core/text_font_sets.h"
#include "store/cdb_node.h"

KEST_BUILTIN_FACTORY(KestFontMaker);

namespace {

// The size the family list is measured at.
constexpr int32_t kListPpem = 16;

// A null target is skipped, which lets callers pass their optional rectangle straight through.
void CopyOut(const int32_t* from, int32_t* to, int n) {
    if (to)
        for (int i = 0; i < n; ++i) to[i] = from[i];
}

}  // namespace

// The picture is replaced on every call, even by null, but a null rect or metrics leaves the
// earlier values in place.
void KestFontMakerCashData::SetData(IGBg* picture, const int32_t* rect, const int16_t* metrics) {
    picture_ = ref_ptr<IGBg>(picture);
    if (rect)
        for (int i = 0; i < 4; ++i) rect_[i] = rect[i];
    if (metrics)
        for (int i = 0; i < kGlyphMetricCount; ++i) metrics_[i] = metrics[i];
}

void KestFontMakerCashData::GetData(IGBg** picture, int32_t* rect, int16_t* metrics) {
    if (picture) picture_.copy_to(picture);
    CopyOut(rect_, rect, 4);
    if (metrics)
        for (int i = 0; i < kGlyphMetricCount; ++i) metrics[i] = metrics_[i];
}

KestFontMaker::KestFontMaker() {
    cache_ = NewById<IGIfCash2>(CLSID_KestIfCash2);
    if (!cache_) {
        // Glyphs are then rendered afresh on every request.
        ShowErrorMessage(ErrorBox(), "%s", SJIS("KestFontMaker::KestFontMaker　インターフェイスキャッシュの構築失敗"));
    } else {
        // cache_ stays null when its creation failed, so each use of it elsewhere tests it first.
        cache_->Init(kDefaultCacheLimit);
    }
    font_list_ = NewCDBNode();
}

KestFontMaker::~KestFontMaker() = default;

void KestFontMaker::ListFonts() {
    if (!font_list_ || fonts_listed_) return;
    // Set before the loop, so the families are measured at most once, even if some nodes cannot be
    // created.
    fonts_listed_ = true;
    for (const platform::FontFamilyInfo& f : platform::ListJapaneseFamilies(kListPpem)) {
        // Vertical faces are named with a leading at sign.
        if (f.name.empty() || f.name[0] == '@') continue;
        IGCDBNode* node = font_list_->CreateNode(("fontlist/" + f.name).c_str());
        if (!node) continue;
        node->GetLong("isfixed")->SetValue(f.fixed_pitch ? 1 : 0);
        node->GetLong("height")->SetValue(f.metrics.height);
        node->GetLong("width_ave")->SetValue(f.metrics.ave_char_width);
        node->GetLong("width_max")->SetValue(f.metrics.max_char_width);
    }
}

// Every call takes a fresh font id, even for a GUID already present; that is what separates new
// glyphs from those cached for the old font. A null style leaves the entry with a
// default-constructed one.
HRESULT KestFontMaker::RegisterFont(const GUID& id, IGFont* font, const KestFontStyle* style) {
    Entry e;
    e.font_id = next_font_id_++;
    if (style) e.style = *style;
    e.font = ref_ptr<IGFont>(font);
    fonts_[KestGUID(id)] = std::move(e);
    return S_OK;
}

// Removing an unknown GUID also succeeds.
HRESULT KestFontMaker::UnregisterFont(const GUID& id) {
    fonts_.erase(KestGUID(id));
    return S_OK;
}

HRESULT KestFontMaker::GetFontInfo(const GUID& id, IGFont** font, KestFontStyle* style) {
    auto it = fonts_.find(KestGUID(id));
    if (it == fonts_.end()) return E_FAIL;
    if (font) it->second.font.copy_to(font);
    if (style) *style = it->second.style;
    return S_OK;
}

bool KestFontMaker::GetFontId(const GUID& id, uint16_t* font_id) {
    auto it = fonts_.find(KestGUID(id));
    if (it == fonts_.end()) return false;
    if (font_id) *font_id = it->second.font_id;
    return true;
}

// The styled cache is emptied first and regardless of cache_, since it also works when cache_
// could not be created.
HRESULT KestFontMaker::ClearCache() {
    styled_.Clear();
    return cache_ ? cache_->ClearAll() : S_OK;
}

HRESULT KestFontMaker::SetCacheLimit(int32_t limit) {
    return cache_ ? cache_->SetLimit(static_cast<uint32_t>(limit)) : E_FAIL;
}

// The 0 returned without a cache looks the same as a real limit of 0; GetStyledGlyph tests cache_
// itself to tell them apart.
int32_t KestFontMaker::GetCacheLimit() { return cache_ ? static_cast<int32_t>(cache_->GetLimit()) : 0; }

// Listed when first asked for: measuring every Japanese face opens each
// font file, which start-up does not need.
IGCDBNode* KestFontMaker::GetConfigNode() {
    ListFonts();
    return font_list_.get();
}

// The rectangle depends on the request: with a picture it comes from Decorate and locates the
// source in the output, without one it is the extents from GetExtents. Metrics are copied out
// before decorating, so they are filled even if Decorate then fails.
HRESULT KestFontMaker::RenderGlyph(int32_t code, IGFont* font, const KestFontStyle* style, IGBg** picture,
                                   int32_t* rect, int16_t* metrics) {
    if (!font) return E_FAIL;
    const KestFontStyle plain;
    if (!style) style = &plain;
    int16_t m[kGlyphMetricCount] = {};
    if (picture) {
        ref_ptr<IGBg> raw;
        // The holder is filled when the call's statement ends.
        const HRESULT hr = font->GetGlyphImage(code, raw.out_ptr(), m);
        if (FAILED(hr) || !raw) return E_FAIL;
        if (metrics)
            for (int i = 0; i < kGlyphMetricCount; ++i) metrics[i] = m[i];
        return Decorate(raw.get(), style, picture, rect);
    }
    // A null picture asks the font to measure without producing an image.
    if (FAILED(font->GetGlyphImage(code, nullptr, m))) return E_FAIL;
    if (metrics)
        for (int i = 0; i < kGlyphMetricCount; ++i) metrics[i] = m[i];
    if (rect) {
        const int32_t size[2] = {m[kGlyphAdvance], m[kGlyphHeight]};
        GetExtents(size, style, rect);
    }
    return S_OK;
}

HRESULT KestFontMaker::GetFont(int32_t code, const GUID* font_set, IGBg** picture, int32_t* rect,
                               int16_t* metrics) {
    if (!font_set) return E_FAIL;
    auto it = fonts_.find(KestGUID(*font_set));
    if (it == fonts_.end()) return E_FAIL;
    const Entry& entry = it->second;
    // The code fills the high half and the font id the low half: code 0x8140 in the set with id 3
    // gives 0x81400003.
    const uint32_t key = CacheKey(code, entry.font_id);
    if (cache_) {
        // A plain reference: a holder would allocate a block for every
        // glyph measured, and a long page measures tens of thousands.
        IUnknown* found = nullptr;
        const HRESULT hr = cache_->Lookup(key, &found);
        // Releases the looked-up reference on every way out of this block, including the early
        // return on a hit; a null pointer is left alone.
        struct Drop {
            IUnknown* p;
            ~Drop() {
                if (p) p->Release();
            }
        } drop{found};
        if (SUCCEEDED(hr) && found) {
            // A cached object of another type counts as a miss, and the glyph is rendered instead.
            if (auto* data = dynamic_cast<IGFontMakerCashData*>(found)) {
                data->GetData(picture, rect, metrics);
                return S_OK;
            }
        }
    }
    // A measuring miss is answered directly and not cached, because a cache entry has to carry a
    // picture.
    if (!picture) return RenderGlyph(code, entry.font.get(), &entry.style, nullptr, rect, metrics);

    // Held here: the entry may be replaced while the glyph renders.
    ref_ptr<IGFont> font = entry.font;
    const KestFontStyle style = entry.style;
    ref_ptr<IGBg> bg;
    int32_t r[4] = {};
    int16_t m[kGlyphMetricCount] = {};
    // Rendering into locals gives the cache a full record even when the caller wants just the
    // picture, and leaves the caller's outputs untouched on failure. The key was fixed beforehand,
    // so if the set is registered again meanwhile, this glyph lands under the old id.
    HRESULT hr = RenderGlyph(code, font.get(), &style, bg.out_ptr(), r, m);
    if (FAILED(hr)) return hr;
    if (cache_) {
        ref_ptr<KestFontMakerCashData> data(new KestFontMakerCashData);
        data->SetData(bg.get(), r, m);
        // A refused cache entry fails the whole request, and the finished picture is not handed
        // out.
        if (FAILED(cache_->Add(key, data.get(), 1, 5))) {
            ShowErrorMessage(ErrorBox(), "%s", SJIS("KestFontMaker::GetFont キャッシュ登録エラー"));
            return E_FAIL;
        }
    }
    bg.copy_to(picture);
    CopyOut(r, rect, 4);
    if (metrics)
        for (int i = 0; i < kGlyphMetricCount; ++i) metrics[i] = m[i];
    return S_OK;
}

HRESULT KestFontMaker::GetStyledGlyph(int32_t code, const GUID& font_set, const KestFontStyle& style, int32_t size,
                                      const std::string* face, IGBg** picture, int32_t* rect, int16_t* metrics) {
    auto it = fonts_.find(KestGUID(font_set));
    if (it == fonts_.end()) return E_FAIL;
    KestStyledGlyphKey key;
    key.code = code;
    key.font_id = it->second.font_id;
    // Size and face enter the key together. Without a face the size is ignored, so requests that
    // differ just in that unused size share one entry.
    if (face) {
        key.sized = true;
        key.size = size;
        key.face = *face;
    }
    key.style = style;
    if (KestStyledGlyph* hit = styled_.Find(key)) {
        if (!picture) {
            // What measuring gives: the metrics and the extents around them.
            if (metrics)
                for (int i = 0; i < kGlyphMetricCount; ++i) metrics[i] = hit->metrics[i];
            if (rect) {
                const int32_t extent[2] = {hit->metrics[kGlyphAdvance], hit->metrics[kGlyphHeight]};
                GetExtents(extent, &style, rect);
            }
            return S_OK;
        }
        // An entry made by a measuring request has no picture; it falls through to a full render,
        // which is then put under the same key.
        if (hit->picture) {
            hit->picture.copy_to(picture);
            CopyOut(hit->rect, rect, 4);
            if (metrics)
                for (int i = 0; i < kGlyphMetricCount; ++i) metrics[i] = hit->metrics[i];
            return S_OK;
        }
    }
    ref_ptr<IGFont> font = it->second.font;
    if (key.sized) {
        // The sized font lives for this one call, so each miss builds and opens it anew. If it
        // cannot be created, the null font makes RenderGlyph return E_FAIL.
        font = NewFont<IGFont>();
        if (font) font->SetFont(key.size, key.face.c_str(), 4);
    }
    KestStyledGlyph made;
    // Measuring passes no rectangle here, because the extents are worked out from the metrics
    // further down, as they are on a hit.
    const HRESULT hr = picture ? RenderGlyph(code, font.get(), &style, made.picture.out_ptr(), made.rect, made.metrics)
                               : RenderGlyph(code, font.get(), &style, nullptr, nullptr, made.metrics);
    if (FAILED(hr)) return hr;
    const int32_t limit = GetCacheLimit();
    // A limit of 0 turns storing off, but a missing cache_ does not: then GetCacheLimit gives 0
    // and the default of 1000 is used instead.
    if (!cache_ || limit > 0) styled_.Put(key, made, size_t(cache_ ? limit : kDefaultCacheLimit));
    if (picture) {
        made.picture.copy_to(picture);
        CopyOut(made.rect, rect, 4);
    } else if (rect) {
        const int32_t extent[2] = {made.metrics[kGlyphAdvance], made.metrics[kGlyphHeight]};
        GetExtents(extent, &style, rect);
    }
    if (metrics)
        for (int i = 0; i < kGlyphMetricCount; ++i) metrics[i] = made.metrics[i];
    return S_OK;
}

IGFontMaker* GetFontMaker() { return KestIfSingleton<IGFontMaker>::GetSingleton(KEY_FontMaker); }

KestFontStyle DefaultFontStyle() {
    KestFontStyle s;
    // Both gradient flags are set although the two ends carry equal colours, so fill and edge come
    // out even until one end is changed.
    s.flags = kFontStyleFill | kFontStyleFillGradient | kFontStyleEdge | kFontStyleEdgeGradient;
    s.fill_color1 = s.fill_color2 = KestColorRGBA{0xFF, 0xFF, 0xFF, 0xFF};
    s.edge_width = 1;
    s.edge_color1 = s.edge_color2 = KestColorRGBA{0, 0, 0, 0x7F};
    return s;
}

void RegisterDefaultFontSets(IGFontMaker* maker) {
    if (!maker) return;
    const KestFontStyle style = DefaultFontStyle();
    const struct {
        const GUID& id;
        int32_t size;
    } sets[] = {{kDefaultTextFontSet, 16}, {kDefaultRubyFontSet, 10}};
    for (const auto& set : sets) {
        ref_ptr<IGFont> font = NewFont<IGFont>();
        // A set whose font cannot be created is skipped, and the other is still registered.
        if (!font) continue;
        // The result is not tested because SetFont returns 0 even for a face that cannot be had;
        // the set is registered anyway and its glyphs then fail one by one.
        font->SetFont(set.size, SJIS("ＭＳ Ｐゴシック"), 4);
        maker->RegisterFont(set.id, font.get(), &style);
    }
}
