// The background of the zoom mode: the middle of a picture, out of focus,
// enlarged back to the picture's size.
#pragma once
#include <cstdint>
#include <string>

#include "core/ref_ptr.h"
#include "platform/win_types.h"

class IGBg;

// Crops 3/26 of each side away, halves what is left, blurs it with the
// focus-out filter of radius 7 and enlarges it to the picture's size (each
// pixel repeated). Empty when a step cannot be made.
ref_ptr<IGBg> MakeBlurredBg(IGBg* picture);

// The cache key of a blurred background: "boke_bg:<number>:<zoom>".
std::string BlurredBgCacheKey(int32_t number, int32_t zoom);
