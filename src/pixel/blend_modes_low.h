// Blend modes 0 to 15: the portable rows and the MMX-form rows. The MMX
// forms work on all four bytes and, in modes 2, 3, 11 and 12, on pixel
// pairs whose split follows the destination address; where an MMX form
// gives the portable results its routine is the portable one.
#pragma once
#include <cstdint>

#include "pixel/blend_modes_alpha.h"

// The routine of (mode, variant) for modes 0..15, null for mode 13 and for
// mode 0 Plain (a whole-pixel copy). Entries that share a slot give the
// routine of that slot.
BlendRowFn LowModePlainRow(int mode, BlendVariant variant);
BlendRowFn LowModeMmxRow(int mode, BlendVariant variant);
