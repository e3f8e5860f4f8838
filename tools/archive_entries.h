// The entries of an archive as its index lists them, for the verbs that
// show archives.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

class IGArchive;

namespace brumetool {

struct ArchiveEntry {
    std::string name;  // Shift-JIS path inside the archive
    uint32_t size = 0;
    uint32_t offset = 0;
};

// Every entry in name order; damaged is set for records too short to read.
// False when the archive has no index.
bool ListEntries(IGArchive* archive, std::vector<ArchiveEntry>& entries, bool& damaged);

}  // namespace brumetool
