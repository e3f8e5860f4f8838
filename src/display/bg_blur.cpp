#include <algorithm>

#include "display/bg.h"
#include "pixel/box_blur.h"

// Extents below 0 count as 0. Without pixels (never made, or freed) there
// is nothing to blur, whatever rect is given.
HRESULT KestBg::Blur(int32_t leftExtent, int32_t upExtent, int32_t rightExtent, int32_t downExtent,
                     const RECT* rect) {
    if (!bits_) return S_OK;
    const PixelView view{bits_, pitch_, rect_.right, rect_.bottom};
    const RECT r = rect ? *rect : rect_;
    const BlurKernelRange kernel{-std::max(leftExtent, 0), -std::max(upExtent, 0), std::max(rightExtent, 0),
                                 std::max(downExtent, 0)};
    const PixelRect pr{r.left, r.top, r.right, r.bottom};
    if (has_alpha_) BoxBlurArgb(view, pr, kernel);
    else BoxBlurXrgb(view, pr, kernel);
    return S_OK;
}
