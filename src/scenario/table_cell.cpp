#include "scenario/table_cell.h"

#include <cstdio>

#include "scenario/sjis_text.h"
#include "store/csv_read.h"

std::string KestScCellText(const KestCsvRead& reader, int32_t column, int32_t row) {
    if (column < 0) return std::string();
    const KestCsvCell* cell = reader.GetCell(column, row);
    if (!cell) return std::string();
    switch (cell->Kind()) {
        case KEST_CSV_INT:
            return std::to_string(cell->AsInt());
        case KEST_CSV_REAL:
            return FormatFixed6(cell->AsReal());
        case KEST_CSV_STRING:
            return reader.GetPoolString(*cell);
        default:
            return std::string();
    }
}

int32_t KestScCellInt(const KestCsvRead& reader, int32_t column, int32_t row) {
    if (column < 0) return 0;
    return reader.GetCellInt(column, row);
}

bool KestScIsPlaceholderText(const std::string& text) {
    return text.size() >= 2 && text.front() == '%' && text.back() == '%';
}

std::string KestScUnknownColumnText(const std::string& prefix, const std::string& text) {
    return prefix + "the first row names the column \"" + text + "\", which is not known; its cells are not read";
}
