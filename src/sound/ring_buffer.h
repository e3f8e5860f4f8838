// A byte ring: converted sound waits here until the caller reads it.
#pragma once
#include <cstdint>
#include <vector>

#include "core/kest_object.h"

class KestRingBuffer : public KestObject {
public:
    explicit KestRingBuffer(int32_t capacity);
    ~KestRingBuffer() override;

    // Adds up to the free room; a full ring reports the overflow and adds 0.
    int32_t AddData(const void* src, int32_t n);
    int32_t ReadData(void* dst, int32_t n);
    // Read position and fill count 0, contents zeroed.
    void Clear();
    int32_t GetFill() const { return fill_; }
    int32_t GetCapacity() const { return capacity_; }

private:
    int32_t capacity_;
    int32_t read_ = 0;
    int32_t fill_ = 0;
    std::vector<uint8_t> data_;
};
