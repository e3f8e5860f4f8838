// What a Shift-JIS path names on disk, and the files of a folder. Like the
// system this runs data for, names are matched without regard to ASCII case
// when the exact one is missing.
#pragma once
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace platform {

enum class PathKind { kMissing, kFile, kFolder };

PathKind FindPath(std::string_view sjis_path);

// One file found in a folder: its Shift-JIS name and last-write time in the
// Windows file-time count (100-nanosecond steps since 1601-01-01 UTC).
struct FoundFile {
    std::string name;
    uint64_t last_write = 0;
};

// The regular files of a folder ("" is the current one) whose names end in
// the suffix, compared without regard to ASCII case, in directory order.
// False when the folder cannot be read.
bool ListFilesWithSuffix(std::string_view sjis_folder, std::string_view suffix, std::vector<FoundFile>* out);

}  // namespace platform
