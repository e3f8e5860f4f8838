// The in-place box blur: every pixel of a rectangle becomes the average of
// a box window around it, cut to the picture. Four passes (16- or 32-bit
// lanes by the window's area, Xrgb or Argb by the alpha flag) each keep
// running sums per column and per window, so the cost per pixel does not
// grow with the window.
#pragma once
#include <cstdint>

#include "pixel/pixel_view.h"

// The window of output pixel (x, y): columns x + x0 .. x + x1, rows
// y + y0 .. y + y1, inclusive.
struct BlurKernelRange {
    int32_t x0 = 0, y0 = 0, x1 = 0, y1 = 0;
};

// False when nothing was to be done (empty rect, or a window of the pixel
// alone); true otherwise, also when the window's area is 2^24 or more and
// nothing was done. Reversed ranges are swapped; a range that misses the
// pixel itself is widened to reach it. Pixels outside the rect are read,
// never written. Scratch that cannot be allocated throws std::bad_alloc
// before any pixel is written.
bool BoxBlur(const PixelView& view, PixelRect rect, BlurKernelRange kernel, bool alpha);
bool BoxBlurXrgb(const PixelView& view, const PixelRect& rect, const BlurKernelRange& kernel);
bool BoxBlurArgb(const PixelView& view, const PixelRect& rect, const BlurKernelRange& kernel);

// The passes: a clipped, non-empty rect and a normalised kernel.
void BoxBlurPass16Xrgb(const PixelView& view, const PixelRect& rect, const BlurKernelRange& kernel);
void BoxBlurPass16Argb(const PixelView& view, const PixelRect& rect, const BlurKernelRange& kernel);
void BoxBlurPass32Xrgb(const PixelView& view, const PixelRect& rect, const BlurKernelRange& kernel);
void BoxBlurPass32Argb(const PixelView& view, const PixelRect& rect, const BlurKernelRange& kernel);

// For tests: the nth scratch allocation from now (1 = the next) throws;
// 0 turns it off.
void FailBlurAllocationForTest(int nth);
