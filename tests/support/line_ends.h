// Tables with their line ends changed, as editors and copies leave them.
#pragma once
#include <string>

namespace line_ends {

// The table's CR taken out, but for the end of row `row`: a table of LF
// rows with one pasted from a copy with CR LF line ends.
inline std::string LfWithOneCrLf(std::string text, int row) {
    std::erase(text, '\r');
    size_t at = text.find('\n');
    for (int r = 0; r < row && at != std::string::npos; ++r) at = text.find('\n', at + 1);
    if (at != std::string::npos) text.insert(at, "\r");
    return text;
}

}  // namespace line_ends
