/*
 * Fills an 8-bit map from a picture's brightness or from a compressed stream, and writes it back
 * out. Create allocates for both ways in, dropping the former map, so bits_, size_ and pitch_
 * change together. Rows are contiguous because the pitch equals the width, which lets Save and
 * Load treat the pixels as one block.
 */
#include "display/alpha_map.h"

#include <cstring>

#include "core/builtin_factories.h"
#include "core/byte_order.h"
#include "display/bg.h"
#include "store/buffer.h"
#include "store/lzss.h"
#include "store/stream.h"

KEST_BUILTIN_FACTORY(KestAlphaMap);

namespace {

constexpr char kMagic[4] = {'A', 'M', 'A', 'P'};
// The LZSS form turns at most 17 packed bytes into 144 bytes.
constexpr uint64_t kMaxExpansion = 9;

}  // namespace

HRESULT KestAlphaMap::Create(int32_t width, int32_t height) {
    if (width < 0 || height < 0) return E_FAIL;
    Free();
    // Widened before multiplying, so the product is not formed in int32_t.
    bits_.assign(static_cast<size_t>(width) * static_cast<size_t>(height), 0);
    size_ = {width, height};
    pitch_ = width;
    return S_OK;
}

HRESULT KestAlphaMap::CreateFromBg(IGBg* picture) {
    Free();
    int32_t w = 0, h = 0;
    if (picture) picture->GetSize(&w, &h);
    if (w < 1 || h < 1) return E_FAIL;
    Create(w, h);
    const bool alpha = picture->HasAlpha();
    uint32_t** rows = picture->GetRows();
    for (int32_t y = 0; y < h; ++y) {
        const uint32_t* row = rows[y];
        uint8_t* out = bits_.data() + static_cast<size_t>(y) * static_cast<size_t>(pitch_);
        for (int32_t x = 0; x < w; ++x) {
            const uint32_t p = row[x];
            // The weights add up to 1023, so shifting by 10 brings the sum back to a byte: white
            // gives 255 * 1023 >> 10 = 254. With alpha the sum is scaled by it and shifted by 18,
            // giving 253 for opaque white.
            const uint32_t luma = ((p >> 8) & 0xFF) * 600 + ((p >> 16) & 0xFF) * 306 + (p & 0xFF) * 117;
            out[x] = static_cast<uint8_t>(alpha ? (luma * (p >> 24)) >> 18 : luma >> 10);
        }
    }
    return S_OK;
}

HRESULT KestAlphaMap::Free() {
    bits_.clear();
    bits_.shrink_to_fit();
    size_ = {0, 0};
    pitch_ = 0;
    return S_OK;
}

HRESULT KestAlphaMap::Clear() {
    std::fill(bits_.begin(), bits_.end(), 0);
    return S_OK;
}

HRESULT KestAlphaMap::Save(IGStream* stream) {
    if (!stream) return E_FAIL;
    const uint32_t raw = static_cast<uint32_t>(pitch_) * static_cast<uint32_t>(size_.cy);
    // Packed before anything is written, since the header in front of the data carries the packed
    // size.
    ref_ptr<IGBuffer> packed = CompressToBuffer(GetBits(), raw);
    if (!packed.get()) return E_FAIL;
    uint8_t header[kHeaderSize];
    std::memcpy(header, kMagic, 4);
    PutLE16(header + 4, static_cast<uint16_t>(size_.cx));
    PutLE16(header + 6, static_cast<uint16_t>(size_.cy));
    PutLE16(header + 8, 8);
    PutLE16(header + 10, 0);
    PutLE32(header + 12, packed->GetSize());
    PutLE32(header + 16, raw);
    if (stream->Write(header, kHeaderSize) != kHeaderSize) return E_FAIL;
    if (packed->GetSize() && stream->Write(packed->GetData(), packed->GetSize()) != packed->GetSize()) return E_FAIL;
    return S_OK;
}

HRESULT KestAlphaMap::Load(IGStream* stream) {
    if (!stream) return E_FAIL;
    uint8_t header[kHeaderSize];
    if (stream->Read(header, kHeaderSize) != kHeaderSize) return E_FAIL;
    if (std::memcmp(header, kMagic, 4) != 0) return E_FAIL;
    const uint32_t width = GetLE16(header + 4), height = GetLE16(header + 6);
    const uint32_t packed_size = GetLE32(header + 12), raw_size = GetLE32(header + 16);
    // Sizes are checked before anything is allocated: the map must be
    // exactly rawSize bytes, and the packed data must be there and able to
    // hold them.
    const uint64_t pixels = uint64_t(width) * height;
    if (pixels != raw_size) return E_FAIL;
    const uint32_t size = stream->GetSize(), pos = stream->GetPos();
    // Subtracting from size avoids the wrap that pos + packed_size could have in 32 bits.
    if (pos > size || packed_size > size - pos) return E_FAIL;
    // Rejects a claimed size that the data cannot reach: 640x480 is 307200 pixels and needs at
    // least 34134 packed bytes.
    if (pixels > uint64_t(packed_size) * kMaxExpansion) return E_FAIL;
    std::vector<uint8_t> packed(packed_size);
    if (packed_size && stream->Read(packed.data(), packed_size) != packed_size) return E_FAIL;
    std::vector<uint8_t> decoded;
    if (raw_size) {
        ref_ptr<IGBuffer> out = DecompressToBuffer(packed.data(), packed_size, raw_size);
        if (!out.get() || out->GetSize() != raw_size) return E_FAIL;
        decoded.assign(out->GetData(), out->GetData() + raw_size);
    }
    // Create frees the old map, so it comes after the last check on the file's contents.
    if (FAILED(Create(static_cast<int32_t>(width), static_cast<int32_t>(height)))) return E_FAIL;
    if (raw_size) std::memcpy(bits_.data(), decoded.data(), raw_size);
    return S_OK;
}

bool KestAlphaMap::CanLoad(IGStream* stream) {
    if (!stream) return false;
    const uint32_t pos = stream->GetPos();
    uint8_t header[kHeaderSize];
    const bool read = stream->Read(header, kHeaderSize) == kHeaderSize;
    // Put back even after a failed read. Only the magic is compared, so Load can still refuse the
    // stream.
    stream->Seek(pos);
    return read && std::memcmp(header, kMagic, 4) == 0;
}
