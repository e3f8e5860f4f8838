// Decorated glyphs of a font set drawn in a style other than the set's own
// (a colour or size attribute of the text), kept by code, set, size, face
// and style, the least recently used going first beyond the limit. An
// entry made by measuring holds the metrics only until a picture is asked
// for.
#pragma once
#include <cstdint>
#include <list>
#include <string>
#include <unordered_map>

#include "core/font_style.h"
#include "core/ref_ptr.h"
#include "sprite/font.h"

class IGBg;

struct KestStyledGlyphKey {
    int32_t code = 0;
    uint16_t font_id = 0;  // the set's current registration
    bool sized = false;  // false: the set's own font
    int32_t size = 0;
    std::string face;  // Shift-JIS
    KestFontStyle style;

    bool operator==(const KestStyledGlyphKey& o) const;
};

struct KestStyledGlyphKeyHash {
    size_t operator()(const KestStyledGlyphKey& k) const;
};

struct KestStyledGlyph {
    ref_ptr<IGBg> picture;  // empty for an entry made by measuring
    int32_t rect[4] = {};
    int16_t metrics[kGlyphMetricCount] = {};
};

class KestStyledGlyphCache {
public:
    // The entry, now the most recently used; null when absent.
    KestStyledGlyph* Find(const KestStyledGlyphKey& key);
    // Adds or replaces; then drops the least recently used beyond `limit`.
    void Put(const KestStyledGlyphKey& key, const KestStyledGlyph& glyph, size_t limit);
    void Clear();
    size_t Size() const { return map_.size(); }

private:
    using Entry = std::pair<KestStyledGlyphKey, KestStyledGlyph>;
    std::list<Entry> lru_;  // most recent first
    std::unordered_map<KestStyledGlyphKey, std::list<Entry>::iterator, KestStyledGlyphKeyHash> map_;
};
