// A solid colour laid over a row through a coverage mask (MaskColourSpan)
// or a constant coverage (SolidBlendSpan). A count of 0 or less writes
// nothing. Opacities count their low byte; a 65-level mask byte above 64
// counts as 64.
#pragma once
#include <cstdint>

// The sixteen MaskColourSpan members in slot order, along three axes:
//   mask: 8-bit (coverage m / 256) or 65-level (m / 64);
//   opacity: m first becomes floor(op * m / 256);
//   destination alpha: cleared or kept (colour d + floor((c - d) * m / 256),
//   or / 64), table composite (OutAlphaTable and SourceWeightTable at
//   [m][da], their 65-level variants for the 65-level mask), or saturating
//   add-over (colour min(255, c * m + d * (255 - M)), alpha the union with M;
//   M = m, or 4m - (4m >> 8) for the 65-level mask).
//         member: 1   2   3   4   5   6   7   8   9   10  11  12  13  14  15  16
//           mask: 8   8   65  65  8   8   65  65  8   65  8   65  8   65  8   65
//        opacity: -   op  -   op  -   op  -   op  -   -   -   -   op  op  op  op
//          alpha: clr clr clr clr kpt kpt kpt kpt tbl tbl add add tbl tbl add add
void MaskColourSpan1(uint32_t* dst, const uint8_t* mask, int32_t count, uint32_t colour);
void MaskColourSpan2(uint32_t* dst, const uint8_t* mask, int32_t count, uint32_t colour, int32_t opacity);
void MaskColourSpan3(uint32_t* dst, const uint8_t* mask, int32_t count, uint32_t colour);
void MaskColourSpan4(uint32_t* dst, const uint8_t* mask, int32_t count, uint32_t colour, int32_t opacity);
void MaskColourSpan5(uint32_t* dst, const uint8_t* mask, int32_t count, uint32_t colour);
void MaskColourSpan6(uint32_t* dst, const uint8_t* mask, int32_t count, uint32_t colour, int32_t opacity);
void MaskColourSpan7(uint32_t* dst, const uint8_t* mask, int32_t count, uint32_t colour);
void MaskColourSpan8(uint32_t* dst, const uint8_t* mask, int32_t count, uint32_t colour, int32_t opacity);
void MaskColourSpan9(uint32_t* dst, const uint8_t* mask, int32_t count, uint32_t colour);
void MaskColourSpan10(uint32_t* dst, const uint8_t* mask, int32_t count, uint32_t colour);
void MaskColourSpan11(uint32_t* dst, const uint8_t* mask, int32_t count, uint32_t colour);
void MaskColourSpan12(uint32_t* dst, const uint8_t* mask, int32_t count, uint32_t colour);
void MaskColourSpan13(uint32_t* dst, const uint8_t* mask, int32_t count, uint32_t colour, int32_t opacity);
void MaskColourSpan14(uint32_t* dst, const uint8_t* mask, int32_t count, uint32_t colour, int32_t opacity);
void MaskColourSpan15(uint32_t* dst, const uint8_t* mask, int32_t count, uint32_t colour, int32_t opacity);
void MaskColourSpan16(uint32_t* dst, const uint8_t* mask, int32_t count, uint32_t colour, int32_t opacity);

// The MMX forms. Member 3: the colour as the plain member, the alpha mixed
// toward the colour's alpha byte like a channel. Member 10: the plain
// results. Both leave a pair (pixels 0-1, 2-3, ...) whose two mask bytes are
// 0 untouched; a last odd pixel goes through the formula. Member 12:
// colour min(255, d - d * m / 64 + c * m / 64), alpha
// min(255, da - da * m / 64 + 4m), every product floored.
void MaskColourSpan3Mmx(uint32_t* dst, const uint8_t* mask, int32_t count, uint32_t colour);
void MaskColourSpan10Mmx(uint32_t* dst, const uint8_t* mask, int32_t count, uint32_t colour);
void MaskColourSpan12Mmx(uint32_t* dst, const uint8_t* mask, int32_t count, uint32_t colour);

// A constant coverage op. Alpha kept: floor((d * (255 - op) + c * op) / 256),
// also the MMX form. Composite: alpha 255 - floor((255 - da) * (255 - op) / 256),
// colour weighted by SourceWeightTable[op][da]; the MMX form takes the alpha
// from OutAlphaTable[op][da]. Add-over: MaskColourSpan's with M = op; the
// MMX form raises op to w = op + (op >> 7) and gives
// min(255, x - x * w / 256 + c * w / 256) per colour channel, alpha
// min(255, da - da * w / 256 + w).
void SolidBlendSpanKeepAlpha(uint32_t* dst, int32_t count, uint32_t colour, int32_t opacity);
void SolidBlendSpanComposite(uint32_t* dst, int32_t count, uint32_t colour, int32_t opacity);
void SolidBlendSpanCompositeMmx(uint32_t* dst, int32_t count, uint32_t colour, int32_t opacity);
void SolidBlendSpanAddOver(uint32_t* dst, int32_t count, uint32_t colour, int32_t opacity);
void SolidBlendSpanAddOverMmx(uint32_t* dst, int32_t count, uint32_t colour, int32_t opacity);
