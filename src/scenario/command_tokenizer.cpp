// The small text tools of the scenario rows.
#include "scenario/scenario.h"

std::string NormalizeFolderPath(const char* path) {
    std::string out = path ? path : "";
    if (!out.empty() && out.back() != '/' && out.back() != '\\') out += '/';
    return out;
}
