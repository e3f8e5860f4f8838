// Tables with their line ends changed, as editors and copies leave them.
#pragma once
#include <initializer_list>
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

// The table's CR taken out, but for the end of its last row: a table of
// LF rows with a row appended by a tool that ends rows with CR LF.
inline std::string LfWithLastCrLf(std::string text) {
    std::erase(text, '\r');
    const size_t at = text.rfind('\n');
    if (at != std::string::npos) text.insert(at, "\r");
    return text;
}

// Where row `row` of a table of CR LF rows, with no line end in its cells,
// ends: its CR; npos when it has no such row.
inline size_t CrLfRowEnd(const std::string& text, int row) {
    size_t at = text.find("\r\n");
    for (int r = 0; r < row && at != std::string::npos; ++r) at = text.find("\r\n", at + 2);
    return at;
}

// A table of CR LF rows with the rows `rows` ended by LF alone, as pasted
// from a copy with LF line ends.
inline std::string CrLfWithLfRows(std::string text, std::initializer_list<int> rows) {
    for (auto r = rows.end(); r != rows.begin();) {
        const size_t at = CrLfRowEnd(text, *--r);
        if (at != std::string::npos) text.erase(at, 1);
    }
    return text;
}

// Row `row` of a scenario table of CR LF rows whose last two columns are a
// page's text and comment, with `more` written after its text: the page
// on several lines when `more` begins its lines with LF alone.
inline std::string PageWithMore(std::string text, int row, const std::string& more) {
    const size_t end = CrLfRowEnd(text, row);
    if (end == std::string::npos) return text;
    // A quoted comment may hold commas; the comma before it ends the text.
    const size_t comment = text[end - 1] == '"' ? text.rfind(",\"", end - 2) : text.rfind(',', end - 1);
    if (comment != std::string::npos) text.insert(comment, more);
    return text;
}

}  // namespace line_ends
