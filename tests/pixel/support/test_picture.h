// A picture of 32-bit pixels in plain memory for the kernel tests.
#pragma once
#include <cstddef>
#include <cstdint>
#include <vector>

#include "pixel/pixel_view.h"

namespace pixel_test {

struct Picture {
    int32_t w, h;
    std::vector<uint32_t> px;
    Picture(int32_t width, int32_t height, uint32_t fill = 0) : w(width), h(height), px(size_t(width) * height, fill) {}
    PixelView View() { return {px.data(), w * 4, w, h}; }
    uint32_t& At(int32_t x, int32_t y) { return px[size_t(y) * w + x]; }
};

}  // namespace pixel_test
