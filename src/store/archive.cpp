/*
 * Writes and reads an archive laid out as a header, the entries' bytes and a saved index tree that
 * maps each name to a record of size and offset. Writing goes through KestArchive2Creator in the
 * order begin, add entries, finish; the header gets its index position only at the finish. Reading
 * starts with Open, which loads the index, after which OpenEntry looks up a record and hands out a
 * KestArchiveStream2 over that range. Those entry streams share the one archive stream and read it
 * through a small block cache of their own.
 */
#include "store/archive.h"

#include <algorithm>
#include <cstring>
#include <limits>
#include <vector>

#include "core/builtin_factories.h"

KEST_BUILTIN_FACTORY(KestArchive2);

namespace {

// Returns null when the memory could not be had, so callers test only the reference; a size of 0
// may come back as a buffer without data.
ref_ptr<IGBuffer> MakeBuffer(uint32_t size) {
    ref_ptr<IGBuffer> buffer = NewBuffer();
    if (!buffer) return buffer;
    buffer->Alloc(size);
    if (size != 0 && !buffer->GetData()) buffer.reset();
    return buffer;
}

}  // namespace

// ---- KestArchive2Creator ----

KestArchive2Creator::~KestArchive2Creator() = default;

// The header written here is a placeholder whose index offset and size are still zero; Finish
// overwrites it. Offsets count from start_, the output's position on entry, not from the start of
// the output. failed_ is remembered so that Finish can report an earlier error.
HRESULT KestArchive2Creator::Create(IGStream* output) {
    output_ = ref_ptr<IGStream>(output);
    failed_ = !output;
    start_ = output ? output->GetPos() : 0;
    index_ = NewCDBNode();
    if (!index_) failed_ = true;
    std::memset(header_, 0, sizeof header_);
    std::memcpy(header_, kKestArchiveMagic21, kKestArchiveMagicLength);
    if (output && output->Write(header_, kKestArchiveHeaderSize) != kKestArchiveHeaderSize) failed_ = true;
    write_offset_ = kKestArchiveHeaderSize;
    return failed_ ? E_FAIL : S_OK;
}

HRESULT KestArchive2Creator::AddEntryFromMemory(const char* name, const void* bytes, uint32_t size) {
    // The cast only satisfies the stream's constructor; AddEntry does nothing but read and seek in
    // it. Null bytes make an empty entry.
    ref_ptr<KestMemStream> source(new KestMemStream(const_cast<void*>(bytes), bytes ? size : 0));
    return AddEntry(name, source.get(), 0);
}

// Copies from the source's current position to its end and puts that position back afterwards. A
// source at 100 of 350 bytes gives an entry of 250.
HRESULT KestArchive2Creator::AddEntry(const char* name, IGStream* source, uint32_t) {
    if (!output_ || !index_ || !name || !source) return E_FAIL;
    std::string entry_name = name;
    uint8_t record[kKestArchiveRecordSize] = {};

    const uint32_t s = source->GetPos();
    const uint32_t e = source->GetSize();
    const uint32_t wanted = e > s ? e - s : 0;
    // Sizes and offsets are stored in 32 bits. This refusal comes before anything is written, so
    // it does not set failed_ and the archive can still be finished.
    if (uint64_t(write_offset_) + wanted > std::numeric_limits<uint32_t>::max()) return E_FAIL;

    // The record holds what was really copied, so a source that delivers
    // less than its size cannot shift the later entries' offsets.
    const uint32_t offset = write_offset_;
    uint32_t copied = 0;
    bool ok = true;
    if (wanted != 0) {
        std::vector<uint8_t> chunk(std::min(wanted, kKestArchiveBlockSize));
        while (copied < wanted) {
            uint32_t n = std::min<uint32_t>(wanted - copied, kKestArchiveBlockSize);
            uint32_t got = source->Read(chunk.data(), n);
            if (got == 0) break;
            uint32_t put = output_->Write(chunk.data(), got);
            copied += put;
            if (put != got) {
                ok = false;
                break;
            }
        }
        if (copied != wanted) ok = false;
    }
    // Moves on by what was written even after an error, which keeps the next entry's offset in
    // step with the output.
    write_offset_ += copied;
    KestStoreU32(record + 4, copied);
    KestStoreU32(record + 8, offset);

    // The creator writes the 2.1 magic, for which OpenEntry upper-cases the name it looks up, so
    // the stored key must be upper-cased too.
    UpperCaseArchiveName(entry_name);
    IGCDBDataBinary* value = index_->GetBinary(entry_name.c_str());
    if (!value || FAILED(value->SetData(record, sizeof record))) ok = false;
    source->Seek(s);
    // One broken entry marks the whole archive: later entries may still be added, but Finish will
    // return E_FAIL.
    if (!ok) failed_ = true;
    return ok ? S_OK : E_FAIL;
}

