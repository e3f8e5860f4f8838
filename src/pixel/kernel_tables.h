// Lookup tables of the pixel kernels, built once at start-up before any
// kernel runs and constant afterwards. Entry [r][c] of a 256 x 256 table is
// the byte at r * 256 + c.
#pragma once
#include <cstdint>

extern uint8_t OutAlphaTable[256][256];
extern uint8_t SourceWeightTable[256][256];
extern uint8_t SourceWeightTable65[65][256];
extern uint8_t OutAlphaTable65[65][256];
extern uint8_t UnpremultiplyTable[256][256];
extern uint32_t ReciprocalTable[256];
extern uint16_t ReciprocalTable16[256];
extern uint8_t Dither16Table[16 * 512];
extern uint8_t Dither252Table[3 * 4096];
extern uint8_t Palette252[3][256];
extern uint8_t LowestSetBitTable[4096];
extern uint8_t GolombParamTable[4096];
extern uint8_t OverlayTable[256][256];
extern uint8_t SoftLightTable[256][256];
extern uint8_t DodgeTable[256][256];
extern uint8_t BurnTable[256][256];

void BuildPixelTables();
void BuildDitherTables();
void BuildLowestSetBitTable();
void BuildGolombParamTable();
void BuildBlendModeTables();
