/*
 * Each step feeds the next: the crop goes into a half-size bitmap, the filter writes a blurred
 * copy, and that copy is enlarged into the result. The two intermediates are released on return,
 * and a step that fails gives an empty pointer.
 */
#include "staging/blurred_bg.h"

#include "core/creation.h"
#include "display/bg.h"
#include "display/bg_shrink.h"
#include "sprite/string_helpers.h"
#include "staging/focus_out_filter.h"

namespace {
constexpr int32_t kBlurRadius = 7;
}

std::string BlurredBgCacheKey(int32_t number, int32_t zoom) { return FormatString("boke_bg:%d:%d", number, zoom); }

ref_ptr<IGBg> MakeBlurredBg(IGBg* picture) {
    if (!picture || !picture->GetBits()) return {};
    const SIZE extent = *picture->GetExtent();
    const int32_t w = extent.cx, h = extent.cy;
    // 3/13 of each side in single precision, half of it on each edge.
    const auto cx = static_cast<int32_t>(static_cast<float>(w) * 0.23076922f * 0.5f);
    const auto cy = static_cast<int32_t>(static_cast<float>(h) * 0.23076922f * 0.5f);
    ref_ptr<IGBg> small = NewBg(w / 2, h / 2, false, false);
    if (!small || !small->GetBits()) return {};
    // For a 1280x720 picture cx is 147 and cy is 83, so this 986x554 middle goes into a 640x360
    // bitmap.
    const RECT middle = {cx, cy, w - cx, h - cy};
    const SIZE half = {w / 2, h / 2};
    small->Blt(picture, 0, 0, 255, &middle, &half, nullptr, 0);

    ref_ptr<IGBg> blurred = NewById<IGBg>(CLSID_KestBg);
    if (!blurred) return {};
    BgFocusOutFilter(small.get(), kBlurRadius).Apply(blurred.get());

    const int32_t size[2] = {w, h};
    ref_ptr<IGBg> full;
    if (FAILED(ShrinkBg(blurred.get(), size, full.out_ptr()))) return {};
    return full;
}
