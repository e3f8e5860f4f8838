// Cross-fades of two rows and rule-picture transitions through a threshold
// ramp. Each pixel is read before it is written, so out may be the first or
// the second row itself. A count of 0 or less writes nothing.
#pragma once
#include <cstdint>

// out = f + floor((s - f) * level / 256) per colour channel, alpha 0; level
// 0..256 (values outside count as the nearer end).
void CrossFadeSpanColour(uint32_t* out, const uint32_t* first, const uint32_t* second, int32_t count, int32_t level);
// The same on all four channels; also the colour member's MMX form.
void CrossFadeSpanFour(uint32_t* out, const uint32_t* first, const uint32_t* second, int32_t count, int32_t level);
// Alpha mixed by the raised level, colour by the share the second row's
// weighted alpha takes in the composite.
void CrossFadeSpanAlpha(uint32_t* out, const uint32_t* first, const uint32_t* second, int32_t count, int32_t level);

// The plain rule fades read the plain builder's ramp (weights 0..255, a
// weight outside counts as the nearer end): t = ramp[rule byte] mixes
// f + floor((s - f) * t / 256). The thresholded members copy f whole where
// the rule byte is >= high, else s whole where it is < low.
void RuleFadeSpanColour(uint32_t* out, const uint32_t* first, const uint32_t* second, const uint8_t* rule,
                        const int32_t* ramp, int32_t count);
void RuleFadeSpanColourThresholds(uint32_t* out, const uint32_t* first, const uint32_t* second, const uint8_t* rule,
                                  const int32_t* ramp, int32_t count, int32_t high, int32_t low);
void RuleFadeSpanAlpha(uint32_t* out, const uint32_t* first, const uint32_t* second, const uint8_t* rule,
                       const int32_t* ramp, int32_t count);
void RuleFadeSpanAlphaThresholds(uint32_t* out, const uint32_t* first, const uint32_t* second, const uint8_t* rule,
                                 const int32_t* ramp, int32_t count, int32_t high, int32_t low);
void RuleFadeSpanFour(uint32_t* out, const uint32_t* first, const uint32_t* second, const uint8_t* rule,
                      const int32_t* ramp, int32_t count);
void RuleFadeSpanFourThresholds(uint32_t* out, const uint32_t* first, const uint32_t* second, const uint8_t* rule,
                                const int32_t* ramp, int32_t count, int32_t high, int32_t low);

// The MMX forms of the two colour members read the 16-bit ramp T of
// BuildTransitionRamp16 and mix all four channels as
// s + 2 * floor((f - s) * T / 65536), held to 0..255. The thresholded form
// copies a pair (pixels 0-1, 2-3, ...) only when both rule bytes pass the
// same threshold; other pairs and a last odd pixel are mixed.
void RuleFadeSpanColourMmx(uint32_t* out, const uint32_t* first, const uint32_t* second, const uint8_t* rule,
                           const uint16_t* ramp, int32_t count);
void RuleFadeSpanColourThresholdsMmx(uint32_t* out, const uint32_t* first, const uint32_t* second, const uint8_t* rule,
                                     const uint16_t* ramp, int32_t count, int32_t high, int32_t low);
