// The quadrilateral blit drawn pixel by pixel in the walk's order, each
// sample combined as it is met: the reference the span bodies of
// IGBg::BltQuad are held to, and the way a picture is drawn into itself.
#pragma once
#include <cstdint>

#include "platform/win_types.h"

class IGBg;

HRESULT BltQuadByPixel(IGBg* dest, IGBg* source, const POINT* srcQuad, const POINT* dstQuad, int32_t opacity,
                       const RECT* clip, bool exclusiveSpanEnd, int32_t mode);
