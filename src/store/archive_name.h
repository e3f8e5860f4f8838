// Names and constants of the archive format shared by the archive reader,
// its writer and the stream manager.
#pragma once
#include <cstdint>
#include <string>

inline constexpr char kKestArchiveMagic21[] = "KestArchiveData2.1";
inline constexpr char kKestArchiveMagic20[] = "KestArchiveData2.0";
inline constexpr uint32_t kKestArchiveMagicLength = 18;
inline constexpr uint32_t kKestArchiveHeaderSize = 92;
inline constexpr uint32_t kKestArchiveIndexOffsetAt = 84;
inline constexpr uint32_t kKestArchiveIndexSizeAt = 88;
inline constexpr uint32_t kKestArchiveRecordSize = 76;
inline constexpr uint32_t kKestArchiveBlockSize = 131072;
// The root String value that tells readers which version an opened archive
// has; 0x0B is part of the one name, not a separator.
inline constexpr char kKestArchiveVersionName[] = "??archive_version\x0B" "ersion";

// The one upper-casing of entry names, used when writing an archive, when
// opening an entry and when the stream manager walks an index: "a" to "z"
// become "A" to "Z"; two-byte characters stay as they are, so a name keeps
// one spelling whichever of the three handles it.
void UpperCaseArchiveName(std::string& name);
