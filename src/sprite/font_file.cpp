/*
 * Reads and writes "GFNT" glyph files and lets a KestFont draw its glyphs from one. Loading checks
 * the header and index first, takes the data block from where the stream then stands, and spreads
 * the entries over a table indexed by character code. Writing goes the other way: each code is
 * rendered through GetGlyphAlpha, packed when that pays, appended to one data block and indexed by
 * its offset there. The image is built whole in memory before the target path is touched.
 */
#include "sprite/font_file.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

#include "core/class_ids.h"
#include "core/diag.h"
#include "platform/durable_file.h"
#include "platform/path.h"
#include "platform/text_codec.h"
#include "sprite/font.h"
#include "store/buffer.h"
#include "store/lzss.h"
#include "store/stream.h"
#include "store/stream_mng.h"

namespace {

constexpr char kMagic[4] = {'G', 'F', 'N', 'T'};

// Assembling the value byte by byte fixes the file order as little-endian and needs no alignment:
// the bytes 40 81 read as 0x8140.
uint16_t LoadU16(const uint8_t* p) { return static_cast<uint16_t>(p[0] | p[1] << 8); }
uint32_t LoadU32(const uint8_t* p) { return uint32_t(LoadU16(p)) | uint32_t(LoadU16(p + 2)) << 16; }
void StoreU16(uint8_t* p, uint16_t v) {
    p[0] = static_cast<uint8_t>(v);
    p[1] = static_cast<uint8_t>(v >> 8);
}
void StoreU32(uint8_t* p, uint32_t v) {
    StoreU16(p, static_cast<uint16_t>(v));
    StoreU16(p + 2, static_cast<uint16_t>(v >> 16));
}

// The class id in the Windows byte order.
void StoreClassId(uint8_t* p) {
    // The first three GUID fields are numbers and go out little-endian; Data4 is a plain byte
    // array and is copied in order.
    const GUID& g = CLSID_KestFont;
    StoreU32(p, g.Data1);
    StoreU16(p + 4, g.Data2);
    StoreU16(p + 6, g.Data3);
    std::memcpy(p + 8, g.Data4, 8);
}

// Must mirror StoreEntry offset for offset. The metrics are signed, so a stored FFFF becomes -1,
// which EntryFits refuses as an advance or height.
KestFontFileIndex ParseEntry(const uint8_t* p) {
    KestFontFileIndex e;
    e.code = LoadU16(p);
    e.advance = static_cast<int16_t>(LoadU16(p + 2));
    e.height = static_cast<int16_t>(LoadU16(p + 4));
    e.ascent = static_cast<int16_t>(LoadU16(p + 6));
    e.origin_x = static_cast<int16_t>(LoadU16(p + 8));
    e.black_box = static_cast<int16_t>(LoadU16(p + 10));
    e.offset = LoadU32(p + 12);
    e.size = LoadU16(p + 16);
    e.flags = LoadU16(p + 18);
    return e;
}

void StoreEntry(uint8_t* p, const KestFontFileIndex& e) {
    StoreU16(p, e.code);
    StoreU16(p + 2, static_cast<uint16_t>(e.advance));
    StoreU16(p + 4, static_cast<uint16_t>(e.height));
    StoreU16(p + 6, static_cast<uint16_t>(e.ascent));
    StoreU16(p + 8, static_cast<uint16_t>(e.origin_x));
    StoreU16(p + 10, static_cast<uint16_t>(e.black_box));
    StoreU32(p + 12, e.offset);
    StoreU16(p + 16, e.size);
    StoreU16(p + 18, e.flags);
}

bool EntryFits(const KestFontFileIndex& e, uint32_t data_size) {
    if (e.advance < 0 || e.height < 0) return false;
    if (e.advance > kMaxFontFileGlyphSide || e.height > kMaxFontFileGlyphSide) return false;
    // Added in 64 bits because a 32-bit sum could wrap: offset 0xFFFFFFF0 with size 0x20 would
    // come out as 0x10 and seem to lie inside the block.
    if (uint64_t(e.offset) + e.size > data_size) return false;
    // Raw data is the bitmap itself; packed data is checked when unpacked.
    if (!(e.flags & kFontFilePacked) && uint32_t(e.size) != uint32_t(e.advance) * uint32_t(e.height)) return false;
    return true;
}

bool IsSjisTrail(unsigned c) { return c >= 0x40 && c <= 0xFC && c != 0x7F; }

// The font tool runs beside other authoring steps: the disk keeps the old
// font file or the new one, never a part, and no other writer's file is
// touched.
bool ReplaceFontFile(const char* path, const std::vector<uint8_t>& bytes) {
    const std::string target = platform::ResolveLinuxPath(path);
    if (target.empty()) return false;
    const platform::WriteOutcome done = platform::WriteFileDurably(
        target, std::string_view(reinterpret_cast<const char*>(bytes.data()), bytes.size()));
    return done.ok;
}

}  // namespace

