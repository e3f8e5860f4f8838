#include "app/percent_text.h"

std::string UnescapePercents(const char* text) {
    std::string out;
    if (!text) return out;
    // '%' (0x25) is never the second byte of a Shift-JIS character, so a
    // byte scan cannot split one.
    for (const char* p = text; *p; ++p) {
        out += *p;
        if (p[0] == '%' && p[1] == '%') ++p;
    }
    return out;
}
