// Gaiji: glyph pictures drawn for this title, cut from two sheets of cells
// 32 pixels high, 16 cells a row, and installed on a font as custom glyphs.
#pragma once
#include <cstdint>
#include <vector>

#include "platform/win_types.h"

class IGBg;
class IGFont;

inline constexpr char kGaijiNarrowSheet[] = "pic/parts/gaiji/g.pgx";
inline constexpr char kGaijiWideSheet[] = "pic/parts/gaiji/g2.pgx";
inline constexpr int32_t kGaijiCellHeight = 32;
inline constexpr int32_t kGaijiCellsPerRow = 16;
inline constexpr int32_t kGaijiNarrowWidth = 8;
inline constexpr int32_t kGaijiWideWidth = 16;

// The code of each cell, in cell order: 96 single-byte codes for the
// narrow sheet, 382 double-byte Shift-JIS codes for the wide one (the
// full-width space 0x8140 appears 36 times; its last cell is 288).
const std::vector<uint16_t>& GaijiNarrowCodes();
const std::vector<uint16_t>& GaijiWideCodes();

// Cell k of a sheet with cells cell_width wide.
RECT GaijiCellRect(int32_t k, int32_t cell_width);

// Each cell that lies wholly on the sheet is copied into a picture of its
// own (with alpha) and set as the custom glyph of its code, without
// metrics; a later cell of the same code replaces an earlier one. Returns
// the number of cells installed (0 without a sheet).
int32_t InstallGaijiSheet(IGFont* font, IGBg* sheet, int32_t cell_width, const std::vector<uint16_t>& codes);
