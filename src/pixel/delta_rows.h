// Rows rebuilt from decoded delta planes: blue and red stored relative to
// green, each channel a running sum along the row, added to the row above.
#pragma once
#include <cstdint>

// planes: blue, green, red delta bytes (and alpha for the four-plane form),
// at least width bytes each. Three planes give alpha 0xFF.
void ComposeDeltaRows3(uint32_t* out, const uint32_t* above, const uint8_t* const* planes, int32_t width);
void ComposeDeltaRows4(uint32_t* out, const uint32_t* above, const uint8_t* const* planes, int32_t width);
// The twins: four pixels per round with byte-wise additions of packed words,
// the green delta added to all three colour lanes at once. Same rows.
void ComposeDeltaRows3Mmx(uint32_t* out, const uint32_t* above, const uint8_t* const* planes, int32_t width);
void ComposeDeltaRows4Mmx(uint32_t* out, const uint32_t* above, const uint8_t* const* planes, int32_t width);
