// The scaled path of ScaleBlt: extents that differ from the source rect's.
#pragma once
#include <cstdint>

#include "pixel/pixel_view.h"

// Clips to the destination view, mirrors on negative extents, steps through
// the source in 16.16 (64-bit) positions and runs the row driver and kernel
// of the mode, variant and filter. False when nothing is left after
// clipping, an extent is 32768 or more, or the source rect leaves the
// source view; true otherwise, also for a mode without a scaled path.
bool ScaleBltScaled(const PixelView& dest, PixelRect clip, PixelRect dst, const PixelView& source, PixelRect src,
                    int32_t mode, int32_t opacity, bool keepAlpha, uint32_t flags);
