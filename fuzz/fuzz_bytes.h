// Reading a fuzz input as a stream of little-endian values; past the end
// every value is 0, so a target never reads out of bounds.
#pragma once
#include <cstddef>
#include <cstdint>

struct FuzzBytes {
    const uint8_t* p;
    size_t n;
    uint8_t U8() {
        if (!n) return 0;
        --n;
        return *p++;
    }
    uint32_t U32() {
        uint32_t v = 0;
        for (int i = 0; i < 4; ++i) v |= uint32_t{U8()} << (8 * i);
        return v;
    }
};
