#include "display/bg.h"

// Rectangle blits and the alpha fill: not drawn yet.
HRESULT KestBg::Blt(IGBg*, int32_t, int32_t, int32_t, const RECT*, const SIZE*, const RECT*, int32_t) {
    return S_OK;
}

HRESULT KestBg::FillAlpha(IGBg*, int32_t, int32_t, uint32_t, int32_t, const RECT*, const SIZE*, const RECT*) {
    return S_OK;
}
