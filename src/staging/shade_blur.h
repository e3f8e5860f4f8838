// The shading-off transition's blur, on pictures of (W + 11) x (H + 11)
// pixels that hold a W x H image at (5, 5) inside a margin of 5 pixels on
// the left and top and 6 on the right and bottom.
#pragma once
#include <cstdint>

// Margin added to each side of the image: 5 before, 6 after.
constexpr int32_t kShadeMarginBefore = 5;
constexpr int32_t kShadeMargin = 11;

// One 11 x 11 box pass: image pixel (x, y) of dst gets, per colour byte, the
// sum over the block of src whose top-left is (x, y), times 541, shifted
// right by 16 (a uniform 255 becomes 254); its alpha byte becomes 0. The
// margin of dst is not written; src's margin must have been padded. Rows of
// the two pictures must not overlap.
void ShadeBlurPass(uint32_t* const* dst, const uint32_t* const* src, int32_t width, int32_t height);

// Fills the margin from the nearest image pixel: edge columns and rows
// repeated outwards, corner pixels into the corner blocks.
void PadShadeMargin(uint32_t* const* rows, int32_t width, int32_t height);
