/*
 * A fixed-size first-in, first-out byte queue: AddData writes at read_ + fill_ and ReadData takes
 * from read_, each splitting its copy where the storage ends.
 */
#include "sound/ring_buffer.h"

#include <algorithm>
#include <cstring>

#include "core/diag.h"

// capacity_ is declared before data_, so the storage gets the clamped size.
KestRingBuffer::KestRingBuffer(int32_t capacity) : capacity_(std::max(capacity, 0)), data_(capacity_) {}

KestRingBuffer::~KestRingBuffer() = default;

int32_t KestRingBuffer::AddData(const void* src, int32_t n) {
    int32_t room = capacity_ - fill_;
    // Also keeps a ring of capacity 0 away from the modulo below.
    if (room <= 0) {
        ShowErrorMessage(ErrorBox(), "KestRingBuffer::AddData :Buffer Overflow");
        return 0;
    }
    n = std::min(n, room);
    if (n <= 0) return 0;
    int32_t at = (read_ + fill_) % capacity_;
    // With capacity 10, read_ 6 and fill_ 2, adding 5 bytes puts 2 at index 8 and 3 at index 0.
    int32_t first = std::min(n, capacity_ - at);
    const auto* s = static_cast<const uint8_t*>(src);
    std::memcpy(data_.data() + at, s, first);
    std::memcpy(data_.data(), s + first, n - first);
    fill_ += n;
    return n;
}

int32_t KestRingBuffer::ReadData(void* dst, int32_t n) {
    n = std::min(n, fill_);
    if (n <= 0) return n;
    int32_t first = std::min(n, capacity_ - read_);
    auto* d = static_cast<uint8_t*>(dst);
    std::memcpy(d, data_.data() + read_, first);
    std::memcpy(d + first, data_.data(), n - first);
    read_ = (read_ + n) % capacity_;
    fill_ -= n;
    return n;
}

void KestRingBuffer::Clear() {
    read_ = fill_ = 0;
    std::fill(data_.begin(), data_.end(), 0);
}
