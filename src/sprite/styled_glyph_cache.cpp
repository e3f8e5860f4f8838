/*
 * Looks up decorated glyphs through a hash map whose values point into a list ordered by use. Find
 * and Put move an entry to the front, and Put drops entries from the back, so map and list must
 * change together.
 */
#include "sprite/styled_glyph_cache.h"

#include <cstring>
#include <string_view>

#include "display/bg.h"

bool KestStyledGlyphKey::operator==(const KestStyledGlyphKey& o) const {
    // The style is sixteen 32-bit fields without padding.
    return code == o.code && font_id == o.font_id && sized == o.sized && size == o.size && face == o.face &&
           std::memcmp(&style, &o.style, sizeof style) == 0;
}

size_t KestStyledGlyphKeyHash::operator()(const KestStyledGlyphKey& k) const {
    // Hashes the same bytes that equality compares, so equal keys hash alike.
    size_t h = std::hash<std::string_view>()(
        std::string_view(reinterpret_cast<const char*>(&k.style), sizeof k.style));
    auto mix = [&h](size_t v) { h ^= v + 0x9E3779B97F4A7C15ull + (h << 6) + (h >> 2); };
    mix(std::hash<int32_t>()(k.code));
    mix(k.font_id);
    mix(k.sized);
    mix(std::hash<int32_t>()(k.size));
    mix(std::hash<std::string>()(k.face));
    return h;
}

KestStyledGlyph* KestStyledGlyphCache::Find(const KestStyledGlyphKey& key) {
    auto it = map_.find(key);
    if (it == map_.end()) return nullptr;
    // Splicing relinks the node without moving it, so the iterators in the map stay valid.
    lru_.splice(lru_.begin(), lru_, it->second);
    return &it->second->second;
}

void KestStyledGlyphCache::Put(const KestStyledGlyphKey& key, const KestStyledGlyph& glyph, size_t limit) {
    if (limit == 0) return;
    auto it = map_.find(key);
    if (it != map_.end()) {
        it->second->second = glyph;
        lru_.splice(lru_.begin(), lru_, it->second);
    } else {
        lru_.emplace_front(key, glyph);
        map_.emplace(key, lru_.begin());
    }
    while (map_.size() > limit) {
        // The map goes first, since the key is read from the list node about to be destroyed.
        map_.erase(lru_.back().first);
        lru_.pop_back();
    }
}

void KestStyledGlyphCache::Clear() {
    map_.clear();
    lru_.clear();
}
