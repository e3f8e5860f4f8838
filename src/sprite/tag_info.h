// Tag lists of the form <name attribute=value attribute="..." switch ...>,
// read by the font-set definitions and the scenario's effect cells.
#pragma once
#include <map>
#include <string>
#include <vector>

// One parsed tag. Attribute names sort byte-wise and stand once each.
struct TagInfo {
    std::string name;
    std::map<std::string, std::string> attributes;
};

// Where a tag list stops being well formed; the numbers are those the
// scenario reports as "コマンド書式エラー(n)".
enum KestTagError : int {
    KEST_TAG_OK = -1,
    KEST_TAG_NOT_A_TAG = 0,           // something other than "<" where a tag begins
    KEST_TAG_NO_NAME = 1,             // "<" and ">" with only blanks between
    KEST_TAG_END_IN_NAME = 2,         // the text ends inside the tag name
    KEST_TAG_END_IN_ATTRIBUTE = 4,    // ends where an attribute or ">" is due, or inside its name
    KEST_TAG_END_IN_DQUOTE = 6,       // ends inside "..."
    KEST_TAG_END_AFTER_DQUOTE_ESC = 7,
    KEST_TAG_END_IN_SQUOTE = 8,       // ends inside '...'
    KEST_TAG_END_AFTER_SQUOTE_ESC = 9,
    KEST_TAG_END_IN_VALUE = 10,       // ends inside an unquoted value or right after "="
    KEST_TAG_END_AFTER_VALUE_ESC = 11,
    KEST_TAG_END_AFTER_ATTRIBUTE = 12,  // ends after an attribute name and its blanks
};

// Appends each tag to out as it closes and stops at the first fault,
// keeping the tags before it. Blanks are space, tab, CR and LF; only a
// space or ">" ends a name or an unquoted value. A backslash inside a value
// takes the next character literally. An attribute without "=" is "true".
KestTagError ParseTagList(const char* text, std::vector<TagInfo>& out);

// All tags of the text, or none when any part of it is malformed.
std::vector<TagInfo> ParseTagAttributes(const char* text);