HRESULT KestArchive2Creator::Reserved(uint32_t) { return E_FAIL; }

HRESULT KestArchive2Creator::Finish() {
    if (!output_ || !index_) return E_FAIL;
    // The index is saved to memory first, because its size has to be known for the header and a
    // failure here leaves the output untouched.
    ref_ptr<KestMemStream> saved(new KestMemStream());
    index_->Save(saved.get());
    const uint32_t index_size = saved->GetSize();
    std::vector<uint8_t> bytes(index_size);
    saved->Seek(0);
    if (saved->Read(bytes.data(), index_size) != index_size) return E_FAIL;

    const uint32_t here = output_->GetPos();
    KestStoreU32(header_ + kKestArchiveIndexOffsetAt, here - start_);
    KestStoreU32(header_ + kKestArchiveIndexSizeAt, index_size);
    bool ok = output_->Write(bytes.data(), index_size) == index_size;
    const uint32_t end = output_->GetPos();
    // Goes back to fill in the placeholder header, then returns to the end so the output is left
    // standing after the index.
    output_->Seek(start_);
    // The write stands before "&& ok" so that the header is written even when the index write fell
    // short.
    ok = output_->Write(header_, kKestArchiveHeaderSize) == kKestArchiveHeaderSize && ok;
    output_->Seek(end);
    return ok && !failed_ ? S_OK : E_FAIL;
}

// ---- KestArchive2 ----

KestArchive2::~KestArchive2() = default;

// The header is read from where the stream stands, while the index is reached by an absolute seek,
// so the archive is expected to begin at position 0 with the stream there.
HRESULT KestArchive2::Open(IGStream* stream) {
    stream_ = ref_ptr<IGStream>(stream);
    if (!stream) return E_FAIL;
    uint8_t header[kKestArchiveHeaderSize];
    if (stream->Read(header, sizeof header) != sizeof header) return E_FAIL;
    const char* version;
    if (std::memcmp(header, kKestArchiveMagic21, kKestArchiveMagicLength) == 0) {
        version = "2.1";
        // Decides whether OpenEntry folds names: 2.1 lookups ignore case, 2.0 names must match as
        // stored.
        upper_case_ = 1;
    } else if (std::memcmp(header, kKestArchiveMagic20, kKestArchiveMagicLength) == 0) {
        version = "2.0";
        upper_case_ = 0;
    } else {
        return E_FAIL;
    }
    const uint32_t index_offset = KestLoadU32(header + kKestArchiveIndexOffsetAt);
    const uint32_t index_size = KestLoadU32(header + kKestArchiveIndexSizeAt);
    // An index outside the stream is damage, not something to allocate for.
    if (uint64_t(index_offset) + index_size > stream->GetSize()) return E_FAIL;
    std::vector<uint8_t> bytes(index_size);
    stream->Seek(index_offset);
    if (index_size != 0 && stream->Read(bytes.data(), index_size) != index_size) return E_FAIL;

    index_ = NewCDBNode();
    if (!index_) return E_FAIL;
    ref_ptr<KestMemStream> source(new KestMemStream(bytes.data(), index_size));
    if (index_->Load(source.get()) == 0) return E_FAIL;
    // The version entry, when there is one, is set from the magic just read, whatever the saved
    // tree held.
    IGCDBDataString* v = index_->GetString(kKestArchiveVersionName);
    if (v) v->SetValue(version);
    return S_OK;
}

