// A rectangle as "left,top,right,bottom", for comparing in one line.
#pragma once
#include <string>

#include "core/geometry.h"

namespace sprite_test {

inline std::string Str(const RECT& r) {
    return std::to_string(r.left) + "," + std::to_string(r.top) + "," + std::to_string(r.right) + "," +
           std::to_string(r.bottom);
}

}  // namespace sprite_test
