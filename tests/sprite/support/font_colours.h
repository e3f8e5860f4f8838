// Opaque colours the font tests draw with.
#pragma once
#include "display/draw_target.h"

namespace sprite_test {

inline const KestColorRGBA kWhite{0xFF, 0xFF, 0xFF, 0xFF};
inline const KestColorRGBA kRed{0xFF, 0, 0, 0xFF};
inline const KestColorRGBA kBlue{0, 0, 0xFF, 0xFF};

}  // namespace sprite_test
