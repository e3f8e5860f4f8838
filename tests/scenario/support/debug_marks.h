// The lines that open and close a command block sent to the debug window.
#pragma once
#include <string>

namespace scenario_test {

inline const std::string kBegin = "###AVG_DEBUG_EXCEL_DATA_BEGIN###\r\n";
inline const std::string kEnd = "###AVG_DEBUG_EXCEL_DATA_END###";

}  // namespace scenario_test
