// Non-owning typed views of a picture's pixels, built on the stack by the
// drawing front ends. The pixel type only says whether alpha counts.
#pragma once
#include <cstdint>

#include "platform/win_types.h"

// A pixel whose alpha byte is meaningful.
struct PixelARGB {
    uint32_t value;
};
// A pixel whose alpha byte every draw ignores.
struct PixelXRGB {
    uint32_t value;
};

class SurfaceBase {
public:
    SurfaceBase(uint32_t* bits, int32_t width, int32_t height, int32_t pitch, uint32_t** rows)
        : bits_(bits), rect_{0, 0, width, height}, size_{width, height}, pitch_(pitch), rows_(rows) {}
    virtual ~SurfaceBase() = default;
    virtual int32_t GetPitch() const { return pitch_; }
    virtual const RECT* GetRect() const { return &rect_; }
    virtual const SIZE* GetSize() const { return &size_; }

    uint32_t* Bits() const { return bits_; }
    int32_t Width() const { return size_.cx; }
    int32_t Height() const { return size_.cy; }
    uint32_t** Rows() const { return rows_; }
    uint32_t* Row(int32_t y) const { return rows_[y]; }
    bool Empty() const { return bits_ == nullptr || size_.cx <= 0 || size_.cy <= 0; }

protected:
    uint32_t* bits_;
    RECT rect_;
    SIZE size_;
    int32_t pitch_;
    uint32_t** rows_;
};

template <class Pixel>
class Surface final : public SurfaceBase {
public:
    using pixel_type = Pixel;
    using SurfaceBase::SurfaceBase;
};
