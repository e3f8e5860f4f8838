// INI profile files ("config.cfg"): our own reader and writer. Text is
// Shift-JIS; section and key names match without regard to ASCII case;
// writing keeps every other line of the file as it was.
#pragma once
#include <string>
#include <vector>

namespace platform {

// The value of key in section, or def when the file, section or key is
// missing. Surrounding blanks are trimmed; one pair of enclosing quotes is
// removed.
std::string GetProfileString(const char* section, const char* key, const char* def, const char* sjis_path);

// Writes key=value into section, creating the section and the file when
// missing. The file is replaced whole through WriteFileDurably, so the disk
// holds the old file or the new one. A file that is there but could not be
// read is left as it is. Returns false, with the reason when asked, when it
// did not write.
bool WriteProfileString(const char* section, const char* key, const char* value, const char* sjis_path,
                        std::string* reason = nullptr);

// What a settings file holds at a glance: missing, there but unreadable
// (the reason says why), none of the given "section/name" keys (empty, cut
// short by a crash, or some other file whose lines may well look like
// key=value), or at least one of them.
enum class ProfileState { kMissing, kUnreadable, kNoSettings, kHoldsSettings };
ProfileState CheckProfile(const char* sjis_path, const std::vector<std::string>& keys, std::string* reason);

// Full path of name found next to the program or in the current folder
// (SearchPath order), or an empty string. A link there that goes round is
// found, so that its reader hears why it cannot be read.
std::string SearchPath(const char* sjis_name);

}  // namespace platform