// On success the caller owns one reference to the new stream; on failure out is null.
HRESULT KestArchive2::OpenEntry(const char* name, IGStream** out) {
    if (out) *out = nullptr;
    if (!name || !out || !index_ || !stream_) return E_FAIL;
    std::string key = name;
    if (upper_case_) UpperCaseArchiveName(key);
    IGCDBData* data = index_->FindData(key.c_str());
    if (!data || data->GetType() != KEST_CDB_TYPE_BINARY) return E_FAIL;
    auto* binary = dynamic_cast<IGCDBDataBinary*>(data);
    if (!binary) return E_FAIL;
    // A record must hold its size and offset, and name bytes inside the file.
    const uint8_t* record = static_cast<const uint8_t*>(binary->GetDataPtr());
    if (!record || binary->GetSize() < 12) return E_FAIL;
    const uint32_t size = KestLoadU32(record + 4);
    const uint32_t offset = KestLoadU32(record + 8);
    // Added in 64 bits, since offset 0xFFFFFFF0 with size 0x20 would wrap to 0x10 and pass.
    if (uint64_t(offset) + size > stream_->GetSize()) return E_FAIL;
    auto* entry = new KestArchiveStream2(stream_.get(), offset, size);
    entry->AddRef();
    *out = entry;
    return S_OK;
}

HRESULT KestArchive2::GetIndex(IGCDBNode** out) {
    if (!out) return E_FAIL;
    *out = nullptr;
    if (!index_) return E_FAIL;
    return index_.copy_to(out);
}

HRESULT KestArchive2::BeginCreate(const char* path) {
    ref_ptr<KestFileStream> file(new KestFileStream());
    if (!file->Open(path, "wb")) {
        // A failed open also drops a creation already under way, so later adds return E_FAIL.
        creator_.reset();
        created_file_.reset();
        return E_FAIL;
    }
    HRESULT hr = BeginCreateOnStream(file.get());
    // Must follow BeginCreateOnStream, which clears created_file_; set earlier, the file would not
    // be closed and checked in FinishCreate.
    created_file_ = file;
    return hr;
}

HRESULT KestArchive2::BeginCreateOnStream(IGStream* stream) {
    created_file_.reset();
    creator_ = make_plain<KestArchive2Creator>();
    return creator_->Create(stream);
}

HRESULT KestArchive2::AddEntryFromMemory(const char* name, const void* bytes, uint32_t size) {
    if (!creator_) return E_FAIL;
    return creator_->AddEntryFromMemory(name, bytes, size);
}

HRESULT KestArchive2::AddEntry(const char* name, IGStream* source, uint32_t unused) {
    if (!creator_) return E_FAIL;
    return creator_->AddEntry(name, source, unused);
}

HRESULT KestArchive2::Reserved(uint32_t unused) {
    if (!creator_) return E_FAIL;
    return creator_->Reserved(unused);
}

// Ends the creation whether or not it succeeded; another needs a new begin call. Only a file
// opened by BeginCreate is closed here, a stream passed in by the caller is not.
HRESULT KestArchive2::FinishCreate() {
    if (!creator_) return E_FAIL;
    HRESULT hr = creator_->Finish();
    creator_.reset();
    if (created_file_) {
        // The file's last bytes reach the disk here; losing them is a failure.
        if (!created_file_->CloseChecked()) hr = E_FAIL;
        created_file_.reset();
    }
    return hr;
}

