// Unscaled blits between pixel views: the blend blit (any BlendMode, an
// opacity, keep-destination-alpha) and the clipped rectangle copy, which
// is safe when both views are the same picture. The scaled blit hands
// equal extents to the blend blit and others to ScaleBltScaled.
#pragma once
#include <cstdint>

#include "pixel/pixel_view.h"

// False when the opacity is 0 or clipping leaves nothing; true otherwise,
// also for a mode that draws nothing (13, above 31, or not built).
bool BlendBlt(const PixelView& dst, int32_t dstX, int32_t dstY, const PixelView& src, int32_t srcLeft,
              int32_t srcTop, int32_t srcRight, int32_t srcBottom, int32_t mode, int32_t opacity, bool keepAlpha);

// Kind 1 copies the colour and keeps the destination alpha, 2 the alpha
// keeping the colour, 3 whole pixels; other kinds copy nothing. True when
// clipping left something.
bool CopyBlt(const PixelView& dst, int32_t dstX, int32_t dstY, const PixelView& src, int32_t srcLeft,
             int32_t srcTop, int32_t srcRight, int32_t srcBottom, int32_t kind);

// Bit 4 of the scale flags: bilinear neighbours may come from anywhere in
// the source view.
constexpr uint32_t kScaleSampleWholeSource = 0x10;

// Draws src of source into dst, clipped by clip. Equal extents go to
// BlendBlt, other extents to ScaleBltScaled (flips, bilinear sampling).
// False when an extent is 0.
bool ScaleBlt(const PixelView& dest, PixelRect clip, PixelRect dst, const PixelView* source, PixelRect src,
              int32_t mode, int32_t opacity, bool keepAlpha, uint32_t flags);
