// Rectangle equality for the staging tests.
#pragma once
#include "core/geometry.h"

namespace staging_test {

inline bool Same(const RECT& a, const RECT& b) {
    return a.left == b.left && a.top == b.top && a.right == b.right && a.bottom == b.bottom;
}

}  // namespace staging_test
