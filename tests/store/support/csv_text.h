// Loading a table from its text, as the store tests do.
#pragma once
#include <string>

#include "store/csv_read.h"

namespace store_test {

// Both passes of the text parser: the first counts, the second fills.
inline bool Parse(KestCsvRead& t, const std::string& text) {
    return t.ParseCsvText(text.c_str(), 0) && t.ParseCsvText(text.c_str(), 1);
}

}  // namespace store_test
