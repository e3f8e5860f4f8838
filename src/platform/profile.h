// INI profile files ("config.cfg"): our own reader and writer. Text is
// Shift-JIS; section and key names match without regard to ASCII case;
// writing keeps every other line of the file as it was.
#pragma once
#include <string>

namespace platform {

// The value of key in section, or def when the file, section or key is
// missing. Surrounding blanks are trimmed; one pair of enclosing quotes is
// removed.
std::string GetProfileString(const char* section, const char* key, const char* def, const char* sjis_path);

// Writes key=value into section, creating the section and the file when
// missing. The file is replaced through a temporary file so an interrupted
// write never leaves half a settings file. Returns false when it cannot write.
bool WriteProfileString(const char* section, const char* key, const char* value, const char* sjis_path);

// Full path of name found next to the program or in the current folder
// (SearchPath order), or an empty string.
std::string SearchPath(const char* sjis_name);

}  // namespace platform
