/*
 * Reads table cells as text or integers and words the notes about cells whose contents would not
 * be used. The functions that write notes only build strings and leave the reporting to the
 * caller; for the two about the header row, an empty string means there is nothing to say. A
 * header name is trimmed first and narrowed to ASCII second, and only then looked up, because both
 * kinds of slip can occur in one cell.
 */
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
    // Every kind is turned into the text a script would see: a real 1.5 becomes "1.500000", and a
    // kind not listed here reads as an empty cell.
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
    // The number comes from the reader's own integer access, not from the text made by
    // KestScCellText.
    if (column < 0) return 0;
    return reader.GetCellInt(column, row);
}

namespace {

const char kFullWidthSpace[] = "\x81\x40";  // "　"

bool IsPlaceholderText(std::string_view text) {
    // The length test keeps a single "%" from serving as both ends. Looking at the last byte alone
    // is enough, since "%" is below the range of Shift-JIS second bytes.
    return text.size() >= 2 && text.front() == '%' && text.back() == '%';
}

// The text without the spaces, tabs and full-width spaces around it, read
// a character at a time so that a second byte is never taken for a blank.
std::string_view WithoutBlanks(std::string_view text) {
    size_t begin = 0, end = 0;
    bool inside = false;
    for (size_t i = 0; i < text.size();) {
        // A lead byte at the very end has no partner and counts as one character. Stepping by
        // whole characters matters for bytes such as 81 81 40: they are one pair and an "@",
        // though a plain byte search would find a full-width space in the last two.
        const size_t width = platform::IsSjisLead(static_cast<unsigned char>(text[i])) && i + 1 < text.size() ? 2 : 1;
        const std::string_view c = text.substr(i, width);
        const bool blank = c == " " || c == "\t" || c == kFullWidthSpace;
        if (!blank) {
            if (!inside) begin = i;
            inside = true;
            // Moved on by every character that is not blank, so blanks inside the text stay and
            // those after the last one fall away: " a b " gives begin 1 and end 4, hence "a b".
            // The result is a view into the caller's text and must not outlive it.
            end = i + width;
        }
        i += width;
    }
    return inside ? text.substr(begin, end - begin) : std::string_view();
}

// The text with the full-width characters a column's name can hold ("％",
// "＿", digits and Latin letters), as an input method left on types them,
// read as their ASCII forms.
std::string InHalfWidth(std::string_view text) {
    std::string ascii;
    for (size_t i = 0; i < text.size();) {
        const unsigned char lead = static_cast<unsigned char>(text[i]);
        // Single-byte characters and a lead byte cut off at the end are copied unchanged.
        if (!platform::IsSjisLead(lead) || i + 1 >= text.size()) {
            ascii += text[i++];
            continue;
        }
        const unsigned char trail = static_cast<unsigned char>(text[i + 1]);
        // Zero marks a pair without an ASCII form, which is then copied as both its bytes. The
        // digits, capitals and small letters lie in three separate runs of second bytes, so each
        // needs its own offset: 82 60 becomes "A" and 82 81 becomes "a".
        char c = 0;
        if (lead == 0x81 && trail == 0x93) c = '%';
        if (lead == 0x81 && trail == 0x51) c = '_';
        if (lead == 0x82 && trail >= 0x4F && trail <= 0x58) c = char('0' + (trail - 0x4F));
        if (lead == 0x82 && trail >= 0x60 && trail <= 0x79) c = char('A' + (trail - 0x60));
        if (lead == 0x82 && trail >= 0x81 && trail <= 0x9A) c = char('a' + (trail - 0x81));
        if (c)
            ascii += c;
        else
            ascii.append(text.substr(i, 2));
        i += 2;
    }
    return ascii;
}

}  // namespace

std::string KestScHeaderCellNote(const std::string& prefix, const std::string& text,
                                 const std::function<bool(const std::string&)>& known) {
    const std::string name(WithoutBlanks(text));
    const std::string ascii = InHalfWidth(name);
    const bool blanks = name.size() != text.size(), wide = ascii != name;
    // The lookup is asked only when trimming or narrowing changed the name; the caller is expected
    // to have found the text as written to be unknown already.
    if ((blanks || wide) && known(ascii)) {
        const std::string how = blanks && wide ? "without the blanks around it and written in half-width characters"
                                : blanks       ? "without the blanks around it"
                                               : "written in half-width characters";
        return prefix + "the first row names the column \"" + text + "\", which is not known: \"" + ascii +
               "\" is, " + how + "; its cells are not read";
    }
    // Tested on the trimmed name, not on the narrowed one, so a name between full-width percent
    // signs that matches no known column gives no note.
    if (IsPlaceholderText(name))
        return prefix + "the first row names the column \"" + text + "\", which is not known; its cells are not read";
    return std::string();
}

namespace {

// A column's letters in a spreadsheet: A to Z, then AA, AB, ...
std::string SpreadsheetLetters(int32_t column) {
    std::string letters;
    // There is no zero digit in this numbering, hence the n - 1 in both steps. Column 25 gives
    // "Z"; column 26 starts with n = 27, gives "A", goes on with n = 1 and gives another "A" in
    // front. The 64-bit n keeps the + 1 from overflowing.
    for (int64_t n = int64_t(column) + 1; n > 0; n = (n - 1) / 26)
        letters.insert(letters.begin(), char('A' + (n - 1) % 26));
    return letters;
}

// "a", "a and b", "a, b and c".
std::string Listed(const std::vector<std::string>& items) {
    std::string text;
    for (size_t i = 0; i < items.size(); ++i) {
        if (i > 0) text += i + 1 == items.size() ? " and " : ", ";
        text += items[i];
    }
    return text;
}

}  // namespace

std::string KestScRepeatedColumnNote(const std::string& prefix, const std::string& name,
                                     const std::vector<int32_t>& columns) {
    // Besides meaning that nothing is repeated, this guards the use of the last element below,
    // which needs a list that is not empty.
    if (columns.size() < 2) return std::string();
    // Counted from 1, as an author counts them, and as a spreadsheet shows them.
    std::vector<std::string> numbers, letters;
    for (int32_t c : columns) {
        numbers.push_back(std::to_string(int64_t(c) + 1));
        letters.push_back(SpreadsheetLetters(c));
    }
    // All but the last, which is the one column that is read. Columns 1 and 4 give "twice, in
    // columns 2 and 5 (B and E in a spreadsheet)", with 5 read and 2 lost.
    const std::vector<std::string> lost(numbers.begin(), numbers.end() - 1);
    const std::string times = columns.size() == 2 ? "twice" : std::to_string(columns.size()) + " times";
    return prefix + "the first row names the column \"" + name + "\" " + times + ", in columns " + Listed(numbers) +
           " (" + Listed(letters) + " in a spreadsheet); the cells of column " + numbers.back() +
           " are read, those of column" + (lost.size() == 1 ? " " : "s ") + Listed(lost) + " are not";
}

std::string KestScNoNumberText(const std::string& column, const std::string& cell, int field, const char* outcome,
                               const char* number) {
    std::string text = "the " + column + " cell \"" + cell + "\" holds no " + number;
    // Fields are counted from 1 here, which leaves 0 free to mean the whole cell.
    if (field > 0) text += " in field " + std::to_string(field);
    return text + "; " + outcome;
}
