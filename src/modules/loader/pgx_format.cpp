/*
 * Reads and writes a picture container laid out as a 28-byte little-endian header, a run of named
 * blocks and a pixel section that fills the rest. ParsePgx checks the sizes and records pointers
 * into the caller's bytes, so those bytes must outlive the PgxFile. DecodePgx then makes a
 * picture, has DecodePgxPixels fill it, attaches the blocks and hands it out only at the end.
 * WritePgx produces the same layout, packing the pixels when that saves space.
 */
#include "modules/loader/pgx_format.h"

#include <cstring>
#include <memory>

#include "core/byte_order.h"
#include "core/class_ids.h"
#include "core/creation.h"
#include "modules/loader/loader_common.h"
#include "store/buffer.h"
#include "store/lzss.h"

namespace {

// LZSS turns at most 17 packed bytes into 144.
constexpr uint64_t kMaxExpansion = 9;

}  // namespace

bool LooksLikePgx(const uint8_t* data, size_t size) {
    return size >= sizeof kPgxMagic && std::memcmp(data, kPgxMagic, sizeof kPgxMagic) == 0;
}

// Fields go into out as they are read, so after a failure it may hold some of them and must not be
// used.
HRESULT ParsePgx(const uint8_t* data, size_t size, PgxFile& out) {
    out = {};
    if (!data || size < kPgxHeaderSize || !LooksLikePgx(data, size)) return KEST_E_PICTURE_DAMAGED;
    if (GetLE16(data + 8) != kPgxVersion) return KEST_E_PICTURE_UNSUPPORTED;
    out.flags = GetLE16(data + 10);
    if (out.flags & ~(kPgxAlpha | kPgxPacked)) return KEST_E_PICTURE_UNSUPPORTED;
    out.width = GetLE32(data + 12);
    out.height = GetLE32(data + 16);
    const uint32_t block_count = GetLE32(data + 20);
    out.pixel_bytes = GetLE32(data + 24);
    if (!PictureSizeFits(out.width, out.height)) return KEST_E_PICTURE_SIZE;

    size_t pos = kPgxHeaderSize;
    // Each block takes at least 6 bytes: no count can promise more blocks
    // than the file holds.
    if (block_count > (size - pos) / 6) return KEST_E_PICTURE_DAMAGED;
    // The bound above keeps this allocation in proportion to the file: 100 bytes leave 72 after
    // the header, so at most 12 entries.
    out.blocks.reserve(block_count);
    for (uint32_t i = 0; i < block_count; ++i) {
        if (size - pos < 2) return KEST_E_PICTURE_DAMAGED;
        const uint16_t name_size = GetLE16(data + pos);
        pos += 2;
        // The 4 is the size field that follows the name. pos never passes size, so the unsigned
        // subtraction cannot wrap.
        if (name_size == 0 || size - pos < uint64_t(name_size) + 4) return KEST_E_PICTURE_DAMAGED;
        PgxBlock block;
        block.name.assign(reinterpret_cast<const char*>(data + pos), name_size);
        // DecodePgx passes the name on as a C string, which an inner zero would cut short.
        if (block.name.find('\0') != std::string::npos) return KEST_E_PICTURE_DAMAGED;
        pos += name_size;
        block.size = GetLE32(data + pos);
        pos += 4;
        if (block.size > size - pos) return KEST_E_PICTURE_DAMAGED;
        block.data = data + pos;
        pos += block.size;
        out.blocks.push_back(std::move(block));
    }
    // The section has to end exactly where the file does; bytes left over are refused like missing
    // ones.
    if (out.pixel_bytes != size - pos) return KEST_E_PICTURE_DAMAGED;
    out.pixels = data + pos;
    const uint64_t raw = uint64_t(out.width) * out.height * 4;
    if (out.flags & kPgxPacked) {
        // 17 bytes giving 144 is a factor of about 8.5, rounded up to 9. A 100 x 100 picture has
        // 40000 raw bytes, so fewer than 4445 packed bytes are refused before a picture is made.
        if (raw > uint64_t(out.pixel_bytes) * kMaxExpansion) return KEST_E_PICTURE_DAMAGED;
    } else if (out.pixel_bytes != raw) {
        return KEST_E_PICTURE_DAMAGED;
    }
    return S_OK;
}

