// Compositing a vertical two-colour gradient through a coverage source onto
// a straight-alpha ARGB picture: the fills, shadows and edges of decorated
// glyphs and pictures.
#pragma once
#include <cstdint>

#include "display/draw_target.h"

class IGBg;

// The gradient's colour of row y of rows, as 0xAARRGGBB. Each channel steps
// by a truncated 1/128 fraction, so the last row stops one step short of c2.
uint32_t GradientColor(KestColorRGBA c1, KestColorRGBA c2, int32_t y, int32_t rows);

// One colour (0xAARRGGBB) at coverage 0-255 over a destination pixel.
uint32_t CompositePixel(uint32_t dst, uint32_t argb, uint32_t coverage);

// Each draws a width x height block at (x, y) of dst, clipped to dst; the
// gradient runs over the block's own rows. Pixels of zero coverage are
// skipped.
// Coverage from an 8-bit mask, rows packed.
void FillAlphaGradient(IGBg* dst, int32_t x, int32_t y, const uint8_t* mask, int32_t width, int32_t height,
                       KestColorRGBA c1, KestColorRGBA c2);
// Coverage from the alpha of a 32-bit picture of the block's size; nothing
// where the row's colour is fully transparent.
void FillPictureAlpha(IGBg* dst, int32_t x, int32_t y, IGBg* coverage, KestColorRGBA c1, KestColorRGBA c2);
// Full coverage over the block.
void FillAlphaSolid(IGBg* dst, int32_t x, int32_t y, int32_t width, int32_t height, KestColorRGBA c1,
                    KestColorRGBA c2);
