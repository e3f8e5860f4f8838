/*
 * Compares two Shift-JIS strings byte by byte, folding ASCII case only outside two-byte
 * characters.
 */
#include "core/sjis.h"

bool SjisEqualsNoCase(std::string_view a, std::string_view b) {
    if (a.size() != b.size()) return false;
    auto fold = [](unsigned char c) { return c >= 'A' && c <= 'Z' ? static_cast<unsigned char>(c + 32) : c; };
    for (size_t i = 0; i < a.size(); ++i) {
        unsigned char x = static_cast<unsigned char>(a[i]);
        unsigned char y = static_cast<unsigned char>(b[i]);
        // A trail byte can equal an ASCII letter: 83 41 and 83 61 are different characters, so
        // folding them would match wrongly.
        if (platform::IsSjisLead(x) && i + 1 < a.size()) {
            // Lead and trail byte must match exactly.
            if (x != y || a[i + 1] != b[i + 1]) return false;
            ++i;
            continue;
        }
        if (fold(x) != fold(y)) return false;
    }
    return true;
}
