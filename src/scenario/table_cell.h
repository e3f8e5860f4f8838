// Reading a table cell as the scenario player does: text (integers "%d",
// reals "%f" in the C locale, empty "") or integer.
#pragma once
#include <cstdint>
#include <string>

class KestCsvRead;

// A negative column or one the row lacks reads as the empty cell.
std::string KestScCellText(const KestCsvRead& reader, int32_t column, int32_t row);
int32_t KestScCellInt(const KestCsvRead& reader, int32_t column, int32_t row);

// A header cell written as a placeholder ("%...%") that the table does not
// know: the message that names it, with the table's position prefix.
// Misspelt, it would silently lose what every row holds in it.
bool KestScIsPlaceholderText(const std::string& text);
std::string KestScUnknownColumnText(const std::string& prefix, const std::string& text);