// Needs a PgxFile that ParsePgx accepted, since the size is worked out in 32 bits: 16384 x 16384 x
// 4 is 2^30 and still fits.
HRESULT DecodePgxPixels(const PgxFile& file, uint32_t* pixels) {
    const uint32_t raw = file.width * file.height * 4;
    if (!(file.flags & kPgxPacked)) {
        if (file.pixel_bytes != raw) return KEST_E_PICTURE_DAMAGED;
        std::memcpy(pixels, file.pixels, raw);
        return S_OK;
    }
    auto lzss = std::make_unique<KestLZSS>();
    uint8_t* dst = reinterpret_cast<uint8_t*>(pixels);
    uint32_t consumed = 0;
    if (lzss->Decode(file.pixels, file.pixel_bytes, &dst, raw, &consumed, false) != 0) return KEST_E_PICTURE_DAMAGED;
    // Every stored byte belongs to the picture.
    if (consumed != file.pixel_bytes) return KEST_E_PICTURE_DAMAGED;
    return S_OK;
}

HRESULT DecodePgx(const uint8_t* data, size_t size, ref_ptr<IGBg>& out) {
    out.reset();
    PgxFile file;
    HRESULT hr = ParsePgx(data, size, file);
    if (FAILED(hr)) return hr;
    ref_ptr<IGBg> bg;
    hr = NewLoadedBg(file.width, file.height, (file.flags & kPgxAlpha) != 0, bg);
    if (FAILED(hr)) return hr;
    hr = DecodePgxPixels(file, bg->GetBits());
    if (FAILED(hr)) return hr;
    for (const PgxBlock& block : file.blocks) {
        // Each block gets a buffer of its own, because block.data points into the caller's file
        // bytes.
        ref_ptr<IGBuffer> buffer = NewById<IGBuffer>(CLSID_KestBuffer);
        if (!buffer.get()) return KEST_E_PICTURE_NOMEMORY;
        buffer->Alloc(block.size);
        if (block.size) std::memcpy(buffer->GetData(), block.data, block.size);
        bg->SetInfo(block.name.c_str(), buffer.get());
    }
    out = bg;
    return S_OK;
}

// A false return sets error and may leave a partial file in out, since blocks are checked while
// they are written.
bool WritePgx(uint32_t width, uint32_t height, bool alpha, const uint32_t* pixels,
              const std::vector<PgxBlockData>& blocks, bool pack, std::vector<uint8_t>& out, std::string& error) {
    out.clear();
    if (!PictureSizeFits(width, height) || !pixels) {
        error = "the picture must be 1 to 16384 pixels on each side";
        return false;
    }
    uint8_t header[kPgxHeaderSize] = {};
    std::memcpy(header, kPgxMagic, sizeof kPgxMagic);
    PutLE16(header + 8, kPgxVersion);
    const uint32_t raw = width * height * 4;
    const uint8_t* bytes = reinterpret_cast<const uint8_t*>(pixels);
    ref_ptr<IGBuffer> packed;
    if (pack) {
        packed = CompressToBuffer(bytes, raw);
        // Data that do not shrink are stored as they are.
        if (!packed.get() || packed->GetSize() >= raw) {
            packed.reset();
            pack = false;
        }
    }
    // Set after the packing attempt, which may have cleared pack: the flag and the stored size
    // must agree with the section, or ParsePgx refuses the file.
    PutLE16(header + 10, static_cast<uint16_t>((alpha ? kPgxAlpha : 0) | (pack ? kPgxPacked : 0)));
    PutLE32(header + 12, width);
    PutLE32(header + 16, height);
    PutLE32(header + 20, static_cast<uint32_t>(blocks.size()));
    PutLE32(header + 24, pack ? packed->GetSize() : raw);
    out.insert(out.end(), header, header + kPgxHeaderSize);
    for (const PgxBlockData& block : blocks) {
        // ParsePgx reads a 16-bit name length and refuses empty names and inner zeros, so such
        // names are stopped here.
        if (block.name.empty() || block.name.size() > 0xFFFF || block.name.find('\0') != std::string::npos ||
            block.bytes.size() > 0x7FFFFFFF) {
            error = "bad block name or size: " + block.name;
            return false;
        }
        uint8_t field[4];
        PutLE16(field, static_cast<uint16_t>(block.name.size()));
        out.insert(out.end(), field, field + 2);
        out.insert(out.end(), block.name.begin(), block.name.end());
        PutLE32(field, static_cast<uint32_t>(block.bytes.size()));
        out.insert(out.end(), field, field + 4);
        out.insert(out.end(), block.bytes.begin(), block.bytes.end());
    }
    if (pack)
        out.insert(out.end(), packed->GetData(), packed->GetData() + packed->GetSize());
    else
        out.insert(out.end(), bytes, bytes + raw);
    return true;
}
