// Our reader of Windows bitmap files: uncompressed 1, 4, 8, 16, 24 and
// 32 bits per pixel and bit-field 16 and 32 bits, bottom-up or top-down.
// Pictures have alpha only when the file gives an alpha mask.
#pragma once
#include <cstddef>
#include <cstdint>

#include "core/ref_ptr.h"
#include "platform/win_types.h"

class IGBg;

// Bytes CanLoad looks at, and whether they start a bitmap file.
constexpr size_t kBmpHeadSize = 18;
bool LooksLikeBmp(const uint8_t* data, size_t size);

HRESULT DecodeBmp(const uint8_t* data, size_t size, ref_ptr<IGBg>& out);
