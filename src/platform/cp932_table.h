// Code page 932 character codes to Unicode, for the glyph layer: a code is
// the byte itself below 256, else lead << 8 | trail.
#pragma once
#include <cstdint>

namespace platform {

// The Unicode scalar of a code, 0 when the code page leaves it unmapped
// (0x80, 0xA0, 0xFD-0xFF, lone lead bytes, illegal pairs, codes over 0xFFFF).
// The table is built once, at the first call.
uint32_t Cp932ToUnicode(uint32_t code);

}  // namespace platform
