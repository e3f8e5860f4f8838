/*
 * Gathers the children of a page's effect line node as held references, then sorts them by numeric
 * name, so that "10" comes after "9" and not after "1".
 */
#include "staging/effect_lines.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>

namespace {

// A decimal line number, or -1 for any other name.
long LineNumber(const char* name) {
    // Nine digits at most, so the value fits even a 32-bit long.
    if (!name || !*name || std::strlen(name) > 9) return -1;
    for (const char* p = name; *p; ++p)
        if (*p < '0' || *p > '9') return -1;
    return std::strtol(name, nullptr, 10);
}

}  // namespace

std::vector<ref_ptr<IGCDBNode>> EffectLinesInRowOrder(IGCDBNode* page) {
    std::vector<ref_ptr<IGCDBNode>> lines;
    IGCDBNode* node = page ? page->FindNode("effect/line") : nullptr;
    if (!node) return lines;
    KestCDBIter* it = node->BeginChildren();
    while (IGCDBNode* line = node->NextChild(it)) lines.emplace_back(line);
    node->EndChildren(it);
    std::stable_sort(lines.begin(), lines.end(), [](const ref_ptr<IGCDBNode>& a, const ref_ptr<IGCDBNode>& b) {
        const long x = LineNumber(a->GetName()), y = LineNumber(b->GetName());
        // Numbered names go first; two unnumbered ones compare equal, which leaves their order to
        // the stable sort.
        if (x < 0 || y < 0) return x >= 0 && y < 0;
        return x < y;
    });
    return lines;
}
