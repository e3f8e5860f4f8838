// CSV text parsing and the cell getters over every cell.
#include <cstdint>
#include <vector>

#include "store/csv_read.h"

// Runs pass 0 and then pass 1 over the same text and reads the cells back; a refused pass 0 must
// leave the table without rows.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size > (1u << 22)) return 0;
    std::vector<char> text(data, data + size);
    text.push_back('\0');
    KestCsvRead t;
    if (!t.ParseCsvText(text.data(), 0)) {
        if (t.GetRowCount() != 0) __builtin_trap();
        return 0;
    }
    if (!t.ParseCsvText(text.data(), 1)) __builtin_trap();  // pass 0 sized it
    // Both indices run one beyond either end: with 2 rows, r goes from -1 to 2.
    for (int32_t r = -1; r <= t.GetRowCount(); ++r) {
        for (int32_t c = -1; c <= t.GetRowWidth(r); ++c) {
            t.GetCellString(c, r);
            t.GetCellInt(c, r);
            t.GetCellReal(c, r);
            if (t.GetRowWidth(r) > t.GetWidestRow()) __builtin_trap();
        }
    }
    return 0;
}
