// Text forms of a "CDBD" file for authoring tools. The engine's own dump
// loses types and does not escape; the lossless form below keeps every
// value's type and bytes, so text -> CDBD -> text -> CDBD is byte-identical.
//
// Lossless form (UTF-8; names and texts are Shift-JIS inside the file):
//   # comment lines and blank lines are ignored
//   + "name"                  a node; the first is the saved node itself
//         long "name" -5      values of the node above, indented one level
//         longs "name" 1 2 3  (zero or more items)
//         string "name" "text"
//         strings "name" "a" "b"
//         binary "name" 01ab  (hex digits, spaces allowed; none for 0 bytes)
//         + "child"           child nodes are indented one level deeper
// Each level is six spaces. Quoted texts escape \" \\ \n \r \t and any byte
// that has no character of its own as \xHH.
#pragma once
#include <string>

// The engine's dump of a stored subtree (Shift-JIS text).
bool CdbFileToDump(const std::string& cdbd, std::string& dump, std::string& error);
// The lossless form of a stored subtree.
bool CdbFileToText(const std::string& cdbd, std::string& text, std::string& error);
// A stored subtree from the lossless form; error names the line at fault.
bool CdbTextToFile(const std::string& text, std::string& cdbd, std::string& error);