// Both outputs are emptied first and data_size is set last, so after a failure the caller holds no
// entries and a size of 0.
HRESULT ReadFontFileIndex(IGStream* stream, std::vector<KestFontFileIndex>* entries, uint32_t* data_size) {
    entries->clear();
    *data_size = 0;
    if (!stream) return E_FAIL;
    uint8_t header[kFontFileHeaderSize];
    if (stream->Read(header, sizeof header) != sizeof header) return E_FAIL;
    uint8_t class_id[16];
    StoreClassId(class_id);
    if (std::memcmp(header, kMagic, 4) != 0 || std::memcmp(header + 4, class_id, 16) != 0) return E_FAIL;
    const uint32_t count = LoadU32(header + 20);
    const uint32_t size = LoadU32(header + 24);
    const uint32_t total = stream->GetSize();
    const uint32_t pos = stream->GetPos();
    // The comparison keeps the unsigned subtraction from wrapping to a huge remainder when the
    // position is at or past the end.
    const uint64_t left = total > pos ? total - pos : 0;
    // The product needs 64 bits: a count of 0x10000000 times 20 would wrap to 0x40000000 in 32.
    // Bytes beyond the index and data are tolerated, since the test refuses just a shortage.
    if (uint64_t(count) * kFontFileEntrySize + size > left) return E_FAIL;

    std::vector<uint8_t> raw(size_t(count) * kFontFileEntrySize);
    if (count && stream->Read(raw.data(), static_cast<uint32_t>(raw.size())) != raw.size()) return E_FAIL;
    entries->reserve(count);
    for (uint32_t i = 0; i < count; ++i) {
        KestFontFileIndex e = ParseEntry(raw.data() + size_t(i) * kFontFileEntrySize);
        // One bad entry rejects the whole file, so later code can use offset and size without
        // checking them against the block again.
        if (!EntryFits(e, size)) {
            entries->clear();
            return E_FAIL;
        }
        entries->push_back(e);
    }
    *data_size = size;
    return S_OK;
}

// Entry offsets are written as given, so they must already be relative to the start of data, and
// the caller supplies the code order.
std::vector<uint8_t> BuildFontFile(const std::vector<KestFontFileIndex>& entries, const std::vector<uint8_t>& data) {
    std::vector<uint8_t> out(kFontFileHeaderSize + entries.size() * kFontFileEntrySize + data.size());
    std::memcpy(out.data(), kMagic, 4);
    StoreClassId(out.data() + 4);
    StoreU32(out.data() + 20, static_cast<uint32_t>(entries.size()));
    StoreU32(out.data() + 24, static_cast<uint32_t>(data.size()));
    uint8_t* p = out.data() + kFontFileHeaderSize;
    for (const KestFontFileIndex& e : entries) {
        StoreEntry(p, e);
        p += kFontFileEntrySize;
    }
    // An empty vector may return a null pointer, which memcpy must not be given even for zero
    // bytes.
    if (!data.empty()) std::memcpy(p, data.data(), data.size());
    return out;
}

// Reset comes first, so a failed load does not bring back the previous font. The file members are
// assigned after both reads have succeeded and never hold half a file.
HRESULT KestFont::LoadFontFile(IGStream* stream) {
    Reset();
    std::vector<KestFontFileIndex> entries;
    uint32_t size = 0;
    if (FAILED(ReadFontFileIndex(stream, &entries, &size))) return E_FAIL;
    std::vector<uint8_t> data(size);
    if (size && stream->Read(data.data(), size) != size) return E_FAIL;
    // One slot for each 16-bit value lets a code index the table directly with no range check;
    // slots the file does not fill keep code 0.
    file_index_.assign(65536, KestFontFileIndex{});
    // A later entry for the same code replaces an earlier one.
    for (const KestFontFileIndex& e : entries) file_index_[e.code] = e;
    // Code 0 marks an empty slot, so an entry the file stores under it is dropped.
    file_index_[0] = KestFontFileIndex{};
    file_data_ = std::move(data);
    file_loaded_ = true;
    return S_OK;
}

HRESULT KestFont::LoadFontFileByName(const char* path) {
    ref_ptr<IGStream> stream = path ? OpenStream(path) : ref_ptr<IGStream>();
    if (!stream) {
        Reset();
        return E_FAIL;
    }
    return LoadFontFile(stream.get());
}

