// Reading a table cell as the scenario player does: text (integers "%d",
// reals "%f" in the C locale, empty "") or integer.
#pragma once
#include <cstdint>
#include <string>

class KestCsvRead;

// A negative column or one the row lacks reads as the empty cell.
std::string KestScCellText(const KestCsvRead& reader, int32_t column, int32_t row);
int32_t KestScCellInt(const KestCsvRead& reader, int32_t column, int32_t row);
