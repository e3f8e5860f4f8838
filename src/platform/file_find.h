// What a Shift-JIS path names on disk. Like the system this runs data for,
// names are matched without regard to ASCII case when the exact one is missing.
#pragma once
#include <string_view>

namespace platform {

enum class PathKind { kMissing, kFile, kFolder };

PathKind FindPath(std::string_view sjis_path);

}  // namespace platform
