// The colour of boxes, text attributes, font styles and effect records:
// four bytes in memory order red, green, blue, alpha (as a little-endian
// word 0xAABBGGRR); alpha is the opacity with which a draw target's Clear
// paints.
#pragma once
#include <cstdint>

struct KestColorRGBA {
    uint8_t red = 0;
    uint8_t green = 0;
    uint8_t blue = 0;
    uint8_t alpha = 0;

    // Text order: "RRGGBBAA" read as one hexadecimal number.
    static constexpr KestColorRGBA FromText(uint32_t rrggbbaa) {
        return {uint8_t(rrggbbaa >> 24), uint8_t(rrggbbaa >> 16), uint8_t(rrggbbaa >> 8), uint8_t(rrggbbaa)};
    }
    // Pixel order 0xAARRGGBB: 0x7F000000 is black at alpha 127.
    static constexpr KestColorRGBA FromArgb(uint32_t aarrggbb) {
        return {uint8_t(aarrggbb >> 16), uint8_t(aarrggbb >> 8), uint8_t(aarrggbb), uint8_t(aarrggbb >> 24)};
    }
    constexpr uint32_t Rgb() const { return uint32_t(red) << 16 | uint32_t(green) << 8 | blue; }
    constexpr uint32_t Argb() const { return uint32_t(alpha) << 24 | Rgb(); }
    constexpr bool operator==(const KestColorRGBA&) const = default;
};
