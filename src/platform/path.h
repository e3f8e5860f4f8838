// System paths are Shift-JIS with '\\' or '/' separators; Linux paths are
// UTF-8. A trail byte 0x5C of a double-byte character is not a separator.
#pragma once
#include <string>
#include <string_view>

namespace platform {

// Converts separators and text; no lookup on disk.
std::string ToLinuxPath(std::string_view sjis_path);
// Like ToLinuxPath, then when the exact name is missing on disk, matches each
// component against its folder without regard to ASCII case.
std::string ResolveLinuxPath(std::string_view sjis_path);
// UTF-8 Linux path back to a Shift-JIS system path with '/' separators.
std::string FromLinuxPath(std::string_view utf8_path);

// The folder part of a Linux path ("." when it has none, "/" for the
// root) and its last part.
std::string ParentFolder(const std::string& path);
std::string FileName(const std::string& path);

// Makes the Linux folder (and the folders above it) when missing, new ones
// with `mode`; true when it is there. The reason says why not (the
// system's text, or that a file stands in its place).
bool MakeFolder(const std::string& linux_folder, std::string* reason, unsigned mode = 0777);

// The Linux folder that holds the running program, without a final '/';
// empty when the system does not tell.
std::string ProgramFolder();

}  // namespace platform
