// Owners of a heap byte block: the reference-counted buffer behind IGBuffer,
// and the plain value-like holder other classes derive from.
#pragma once
#include <cstdint>

#include "core/ref_counter.h"
#include "core/ref_ptr.h"

class IGBuffer : public IUnknown {
public:
    // Every operation returns 0.
    virtual HRESULT Alloc(uint32_t size) = 0;
    virtual HRESULT Resize(uint32_t size) = 0;
    virtual HRESULT Free() = 0;
    virtual uint8_t* GetData() = 0;
    virtual uint32_t GetSize() = 0;
    virtual ~IGBuffer() = default;
};

// Created by class id (CLSID_KestBuffer) through its factory.
class KestBuffer : public kest_unknown<IGBuffer> {
public:
    KestBuffer() = default;
    ~KestBuffer() override;

    // New block, content undefined; size 0 still counts as allocated.
    HRESULT Alloc(uint32_t size) override;
    // Keeps min(old, new) leading bytes.
    HRESULT Resize(uint32_t size) override;
    HRESULT Free() override;
    uint8_t* GetData() override { return data_; }
    uint32_t GetSize() override { return size_; }

private:
    uint8_t* data_ = nullptr;
    uint32_t size_ = 0;
};

// Embedded by value; two spare values ride along for derived classes (the
// string class keeps its length in the first).
class KestData {
public:
    KestData() = default;
    KestData(const KestData& other) { CopyFrom(other); }
    KestData& operator=(const KestData& other) {
        if (this != &other) CopyFrom(other);
        return *this;
    }
    // Not virtual by design: holders are never deleted through a base pointer.
    ~KestData();

    virtual void Alloc(uint32_t size);
    virtual void Resize(uint32_t size);
    virtual void Free();
    virtual void CopyFrom(const KestData& other);

    uint8_t* GetData() const { return data_; }
    uint32_t GetSize() const { return size_; }

protected:
    void ReleaseBlock();

    uint8_t* data_ = nullptr;
    uint32_t size_ = 0;

public:
    uint32_t extra0 = 0;
    uint32_t extra1 = 0;
};
