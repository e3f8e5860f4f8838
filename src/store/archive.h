// Archives "KestArchiveData2.1" (reading also "KestArchiveData2.0"): a
// 92-byte header, the entries' bytes and an index tree in the "CDBD" form
// whose Binary values are the entries' 76-byte records.
#pragma once
#include <cstdint>
#include <list>
#include <string>

#include "core/kest_object.h"
#include "core/ref_counter.h"
#include "core/ref_ptr.h"
#include "store/archive_name.h"
#include "store/buffer.h"
#include "store/cdb_node.h"
#include "store/stream.h"

class IGArchive : public IUnknown {
public:
    // Reads the archive whose header starts at the stream's position 0.
    virtual HRESULT Open(IGStream* stream) = 0;
    virtual HRESULT OpenEntry(const char* name, IGStream** out) = 0;
    virtual HRESULT GetIndex(IGCDBNode** out) = 0;
    // E_FAIL when the file cannot be opened for writing.
    virtual HRESULT BeginCreate(const char* path) = 0;
    virtual HRESULT BeginCreateOnStream(IGStream* stream) = 0;
    virtual HRESULT AddEntryFromMemory(const char* name, const void* bytes, uint32_t size) = 0;
    // Copies the source from its position to its end; the third argument is
    // not used.
    virtual HRESULT AddEntry(const char* name, IGStream* source, uint32_t unused) = 0;
    // Always E_FAIL.
    virtual HRESULT Reserved(uint32_t unused) = 0;
    virtual HRESULT FinishCreate() = 0;
    virtual ~IGArchive() = default;
};

// The writer behind IGArchive while an archive is being made.
class KestArchive2Creator : public KestObject {
public:
    ~KestArchive2Creator() override;
    virtual HRESULT Create(IGStream* output);
    virtual HRESULT AddEntryFromMemory(const char* name, const void* bytes, uint32_t size);
    virtual HRESULT AddEntry(const char* name, IGStream* source, uint32_t unused);
    virtual HRESULT Reserved(uint32_t unused);
    virtual HRESULT Finish();

private:
    uint8_t header_[kKestArchiveHeaderSize] = {};
    uint32_t start_ = 0;
    uint32_t write_offset_ = 0;
    ref_ptr<IGStream> output_;
    ref_ptr<IGCDBNode> index_;
    bool failed_ = false;
};

class KestArchive2 : public kest_unknown<IGArchive> {
public:
    KestArchive2() = default;
    ~KestArchive2() override;

    HRESULT Open(IGStream* stream) override;
    HRESULT OpenEntry(const char* name, IGStream** out) override;
    HRESULT GetIndex(IGCDBNode** out) override;
    HRESULT BeginCreate(const char* path) override;
    HRESULT BeginCreateOnStream(IGStream* stream) override;
    HRESULT AddEntryFromMemory(const char* name, const void* bytes, uint32_t size) override;
    HRESULT AddEntry(const char* name, IGStream* source, uint32_t unused) override;
    HRESULT Reserved(uint32_t unused) override;
    HRESULT FinishCreate() override;

    bool IsUpperCase() const { return upper_case_ != 0; }

private:
    uint8_t upper_case_ = 1;
    ref_ptr<IGCDBNode> index_;
    ref_ptr<IGStream> stream_;
    ref_ptr<KestArchive2Creator> creator_;
    // The file BeginCreate opened, closed with a check when creation ends.
    ref_ptr<KestFileStream> created_file_;
};

// A read-only stream over one entry, reading the archive in blocks of
// kKestArchiveBlockSize bytes and keeping the three most recently used.
class KestArchiveStream2 : public kest_unknown<IGStream> {
public:
    KestArchiveStream2(IGStream* archive, uint32_t offset, uint32_t size);
    ~KestArchiveStream2() override;

    uint32_t Read(void* dst, uint32_t count) override;
    uint32_t Write(const void* src, uint32_t count) override;
    // Clamps to the entry size; returns 0.
    uint32_t Seek(uint32_t pos) override;
    uint32_t GetSize() override { return size_; }
    uint32_t GetPos() override { return pos_; }

    static constexpr size_t kCachedBlocks = 3;
    // Block indexes in the cache, most recently used first (for tests).
    std::list<uint32_t> CachedBlocks() const;

private:
    struct Block {
        ref_ptr<IGBuffer> buffer;
        uint32_t index = 0;
        // Bytes the archive delivered; a short read never shows the rest.
        uint32_t valid = 0;
    };
    // The cached block i, moved to the front; null when it cannot be had.
    Block* LoadBlock(uint32_t i);

    ref_ptr<IGStream> archive_;
    uint32_t offset_;
    uint32_t size_;
    uint32_t pos_ = 0;
    std::list<Block> cache_;
};

// Reads the little-endian u32 at p.
inline uint32_t KestLoadU32(const uint8_t* p) {
    return uint32_t(p[0]) | (uint32_t(p[1]) << 8) | (uint32_t(p[2]) << 16) | (uint32_t(p[3]) << 24);
}
inline void KestStoreU32(uint8_t* p, uint32_t v) {
    p[0] = uint8_t(v);
    p[1] = uint8_t(v >> 8);
    p[2] = uint8_t(v >> 16);
    p[3] = uint8_t(v >> 24);
}
