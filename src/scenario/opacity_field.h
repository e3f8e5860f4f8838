// An opacity written in a field of a page cell, a stand's or an overlay
// picture's: read as a byte however it is written, and named on its row
// when it is not written as the byte it is read as, or where the reading
// never reaches it.
#pragma once
#include <cstdint>
#include <string>
#include <string_view>

// A whole number from 0 to 255 written in digits, blanks and one sign
// around it allowed ("200", " +200 ", "-0"). Anything else is still read as
// some byte ("0.5" and "256" as 0, "1.0" as 1, "80%" as 80, "0x80" as 0),
// most often not the one meant.
bool IsOpacityWrittenAsAByte(std::string_view text);

// The words that name opacity `text`, field `field` of a page's `column`
// cell `cell`, read as `byte`, or "" when it is written as a byte: "holds no
// number" when it holds none at all, as the other number fields say, else
// "holds no whole number from 0 to 255".
std::string KestScOpacityNote(const std::string& column, const std::string& cell, int field, std::string_view text,
                              uint8_t byte);

// The words that name a stand's position cell `cell` (column `column`)
// whose reading reads no opacity though a third field is written, or ""
// when none is: the reading stopped at the empty field `stopped_at` (1 or
// 2), or, 0, found too few commas, where the fields written are split by a
// comma typed with the input method on ("，" or "、"), which is none to it.
// A blank third field is none written.
std::string KestScUnreadOpacityNote(const std::string& column, const std::string& cell, int stopped_at);

// The same for an overlay cell `cell` read with fewer than four fields: its
// opacity, the fourth, written past such a comma after the name's comma.
std::string KestScUnreadOverlayOpacityNote(const std::string& cell);
