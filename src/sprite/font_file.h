// "GFNT" font files: a 28-byte header (magic, the font class id, entry
// count N, data size D), N 20-byte index entries in code order, then the
// glyph data block of D bytes. Each glyph is its coverage bitmap, advance x
// height bytes, stored raw or packed with the engine's LZSS.
#pragma once
#include <cstdint>
#include <vector>

#include "platform/win_types.h"

class IGStream;

struct KestFontFileIndex {
    uint16_t code = 0;  // 0 is never a glyph
    int16_t advance = 0;
    int16_t height = 0;
    int16_t ascent = 0;
    int16_t origin_x = 0;
    int16_t black_box = 0;
    uint32_t offset = 0;  // in the data block
    uint16_t size = 0;    // stored bytes
    uint16_t flags = 0;
};

constexpr uint16_t kFontFilePacked = 0x1;
constexpr uint32_t kFontFileHeaderSize = 28;
constexpr uint32_t kFontFileEntrySize = 20;
// Largest glyph side a file may hold; anything wider is damage.
constexpr int32_t kMaxFontFileGlyphSide = 4096;

// Reads and checks the header and the index; the stream is left at the data
// block. N and D are checked against the bytes left in the stream before
// anything is allocated. E_FAIL for a short read, a wrong magic or class id,
// a negative or oversized side, data outside the block, or raw data whose
// size is not advance x height.
HRESULT ReadFontFileIndex(IGStream* stream, std::vector<KestFontFileIndex>* entries, uint32_t* data_size);

// The whole file in memory: header, index, data.
std::vector<uint8_t> BuildFontFile(const std::vector<KestFontFileIndex>& entries, const std::vector<uint8_t>& data);
