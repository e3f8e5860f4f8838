#include "scenario/opacity_field.h"

#include <vector>

#include "scenario/sjis_text.h"
#include "scenario/table_cell.h"

namespace {

// The blanks the number readings skip.
constexpr char kBlanks[] = " \t\n\v\f\r";

// A cell's first three fields as an author may have written them, split at
// commas and at the commas an input method types, and the first of those
// met (empty: none).
struct WrittenFields {
    std::vector<std::string_view> fields;
    std::string_view wide_comma;
};

WrittenFields SplitAsWritten(std::string_view cell) {
    const std::string_view wide[] = {SJIS("，"), SJIS("、")};
    WrittenFields written;
    size_t begin = 0, i = 0;
    while (i < cell.size() && written.fields.size() < 2) {
        const size_t width = platform::IsSjisLead(static_cast<unsigned char>(cell[i])) && i + 1 < cell.size() ? 2 : 1;
        const std::string_view character = cell.substr(i, width);
        const bool is_wide = character == wide[0] || character == wide[1];
        if (is_wide && written.wide_comma.empty()) written.wide_comma = character;
        if (character == "," || is_wide) {
            written.fields.push_back(cell.substr(begin, i - begin));
            begin = i + width;
        }
        i += width;
    }
    written.fields.push_back(cell.substr(begin));
    return written;
}

}  // namespace

bool IsOpacityWrittenAsAByte(std::string_view text) {
    const size_t begin = text.find_first_not_of(kBlanks);
    if (begin == std::string_view::npos) return false;
    const std::string_view number = text.substr(begin, text.find_last_not_of(kBlanks) + 1 - begin);
    const std::string_view digits = number.substr(number[0] == '+' || number[0] == '-' ? 1 : 0);
    if (digits.empty() || digits.find_first_not_of("0123456789") != std::string_view::npos) return false;
    // Saturated past the Long's range, so a long run of digits is no byte.
    const int32_t value = ReadLeadingInt(number);
    return value >= 0 && value <= 255;
}

std::string KestScOpacityNote(const std::string& column, const std::string& cell, int field, std::string_view text,
                              uint8_t byte) {
    if (IsOpacityWrittenAsAByte(text)) return std::string();
    const std::string outcome = "it is read as " + std::to_string(byte);
    return KestScNoNumberText(column, cell, field, outcome.c_str(),
                              HasLeadingInt(text) ? "whole number from 0 to 255" : "number");
}

namespace {

// The words that name an opacity written as field `field` of `cell`, the
// third field of `fields` as written, which the reading never reaches:
// stopped at the empty field `stopped_at`, or, 0, split from the others by
// a comma typed with the input method on; "" when none is written.
std::string UnreadOpacityNote(const std::string& column, const std::string& cell, std::string_view fields,
                              int field, int stopped_at, const char* drawn) {
    const WrittenFields written = SplitAsWritten(fields);
    if (written.fields.size() < 3 || IsBlankText(written.fields[2])) return std::string();
    std::string past;
    if (stopped_at > 0)
        past = "an empty field " + std::to_string(stopped_at) + ", where the reading stops";
    else if (!written.wide_comma.empty())
        past = "\"" + std::string(written.wide_comma) + "\", which the reading takes for no comma";
    else
        return std::string();
    return "the " + column + " cell \"" + cell + "\" holds a field " + std::to_string(field) + " past " + past +
           ": no opacity is read, and " + drawn + " is drawn opaque";
}

}  // namespace

std::string KestScUnreadOpacityNote(const std::string& column, const std::string& cell, int stopped_at) {
    return UnreadOpacityNote(column, cell, cell, 3, stopped_at, "the stand");
}

std::string KestScUnreadOverlayOpacityNote(const std::string& cell) {
    // The name runs to the first comma and may hold the other kinds.
    const size_t comma = cell.find(',');
    if (comma == std::string::npos) return std::string();
    return UnreadOpacityNote("%ov%", cell, std::string_view(cell).substr(comma + 1), 4, 0, "the picture");
}
