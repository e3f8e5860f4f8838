// PGX: this engine's own picture container (docs/picture-files.md). 32-bit
// pixels with or without alpha, optionally LZSS-packed, and named
// information blocks (the block "info" holds a CDBD tree).
#pragma once
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "core/ref_ptr.h"
#include "platform/win_types.h"

class IGBg;

constexpr char kPgxMagic[8] = {'B', 'r', 'u', 'm', 'e', 'P', 'G', 'X'};
constexpr uint16_t kPgxVersion = 1;
constexpr uint16_t kPgxAlpha = 1, kPgxPacked = 2;
constexpr size_t kPgxHeaderSize = 28;

struct PgxBlock {
    std::string name;
    const uint8_t* data = nullptr;  // into the parsed bytes
    uint32_t size = 0;
};

// A parsed file; pointers refer to the bytes given to ParsePgx.
struct PgxFile {
    uint32_t width = 0, height = 0;
    uint16_t flags = 0;
    std::vector<PgxBlock> blocks;
    const uint8_t* pixels = nullptr;  // the pixel section as stored
    uint32_t pixel_bytes = 0;
};

bool LooksLikePgx(const uint8_t* data, size_t size);
// Header and blocks, every size checked against the bytes; the pixel
// section is only located. 0 or a KEST_E_PICTURE_* code.
HRESULT ParsePgx(const uint8_t* data, size_t size, PgxFile& out);
// Unpacks the pixel section into width x height contiguous pixels.
HRESULT DecodePgxPixels(const PgxFile& file, uint32_t* pixels);
// The picture with its named blocks set (the "info" block parses itself).
HRESULT DecodePgx(const uint8_t* data, size_t size, ref_ptr<IGBg>& out);

// A file of width x height pixels (rows contiguous) and named blocks.
struct PgxBlockData {
    std::string name;
    std::vector<uint8_t> bytes;
};
bool WritePgx(uint32_t width, uint32_t height, bool alpha, const uint32_t* pixels,
              const std::vector<PgxBlockData>& blocks, bool pack, std::vector<uint8_t>& out, std::string& error);
