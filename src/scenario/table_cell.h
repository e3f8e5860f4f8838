// Reading a table cell as the scenario player does: text (integers "%d",
// reals "%f" in the C locale, empty "") or integer; and the notes that name
// the cells a table would otherwise lose without a word.
#pragma once
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

class KestCsvRead;

// A negative column or one the row lacks reads as the empty cell.
std::string KestScCellText(const KestCsvRead& reader, int32_t column, int32_t row);
int32_t KestScCellInt(const KestCsvRead& reader, int32_t column, int32_t row);

// A header cell that names none of the table's columns (`known` tells the
// table's own names, compared as the table compares them): the note that
// names it, with the table's position prefix, or "" when it needs none. A
// placeholder ("%...%") the table does not know is named, misspelt, and so
// is a known one with blanks around it, which a spreadsheet adds easily,
// or typed in full-width characters ("％text％", "％ｔｅｘｔ％"), as an
// input method left on does: either way every row would lose what it
// holds in that column. A full-width cell that would name no known column
// is text like any other.
std::string KestScHeaderCellNote(const std::string& prefix, const std::string& text,
                                 const std::function<bool(const std::string&)>& known);

// A first row that names one column in more than one cell (`columns`,
// counted from 0, in order): the later is read, as the tables always read
// it, and the cells under the others are lost. The note that names it,
// with the table's position prefix; `name` is the column's own name.
std::string KestScRepeatedColumnNote(const std::string& prefix, const std::string& name,
                                     const std::vector<int32_t>& columns);

// A cell read as a number that holds none ("２", a word) reads as 0, or
// its row is passed over, as the tables always read it; the words that
// name it: "the <column> cell "<cell>" holds no <number>[ in field N];
// <outcome>". field 0 is the whole cell.
std::string KestScNoNumberText(const std::string& column, const std::string& cell, int field, const char* outcome,
                               const char* number = "number");
