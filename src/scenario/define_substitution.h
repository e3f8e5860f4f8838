// Define references "<!name>" in scenario cells.
#pragma once
#include <string>

class IGCDBNode;

// The text without its outer blanks, each "<!name>" replaced by the String
// "define/name" of the local tree, else of the table tree, else by
// "[置き換えエラー]". Inserted texts are not scanned again; a "<!" without
// a closing ">" stays as written. Either tree may be null; nothing is made.
std::string ExpandDefines(const char* text, IGCDBNode* local, IGCDBNode* table);

// Whether the text refers to an argument a macro call fills ("<!arg1>" to
// "<!arg9>").
bool NamesMacroArgument(const char* text);

// The text an unresolved reference becomes.
const char* UnresolvedDefineText();