// The loops yield ascending codes without duplicates. A two-byte code keeps its lead in the high
// byte: lead 0x88 with trail 0x9F gives 0x889F.
std::vector<uint16_t> KestFont::AllCodes() {
    std::vector<uint16_t> codes;
    for (unsigned c = 0x20; c < 0x100; ++c) {
        if (c != 0x7F) codes.push_back(static_cast<uint16_t>(c));
    }
    for (unsigned lead = 0x81; lead <= 0xFC; ++lead) {
        if (!platform::IsSjisLead(static_cast<unsigned char>(lead))) continue;
        for (unsigned trail = 0x40; trail <= 0xFC; ++trail) {
            if (IsSjisTrail(trail)) codes.push_back(static_cast<uint16_t>(lead << 8 | trail));
        }
    }
    return codes;
}

HRESULT KestFont::WriteFontFile(const char* path, int32_t selection) {
    // Only selection 0 names a set of codes.
    if (selection != 0) return E_FAIL;
    std::vector<uint16_t> left_out;
    HRESULT hr = WriteGlyphs(path, AllCodes(), &left_out);
    for (uint16_t code : left_out) {
        DebugPrint(DebugOut(), "KestFont::WriteFontFile: glyph %04X left out (its data cannot be stored)", code);
    }
    return hr;
}

HRESULT KestFont::WriteGlyphs(const char* path, const std::vector<uint16_t>& codes,
                              std::vector<uint16_t>* left_out) {
    if (left_out) left_out->clear();
    if (!path || !*path) return E_FAIL;
    // Sorting a copy leaves the caller's list alone and gives the index its code order; duplicates
    // go because each would store its glyph again.
    std::vector<uint16_t> order(codes);
    std::sort(order.begin(), order.end());
    order.erase(std::unique(order.begin(), order.end()), order.end());

    std::vector<KestFontFileIndex> entries;
    std::vector<uint8_t> data;
    for (uint16_t code : order) {
        if (code == 0) continue;
        ref_ptr<IGBuffer> alpha;
        int16_t m[kGlyphMetricCount] = {};
        // The holder shows the buffer only after the out slot is gone.
        const HRESULT hr = GetGlyphAlpha(code, alpha.out_ptr(), m);
        if (FAILED(hr) || !alpha) continue;
        const uint8_t* raw = alpha->GetData();
        const uint32_t raw_size = alpha->GetSize();
        KestFontFileIndex e;
        e.code = code;
        e.advance = m[kGlyphAdvance];
        e.height = m[kGlyphHeight];
        e.ascent = m[kGlyphAscent];
        e.origin_x = m[kGlyphOriginX];
        e.black_box = m[kGlyphBlackBox];
        // The sign tests must come before the unsigned product. A glyph with a zero side passes
        // when its buffer is empty and is stored with size 0.
        const bool fits = e.advance >= 0 && e.height >= 0 && e.advance <= kMaxFontFileGlyphSide &&
                          e.height <= kMaxFontFileGlyphSide &&
                          uint32_t(e.advance) * uint32_t(e.height) == raw_size;
        if (!fits) {
            if (left_out) left_out->push_back(code);
            continue;
        }
        const uint8_t* kept = raw;
        uint32_t kept_size = raw_size;
        ref_ptr<IGBuffer> packed = raw_size ? CompressToBuffer(raw, raw_size) : ref_ptr<IGBuffer>();
        // Packing must save more than a fifth to be worth unpacking: for 400 raw bytes the limit
        // is 320, so 319 packed bytes are kept and 320 are not.
        if (packed && packed->GetSize() < 8 * raw_size / 10) {
            kept = packed->GetData();
            kept_size = packed->GetSize();
            e.flags = kFontFilePacked;
        }
        // The size field has 16 bits. Testing after packing lets a 300 x 300 glyph, 90000 bytes
        // raw, still be stored if it packs to 65535 or fewer.
        if (kept_size > 0xFFFF) {
            if (left_out) left_out->push_back(code);
            continue;
        }
        // The offset has to be taken before the append, while the block's size is still this
        // glyph's start.
        e.offset = static_cast<uint32_t>(data.size());
        e.size = static_cast<uint16_t>(kept_size);
        data.insert(data.end(), kept, kept + kept_size);
        entries.push_back(e);
    }
    // With no glyph to store, the function returns before the path is touched, so an existing file
    // stays as it was.
    if (entries.empty()) return E_FAIL;
    if (!ReplaceFontFile(path, BuildFontFile(entries, data))) return E_FAIL;
    return 1;
}
