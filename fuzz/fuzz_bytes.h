// Reading a fuzz input as a stream of little-endian values; past the end
// every value is 0, so a target never reads out of bounds.
#pragma once
#include <cstddef>
#include <cstdint>
#include <cstring>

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
    // Mostly low + (v % span), a coordinate near the pictures; a quarter of
    // the patterns take the next four bytes as any value, of either sign.
    int32_t I32Near(uint32_t span, int32_t low) {
        const uint32_t v = U32();
        if ((v & 0xC0000000u) != 0xC0000000u) return static_cast<int32_t>(v % span) + low;
        return static_cast<int32_t>(U32());
    }
    // Mostly ((v % span) - span / 2) / divisor; an eighth of the patterns
    // give any bit pattern (NaN, infinities, huge values).
    float FloatNear(uint32_t span, float divisor) {
        const uint32_t v = U32();
        if ((v & 0xE0000000u) == 0xE0000000u) {
            float f;
            std::memcpy(&f, &v, sizeof f);
            return f;
        }
        return static_cast<float>(static_cast<int32_t>(v % span) - static_cast<int32_t>(span / 2)) / divisor;
    }
};
