// Small Shift-JIS text helpers of the scenario player.
#pragma once
#include <cstdint>
#include <string>
#include <string_view>

#include "core/sjis.h"

// Optional leading blanks, an optional sign and decimal digits; 0 without
// digits. Saturates instead of overflowing.
int32_t ReadLeadingInt(std::string_view text);

// Optional leading blanks, an optional sign, digits with an optional decimal
// point and exponent, read in the C locale up to the first character that
// does not fit; 0 without a number.
double ReadLeadingReal(std::string_view text);

// Whether the readings above find a number at all: text that is not blank
// and finds none (a full-width digit, a word) is read as 0 all the same.
bool HasLeadingInt(std::string_view text);
bool HasLeadingReal(std::string_view text);
// Nothing but blanks (the ones the readings above skip).
bool IsBlankText(std::string_view text);

// printf's "%f" in the C locale, whatever the process locale is.
std::string FormatFixed6(double value);