// ---- KestArchiveStream2 ----

KestArchiveStream2::KestArchiveStream2(IGStream* archive, uint32_t offset, uint32_t size)
    : archive_(archive), offset_(offset), size_(size) {}

KestArchiveStream2::~KestArchiveStream2() = default;

// Block numbers, the most recently used first.
std::list<uint32_t> KestArchiveStream2::CachedBlocks() const {
    std::list<uint32_t> out;
    for (const Block& b : cache_) out.push_back(b.index);
    return out;
}

// Finds block i of the entry or reads it, keeping the list in order of use so that the oldest
// block falls off the back. The pointer holds only until a later call evicts that block.
KestArchiveStream2::Block* KestArchiveStream2::LoadBlock(uint32_t i) {
    for (auto it = cache_.begin(); it != cache_.end(); ++it) {
        if (it->index == i) {
            // Splicing relinks the node without copying its buffer.
            cache_.splice(cache_.begin(), cache_, it);
            return &cache_.front();
        }
    }
    if (!archive_) return nullptr;
    const uint64_t from = uint64_t(i) * kKestArchiveBlockSize;
    if (from >= size_) return nullptr;
    // The last block is cut to the entry's end: an entry of one block plus 10 bytes has a block 1
    // of length 10.
    const uint32_t length = static_cast<uint32_t>(std::min<uint64_t>(kKestArchiveBlockSize, size_ - from));
    Block block;
    block.buffer = MakeBuffer(length);
    if (!block.buffer) return nullptr;
    block.index = i;
    // The archive stream is shared with other entry streams, so its position is noted and put
    // back.
    const uint32_t noted = archive_->GetPos();
    const uint64_t at = uint64_t(offset_) + from;
    if (at > std::numeric_limits<uint32_t>::max()) return nullptr;
    archive_->Seek(static_cast<uint32_t>(at));
    // May be less than length; Read uses valid to stop at the last byte delivered.
    block.valid = archive_->Read(block.buffer->GetData(), length);
    archive_->Seek(noted);
    cache_.push_front(std::move(block));
    while (cache_.size() > kCachedBlocks) cache_.pop_back();
    return &cache_.front();
}

uint32_t KestArchiveStream2::Read(void* dst, uint32_t count) {
    if (!dst || count == 0 || pos_ >= size_) return 0;
    // Limiting count to the bytes left keeps pos_ + count from overflowing.
    const uint32_t end = pos_ + std::min(count, size_ - pos_);
    uint8_t* out = static_cast<uint8_t*>(dst);
    uint32_t copied = 0;
    // Using end - 1 keeps a read that stops exactly on a block boundary from loading the block
    // after it.
    for (uint32_t i = pos_ / kKestArchiveBlockSize; i <= (end - 1) / kKestArchiveBlockSize; ++i) {
        Block* block = LoadBlock(i);
        if (!block) break;
        const uint32_t base = i * kKestArchiveBlockSize;
        // With block size B, pos_ B - 10 and count 30, block 0 gives its last 10 bytes (from B -
        // 10 to B) and block 1 its first 20 (from 0 to 20).
        const uint32_t from = std::max(pos_ + copied, base) - base;
        const uint32_t to = std::min(end - base, block->valid);
        if (to > from) {
            std::memcpy(out + copied, block->buffer->GetData() + from, to - from);
            copied += to - from;
        }
        // A block the archive could not fully deliver ends the read there.
        if (block->valid < std::min(kKestArchiveBlockSize, size_ - base)) break;
    }
    pos_ += copied;
    return copied;
}

uint32_t KestArchiveStream2::Write(const void*, uint32_t) { return 0; }

// A position past the end is cut to the end, where Read returns 0. The result is 0, not the new
// position.
uint32_t KestArchiveStream2::Seek(uint32_t pos) {
    pos_ = std::min(pos, size_);
    return 0;
}
