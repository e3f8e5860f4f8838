/*
 * Reads numbers from the front of a text and prints reals, independent of the process locale. The
 * readers return 0 both for a written zero and for no number, so the two HasLeading checks exist
 * to tell these apart. The checks find the number through NumberStart while the readers repeat
 * that scan inline, so a change to the blank or sign rules must be made in each place.
 */
#include "scenario/sjis_text.h"

#include <charconv>
#include <cmath>
#include <limits>

#include "platform/text_codec.h"

namespace {

bool IsReadBlank(char c) { return c == ' ' || (c >= '\t' && c <= '\r'); }

// Where a number would begin: after leading blanks and one sign.
size_t NumberStart(std::string_view text) {
    size_t i = 0;
    while (i < text.size() && IsReadBlank(text[i])) ++i;
    if (i < text.size() && (text[i] == '+' || text[i] == '-')) ++i;
    return i;
}

bool IsDigit(char c) { return c >= '0' && c <= '9'; }

}  // namespace

bool HasLeadingInt(std::string_view text) {
    const size_t i = NumberStart(text);
    return i < text.size() && IsDigit(text[i]);
}

bool HasLeadingReal(std::string_view text) {
    const size_t i = NumberStart(text);
    if (i < text.size() && IsDigit(text[i])) return true;
    // ".5" counts as a number, a lone "." or "-." does not, which matches the 0 the reader gives
    // for them.
    return i + 1 < text.size() && text[i] == '.' && IsDigit(text[i + 1]);
}

// Empty text is blank too, as the loop finds nothing to object to.
bool IsBlankText(std::string_view text) {
    for (char c : text)
        if (!IsReadBlank(c)) return false;
    return true;
}

int32_t ReadLeadingInt(std::string_view text) {
    size_t i = 0;
    while (i < text.size() && IsReadBlank(text[i])) ++i;
    bool negative = false;
    if (i < text.size() && (text[i] == '+' || text[i] == '-')) negative = text[i++] == '-';
    int64_t v = 0;
    for (; i < text.size() && text[i] >= '0' && text[i] <= '9'; ++i) {
        v = v * 10 + (text[i] - '0');
        // Held one above the int32 maximum, at 2147483648, so that the negated value is still
        // exactly the int32 minimum. "-99999999999" thus gives -2147483648 and "99999999999" gives
        // 2147483647. Clamping at each digit also keeps the int64 from overflowing, however long
        // the digits run on.
        if (v > int64_t(std::numeric_limits<int32_t>::max()) + 1) v = int64_t(std::numeric_limits<int32_t>::max()) + 1;
    }
    if (negative) return static_cast<int32_t>(-v);
    return v > std::numeric_limits<int32_t>::max() ? std::numeric_limits<int32_t>::max() : static_cast<int32_t>(v);
}

double ReadLeadingReal(std::string_view text) {
    size_t i = 0;
    while (i < text.size() && IsReadBlank(text[i])) ++i;
    bool negative = false;
    if (i < text.size() && (text[i] == '+' || text[i] == '-')) negative = text[i++] == '-';
    // Only a digit or a point may start the number: from_chars would also
    // take "inf", "nan" or a second sign.
    if (i >= text.size() || !((text[i] >= '0' && text[i] <= '9') || text[i] == '.')) return 0.0;
    double value = 0.0;
    const std::from_chars_result r = std::from_chars(text.data() + i, text.data() + text.size(), value);
    if (r.ec == std::errc::invalid_argument) return 0.0;
    // Out of range: from_chars leaves the value alone. A negative exponent
    // underflowed to 0, anything else overflowed.
    if (r.ec == std::errc::result_out_of_range) {
        // The end pointer lies past the whole number even when it is out of range, so its exponent
        // can be looked at: "1e-400" becomes 0 and "1e400" infinity.
        const std::string_view number(text.data() + i, static_cast<size_t>(r.ptr - (text.data() + i)));
        const size_t e = number.find_first_of("eE");
        const bool tiny = e != std::string_view::npos && e + 1 < number.size() && number[e + 1] == '-';
        value = tiny ? 0.0 : std::numeric_limits<double>::infinity();
    }
    return negative ? -value : value;
}

std::string FormatFixed6(double value) {
    if (std::isnan(value)) return std::signbit(value) ? "-nan" : "nan";
    if (std::isinf(value)) return value < 0 ? "-inf" : "inf";
    // The largest double has 309 digits before the point; with sign, point and six decimals that
    // is 317 characters, so the conversion cannot run out of room.
    char buf[400];
    auto result = std::to_chars(buf, buf + sizeof buf, value, std::chars_format::fixed, 6);
    return std::string(buf, result.ptr);
}
