#include "scenario/opacity_field.h"

#include "scenario/sjis_text.h"
#include "scenario/table_cell.h"

namespace {

// The blanks the number readings skip.
constexpr char kBlanks[] = " \t\n\v\f\r";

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
