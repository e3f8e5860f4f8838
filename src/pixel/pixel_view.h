// The plain record through which the blend, scale and blur kernels see a
// picture: row y starts at bits + y * pitch (pitch in bytes, signed).
#pragma once
#include <cstdint>

struct PixelView {
    uint32_t* bits = nullptr;
    int32_t pitch = 0;
    int32_t width = 0;
    int32_t height = 0;

    uint32_t* Row(int32_t y) const {
        return reinterpret_cast<uint32_t*>(reinterpret_cast<uint8_t*>(bits) + static_cast<int64_t>(y) * pitch);
    }
};

// A kernel-level rectangle: right and bottom exclusive.
struct PixelRect {
    int32_t left = 0, top = 0, right = 0, bottom = 0;
};
