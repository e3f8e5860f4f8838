// Tag lists (font-set definitions, effect cells) and the scanner under them.
#include <cstdint>
#include <string>
#include <vector>

#include "sprite/tag_info.h"
#include "sprite/text_scanner.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size > (1u << 16)) return 0;
    std::string text(reinterpret_cast<const char*>(data), size);
    std::vector<TagInfo> tags;
    KestTagError e = ParseTagList(text.c_str(), tags);
    std::vector<TagInfo> all = ParseTagAttributes(text.c_str());
    if (e == KEST_TAG_OK ? all.size() != tags.size() : !all.empty()) __builtin_trap();

    // Stepping visits every byte once and never passes the terminator.
    KestTextScanner s(text.c_str());
    size_t bytes = 0;
    while (!s.AtEnd()) {
        bytes += s.GetChar().size();
        s.Next();
    }
    if (bytes != std::string(text.c_str()).size()) __builtin_trap();
    KestTextScanner u(text.c_str());
    std::string before;
    if (u.ReadUntil(">", &before, true) == 0 && u.Peek() != '>') __builtin_trap();
    return 0;
}
