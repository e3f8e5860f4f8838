// Pixel-word row kernels (fills, colour and alpha setters, premultiplying,
// flattening, colour keys, mask-to-alpha) and the transition ramp builders.
// A count of 0 or less writes nothing.
#pragma once
#include <cstdint>

void FillSpan(uint32_t* dst, int32_t count, uint32_t value);
// The SSE forms of the fill: aligned and streaming stores, the same pixels.
void FillSpanSse(uint32_t* dst, int32_t count, uint32_t value);
void FillSpanStream(uint32_t* dst, int32_t count, uint32_t value);
void SetColourSpan(uint32_t* dst, int32_t count, uint32_t colour);
void SetAlphaSpan(uint32_t* dst, int32_t count, uint32_t alpha);
void FlattenOnColourSpan(uint32_t* dst, uint32_t background, int32_t count);
void UnpremultiplySpan(uint32_t* dst, int32_t count);
void PremultiplySpan(uint32_t* dst, int32_t count);
// Alpha 0 where the colour equals the whole 32-bit key, else 255; the CMOV
// form compares the key's low 24 bits only.
void ColourKeySpan(uint32_t* dst, int32_t count, uint32_t key);
void ColourKeySpanCmov(uint32_t* dst, int32_t count, uint32_t key);
void CopyMaskToAlphaSpan(uint32_t* dst, const uint8_t* mask, int32_t count);
// Alpha lowered by a mask (8-bit or 65-level), optionally weighted by an opacity.
void MaskAlphaSpan8(uint32_t* dst, const uint8_t* mask, int32_t count);
void MaskAlphaSpan8Opacity(uint32_t* dst, const uint8_t* mask, int32_t count, int32_t opacity);
void MaskAlphaSpan65(uint32_t* dst, const uint8_t* mask, int32_t count);
void MaskAlphaSpan65Opacity(uint32_t* dst, const uint8_t* mask, int32_t count, int32_t opacity);
// alpha = floor(da * (255 - level) / 256), colour kept.
void SolidAlphaReduceSpan(uint32_t* dst, int32_t count, int32_t level);

// The threshold ramp of the rule transitions: 255 below p - w, 0 from p on,
// a falling slope between. The 16-bit builder writes (255 - t) * 128.
void BuildTransitionRamp(int32_t* table, int32_t p, int32_t w);
void BuildTransitionRamp16(uint16_t* table, int32_t p, int32_t w);
// The builder of the two further ramp slots: hands its arguments on.
void ForwardTransitionRamp(int32_t* table, int32_t p, int32_t w);
