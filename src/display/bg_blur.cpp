#include "display/bg.h"

// The box blur runs through the pixel kernels: not drawn yet.
HRESULT KestBg::Blur(int32_t, int32_t, int32_t, int32_t, const RECT*) { return S_OK; }
