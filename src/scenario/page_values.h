// Reading a page's values without creating them: a missing or mistyped
// value reads as 0 or empty, and the page stays as it was.
#pragma once
#include <cstdint>
#include <string>

#include "store/cdb_node.h"

inline int32_t PageLong(IGCDBNode* node, const char* path) {
    IGCDBDataLong* v = node ? node->FindDataLong(path) : nullptr;
    return v ? v->GetValue() : 0;
}

inline std::string PageString(IGCDBNode* node, const char* path) {
    IGCDBDataString* v = node ? node->FindDataString(path) : nullptr;
    return v && v->GetValue() ? v->GetValue() : "";
}

inline int32_t PageLong(IGCDBNode* node, const std::string& path) { return PageLong(node, path.c_str()); }
inline std::string PageString(IGCDBNode* node, const std::string& path) { return PageString(node, path.c_str()); }
