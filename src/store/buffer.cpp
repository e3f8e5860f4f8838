/*
 * Manages heap byte blocks for two owners that share NewBlock: a reference-counted buffer and a
 * holder copied by value. Both pair data_ with size_, replace the block on Alloc, keep the leading
 * bytes on Resize and go back to null and 0 on Free. CopyFrom gives the holder a block of its own,
 * so no two holders share bytes.
 */
#include "store/buffer.h"

#include <algorithm>
#include <cstring>
#include <new>

#include "core/builtin_factories.h"

KEST_BUILTIN_FACTORY(KestBuffer);

namespace {
// Blocks are zero-filled so that stale heap content never leaks into files.
uint8_t* NewBlock(uint32_t size) {
    // Size 0 still gets one byte, so GetData is non-null after Alloc(0).
    uint8_t* p = new uint8_t[size == 0 ? 1 : size];
    std::memset(p, 0, size == 0 ? 1 : size);
    return p;
}
}  // namespace

KestBuffer::~KestBuffer() { delete[] data_; }

HRESULT KestBuffer::Alloc(uint32_t size) {
    delete[] data_;
    // Cleared before the new block is requested: if new throws, the destructor must not delete the
    // old one again.
    data_ = nullptr;
    size_ = 0;
    data_ = NewBlock(size);
    size_ = size;
    return S_OK;
}

HRESULT KestBuffer::Resize(uint32_t size) {
    uint8_t* block = NewBlock(size);
    if (data_) std::memcpy(block, data_, std::min(size_, size));
    delete[] data_;
    data_ = block;
    size_ = size;
    return S_OK;
}

HRESULT KestBuffer::Free() {
    size_ = 0;
    delete[] data_;
    data_ = nullptr;
    return S_OK;
}

KestData::~KestData() { ReleaseBlock(); }

void KestData::ReleaseBlock() {
    delete[] data_;
    data_ = nullptr;
}

void KestData::Alloc(uint32_t size) {
    ReleaseBlock();
    size_ = 0;
    data_ = NewBlock(size);
    size_ = size;
}

void KestData::Resize(uint32_t size) {
    uint8_t* block = NewBlock(size);
    if (data_) std::memcpy(block, data_, std::min(size_, size));
    ReleaseBlock();
    data_ = block;
    size_ = size;
}

void KestData::Free() {
    ReleaseBlock();
    size_ = 0;
    extra0 = 0;
    extra1 = 0;
}

void KestData::CopyFrom(const KestData& other) {
    // Copying from itself would otherwise delete the bytes it is about to read.
    if (&other == this) return;
    ReleaseBlock();
    size_ = 0;
    if (other.size_ != 0 && other.data_) {
        data_ = NewBlock(other.size_);
        std::memcpy(data_, other.data_, other.size_);
        size_ = other.size_;
    }
    extra0 = other.extra0;
    extra1 = other.extra1;
}
