// Row converters between pixel storage formats: packed 1- and 4-bit and
// 8-bit indexed rows, grey, 15-bit, 24-bit and 32-bit rows, premultiplied
// to straight alpha, and ordered dithers to 16-bit and to the 252-colour
// palette. (dst, src, count[, ...]); a count of 0 or less writes nothing.
// Only the kernels marked in place accept dst == src.
#pragma once
#include <cstdint>

void MonoToPalette8(uint8_t* dst, const uint8_t* src, int32_t count, const uint32_t* palette);
void MonoToIndex8(uint8_t* dst, const uint8_t* src, int32_t count);
void MonoToPalette32(uint32_t* dst, const uint8_t* src, int32_t count, const uint32_t* palette);
void Nibble4ToPalette8(uint8_t* dst, const uint8_t* src, int32_t count, const uint32_t* palette);
void Nibble4ToIndex8(uint8_t* dst, const uint8_t* src, int32_t count);
void Nibble4ToPalette32(uint32_t* dst, const uint8_t* src, int32_t count, const uint32_t* palette);
void Index8ToPalette8(uint8_t* dst, const uint8_t* src, int32_t count, const uint32_t* palette);
void Index8ToPalette32(uint32_t* dst, const uint8_t* src, int32_t count, const uint32_t* palette);
void Grey8ToXrgb32(uint32_t* dst, const uint8_t* src, int32_t count);
void Rgb555ToGrey8(uint8_t* dst, const uint16_t* src, int32_t count);
void Rgb555ToXrgb32(uint32_t* dst, const uint16_t* src, int32_t count);
void Bgr24ToGrey8(uint8_t* dst, const uint8_t* src, int32_t count);
void Bgr24ToXrgb32(uint32_t* dst, const uint8_t* src, int32_t count);
void Argb32ToGrey8(uint8_t* dst, const uint32_t* src, int32_t count);
// In place.
void Argb32ToOpaque32(uint32_t* dst, const uint32_t* src, int32_t count);
void Argb32Copy(uint32_t* dst, const uint32_t* src, int32_t count);
void PremultipliedToStraight32(uint32_t* dst, const uint32_t* src, int32_t count);
// The y phase picks the dither row for the call, the x phase the first
// column; the column steps by one per pixel, modulo 4.
void DitherToRgb565(uint16_t* dst, const uint32_t* src, int32_t count, int32_t xPhase, int32_t yPhase);
void DitherToRgb555(uint16_t* dst, const uint32_t* src, int32_t count, int32_t xPhase, int32_t yPhase);
void DitherToPalette252(uint8_t* dst, const uint32_t* src, int32_t count, int32_t xPhase, int32_t yPhase);
