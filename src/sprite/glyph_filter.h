// The supersampling box filter: a 1-bit glyph bitmap at s times the size,
// summed into 8-bit coverage. Each set sub-pixel of an output pixel's s x s
// block adds 256 / (s x s), capped at 255. The bitmap is read where it
// lies; ink outside the output is clipped.
#pragma once
#include <cstdint>

#include "platform/glyph_font.h"

struct GlyphFilterArea {
    int32_t supersampling;  // s, 1 to 16
    int32_t ascent;         // baseline below the output's top, supersampled
    int32_t width;          // output pixels
    int32_t height;
};

// Adds the glyph's coverage into out (width x height bytes, zeroed by the
// caller). Byte-wise for s of 1, 2, 4 and 8, else column by column.
void BoxFilterGlyph(const platform::GlyphImage& glyph, const GlyphFilterArea& area, uint8_t* out);
// Column by column for every s: the plain routine, the oracle of the other.
void BoxFilterGlyphPlain(const platform::GlyphImage& glyph, const GlyphFilterArea& area, uint8_t* out);
