// An 8-bit map, one byte per pixel, rows top first and contiguous: the rule
// picture of scene transitions. Made from a picture's brightness or read
// from an "AMAP" file:
//   "AMAP", u16 width, u16 height, u16 bits (8), u16 0, u32 packedSize,
//   u32 rawSize (width x height), then packedSize bytes of LZSS data.
#pragma once
#include <cstdint>
#include <vector>

#include "core/ref_counter.h"
#include "platform/win_types.h"

class IGBg;
class IGStream;

class IGAlphaMap : public IUnknown {
public:
    virtual HRESULT Create(int32_t width, int32_t height) = 0;
    virtual HRESULT CreateFromBg(IGBg* picture) = 0;
    virtual HRESULT Free() = 0;
    virtual HRESULT Clear() = 0;
    // {width, height}.
    virtual const SIZE* GetSize() = 0;
    virtual uint8_t* GetBits() = 0;
    virtual int32_t GetPitch() = 0;
    virtual HRESULT Save(IGStream* stream) = 0;
    virtual HRESULT Load(IGStream* stream) = 0;
    // Reads the header and puts the position back.
    virtual bool CanLoad(IGStream* stream) = 0;
};

class KestAlphaMap final : public kest_unknown<IGAlphaMap> {
public:
    static constexpr uint32_t kHeaderSize = 20;

    KestAlphaMap() = default;

    // E_FAIL for a negative size; a zero size makes an empty map.
    HRESULT Create(int32_t width, int32_t height) override;
    // E_FAIL (map emptied) for a picture without pixels.
    HRESULT CreateFromBg(IGBg* picture) override;
    HRESULT Free() override;
    HRESULT Clear() override;
    const SIZE* GetSize() override { return &size_; }
    uint8_t* GetBits() override { return bits_.empty() ? nullptr : bits_.data(); }
    int32_t GetPitch() override { return pitch_; }
    HRESULT Save(IGStream* stream) override;
    // E_FAIL, the map unchanged, for a short or damaged file: sizes that do
    // not agree, data that cannot hold them or do not decode to exactly them.
    HRESULT Load(IGStream* stream) override;
    bool CanLoad(IGStream* stream) override;

private:
    std::vector<uint8_t> bits_;
    SIZE size_{};
    int32_t pitch_ = 0;
};
