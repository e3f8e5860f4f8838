// A save's bytes: the fixed 620-byte header with its checksum, followed by
// the information tree ("CDBD"), the thumbnail's pixels and the packed
// state tree. The header check says whether a stream holds a save of this
// application.
#pragma once
#include <cstdint>
#include <string>

#include "platform/win_types.h"

class IGStream;

inline constexpr uint32_t kSaveHeaderSize = 620;
inline constexpr uint32_t kSaveMagicSize = 20;
inline constexpr uint32_t kSaveTextSize = 256;
// Bytes 0 up to this offset are what the checksum covers.
inline constexpr uint32_t kSaveChecksumOffset = 532;
inline constexpr char kSaveMagic[kSaveMagicSize + 1] = "SAVEDATA_Ver_2.00 \r\n";
inline constexpr char kSaveDefaultTitle[] = "SaveData";
// No thumbnail side is taken beyond this, whatever a header says.
inline constexpr uint32_t kSaveThumbnailMaxSide = 4096;

// The header as it lies in the file (little-endian fields, no padding).
struct SaveHeader {
    char magic[kSaveMagicSize];
    char app_name[kSaveTextSize];  // zero-terminated unless it fills the field
    char title[kSaveTextSize];
    uint32_t checksum;
    uint32_t state_size;         // the state tree's "CDBD" bytes before packing
    uint32_t packed_state_size;  // the state section
    uint8_t reserved[64];
    uint32_t info_size;
    uint32_t thumbnail_width;  // 0 without a thumbnail
    uint32_t thumbnail_height;
};
static_assert(sizeof(SaveHeader) == kSaveHeaderSize, "the save header is 620 bytes");

// What an enumeration of the save folder gives for one save.
struct SaveFileInfo {
    char path[2048];          // save folder + file name, zero-terminated
    uint32_t last_write_low;  // file time: 100 ns steps since 1601-01-01 UTC
    uint32_t last_write_high;
};

// Sum of i * byte[i] over the header's first 532 bytes, wrapping at 32 bits.
uint32_t SaveHeaderChecksum(const uint8_t* header_bytes);

// A zeroed header with the magic, the name, the title (null: "SaveData")
// and the checksum.
void InitSaveHeader(SaveHeader* header, const char* app_name, const char* title);

// The header's 620 bytes as stored, and back.
void EncodeSaveHeader(const SaveHeader& header, uint8_t* out);
void DecodeSaveHeader(const uint8_t* bytes, SaveHeader* out);

// Reads 620 bytes into *out (whatever was read, the rest zero); true when
// they are a valid header of the application: the magic, the name compared
// as zero-terminated text over at most 256 bytes, and the checksum.
bool ReadSaveHeaderFrom(IGStream* stream, const char* app_name, SaveHeader* out);

// A name or title field as text: up to its first zero, at most 256 bytes.
std::string SaveHeaderText(const char (&field)[kSaveTextSize]);
