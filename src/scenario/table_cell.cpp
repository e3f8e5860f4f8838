#include "scenario/table_cell.h"

#include <cstdio>
#include <string_view>

#include "platform/text_codec.h"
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

namespace {

const char kFullWidthSpace[] = "\x81\x40";  // "　"

bool IsPlaceholderText(std::string_view text) {
    return text.size() >= 2 && text.front() == '%' && text.back() == '%';
}

// The text without the spaces, tabs and full-width spaces around it, read
// a character at a time so that a second byte is never taken for a blank.
std::string_view WithoutBlanks(std::string_view text) {
    size_t begin = 0, end = 0;
    bool inside = false;
    for (size_t i = 0; i < text.size();) {
        const size_t width = platform::IsSjisLead(static_cast<unsigned char>(text[i])) && i + 1 < text.size() ? 2 : 1;
        const std::string_view c = text.substr(i, width);
        const bool blank = c == " " || c == "\t" || c == kFullWidthSpace;
        if (!blank) {
            if (!inside) begin = i;
            inside = true;
            end = i + width;
        }
        i += width;
    }
    return inside ? text.substr(begin, end - begin) : std::string_view();
}

}  // namespace

std::string KestScHeaderCellNote(const std::string& prefix, const std::string& text,
                                 const std::function<bool(const std::string&)>& known) {
    const std::string name(WithoutBlanks(text));
    if (name.size() != text.size() && known(name))
        return prefix + "the first row names the column \"" + text + "\", which is not known: \"" + name +
               "\" is, without the blanks around it; its cells are not read";
    if (IsPlaceholderText(name))
        return prefix + "the first row names the column \"" + text + "\", which is not known; its cells are not read";
    return std::string();
}

std::string KestScNoNumberText(const std::string& column, const std::string& cell, int field, const char* outcome,
                               const char* number) {
    std::string text = "the " + column + " cell \"" + cell + "\" holds no " + number;
    if (field > 0) text += " in field " + std::to_string(field);
    return text + "; " + outcome;
}
