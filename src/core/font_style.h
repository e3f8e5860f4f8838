// The decoration record of a font set. A record of all zero decorates
// nothing; colours are four bytes R, G, B, A in memory order.
#pragma once
#include <cstdint>

#include "core/color_rgba.h"

enum KestFontStyleFlags : uint32_t {
    kFontStyleFill = 0x1,
    kFontStyleFillGradient = 0x2,
    kFontStyleShadow = 0x10,
    kFontStyleShadowGradient = 0x20,
    kFontStyleShadow2 = 0x100,
    kFontStyleShadow2Gradient = 0x200,
    kFontStyleEdge = 0x1000,
    kFontStyleEdgeGradient = 0x2000,
    kFontStyleBlur = 0x10000,
    kFontStyleGlyphPixels = 0x10000000,
};

struct KestFontStyle {
    uint32_t flags = 0;
    KestColorRGBA fill_color1;  // top
    KestColorRGBA fill_color2;  // bottom
    int32_t shadow_dx = 0;
    int32_t shadow_dy = 0;
    KestColorRGBA shadow_color1;
    KestColorRGBA shadow_color2;
    int32_t shadow2_dx = 0;
    int32_t shadow2_dy = 0;
    KestColorRGBA shadow2_color1;
    KestColorRGBA shadow2_color2;
    int32_t edge_width = 0;
    KestColorRGBA edge_color1;
    KestColorRGBA edge_color2;
    int32_t blur_x = 0;
    int32_t blur_y = 0;
};
static_assert(sizeof(KestFontStyle) == 64, "sixteen 32-bit fields");
