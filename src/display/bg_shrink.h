// A reduced copy of a picture by averaging blocks of source pixels.
#pragma once
#include <cstdint>

#include "platform/win_types.h"

class IGBg;

// A new picture of size {width, height}; each target pixel is the mean of
// its block of source pixels (truncating), or where the target is larger in
// a direction, the block's first pixel unchanged. A target without alpha
// gets alpha 0. E_FAIL (out untouched) when the picture cannot be made or
// the source has no pixels.
HRESULT ShrinkBg(IGBg* source, const int32_t size[2], IGBg** out);
