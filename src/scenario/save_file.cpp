/*
 * Converts a save's header between its struct and its stored bytes, and decides whether stored
 * bytes are a valid header for a given application. Writing and checking both take the checksum
 * over the encoded bytes, so the offsets used for encoding and decoding must stay the same.
 */
#include "scenario/save_file.h"

#include <cstring>

#include "core/byte_order.h"
#include "store/stream.h"

namespace {

// Stores text up to its zero, at most the field's size; the rest stays zero.
void PutText(char (&field)[kSaveTextSize], const char* text) {
    // Null leaves the field as it is, so the header must have been zeroed before.
    if (!text) return;
    // A text of 256 bytes or more fills the field and leaves no terminating zero.
    const size_t n = strnlen(text, kSaveTextSize);
    std::memcpy(field, text, n);
}

}  // namespace

uint32_t SaveHeaderChecksum(const uint8_t* header_bytes) {
    uint32_t sum = 0;
    // Weighting by position makes the order count: bytes 5, 7 give 7, while 7, 5 give 5. Byte 0
    // has weight 0.
    for (uint32_t i = 0; i < kSaveChecksumOffset; ++i) sum += i * header_bytes[i];
    return sum;
}

void InitSaveHeader(SaveHeader* header, const char* app_name, const char* title) {
    std::memset(header, 0, sizeof *header);
    std::memcpy(header->magic, kSaveMagic, kSaveMagicSize);
    PutText(header->app_name, app_name);
    PutText(header->title, title ? title : kSaveDefaultTitle);
    uint8_t bytes[kSaveHeaderSize];
    // Encoded while the checksum is still zero, which is harmless because the sum stops just
    // before that field.
    EncodeSaveHeader(*header, bytes);
    header->checksum = SaveHeaderChecksum(bytes);
}

// Each offset is the one before plus that field's size, as in 20 + 256 = 276 and 544 + 64 = 608.
// The buffer must hold 620 bytes.
void EncodeSaveHeader(const SaveHeader& header, uint8_t* out) {
    std::memcpy(out, header.magic, kSaveMagicSize);
    std::memcpy(out + 20, header.app_name, kSaveTextSize);
    std::memcpy(out + 276, header.title, kSaveTextSize);
    PutLE32(out + 532, header.checksum);
    PutLE32(out + 536, header.state_size);
    PutLE32(out + 540, header.packed_state_size);
    std::memcpy(out + 544, header.reserved, sizeof header.reserved);
    PutLE32(out + 608, header.info_size);
    PutLE32(out + 612, header.thumbnail_width);
    PutLE32(out + 616, header.thumbnail_height);
}

void DecodeSaveHeader(const uint8_t* bytes, SaveHeader* out) {
    std::memcpy(out->magic, bytes, kSaveMagicSize);
    std::memcpy(out->app_name, bytes + 20, kSaveTextSize);
    std::memcpy(out->title, bytes + 276, kSaveTextSize);
    out->checksum = GetLE32(bytes + 532);
    out->state_size = GetLE32(bytes + 536);
    out->packed_state_size = GetLE32(bytes + 540);
    std::memcpy(out->reserved, bytes + 544, sizeof out->reserved);
    out->info_size = GetLE32(bytes + 608);
    out->thumbnail_width = GetLE32(bytes + 612);
    out->thumbnail_height = GetLE32(bytes + 616);
}

bool ReadSaveHeaderFrom(IGStream* stream, const char* app_name, SaveHeader* out) {
    // Zeroed so that a short read, or a null stream, still decodes to defined values.
    uint8_t bytes[kSaveHeaderSize] = {};
    const uint32_t got = stream ? stream->Read(bytes, kSaveHeaderSize) : 0;
    DecodeSaveHeader(bytes, out);
    if (got != kSaveHeaderSize) return false;
    if (std::memcmp(bytes, kSaveMagic, kSaveMagicSize) != 0) return false;
    // The limit matches PutText's cut, so a longer application name still matches its own saves.
    if (strncmp(out->app_name, app_name ? app_name : "", kSaveTextSize) != 0) return false;
    return SaveHeaderChecksum(bytes) == out->checksum;
}

std::string SaveHeaderText(const char (&field)[kSaveTextSize]) {
    return std::string(field, strnlen(field, kSaveTextSize));
}
