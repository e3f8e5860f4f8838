// A new archive written whole into OUT, for the verbs that make archives.
#pragma once
#include <functional>
#include <string>

class IGArchive;

namespace brumetool {

// Adds the entries to an archive being made; on a fault it sets failure to
// the text the verb reports and returns false.
using ArchiveFill = std::function<bool(IGArchive* archive, std::string& failure)>;

// The archive is made in memory, then put in OUT's place: a failure keeps
// the old OUT. 0 when written; otherwise the verb's data error, reported.
int WriteOutArchive(const char* verb, const std::string& out_path, const ArchiveFill& fill);

}  // namespace brumetool
