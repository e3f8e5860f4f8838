// The pictures the blending benchmarks draw, made in one place: a stand as
// the data has them (a contiguous opaque body, a soft rim one tenth of its
// radius wide, a clear surround), and the premultiplied copy that pixman's
// a8r8g8b8 expects of a picture with straight alpha.
#pragma once
#include <cstdint>
#include <random>
#include <vector>

#include "display/bg.h"

// Colours are random everywhere, under clear pixels too, as pictures keep them.
inline void PaintStand(IGBg* bg, uint32_t seed) {
    std::mt19937 rng(seed);
    int32_t w = 0, h = 0;
    bg->GetSize(&w, &h);
    for (int32_t y = 0; y < h; ++y)
        for (int32_t x = 0; x < w; ++x) {
            const double dx = (x - w / 2.0) / (w * 0.35), dy = (y - h / 2.0) / (h * 0.48);
            const double r = dx * dx + dy * dy;
            const uint32_t a = r < 0.9 ? 255 : r < 1.0 ? uint32_t((1.0 - r) * 2550) : 0;
            bg->GetRows()[y][x] = (a << 24) | (rng() & 0x00FFFFFF);
        }
}

// Each colour byte times alpha / 255, rounded; rows packed at the width.
inline std::vector<uint32_t> Premultiplied(IGBg* bg) {
    int32_t w = 0, h = 0;
    bg->GetSize(&w, &h);
    std::vector<uint32_t> out(size_t(w) * size_t(h));
    for (int32_t y = 0; y < h; ++y)
        for (int32_t x = 0; x < w; ++x) {
            const uint32_t p = bg->GetRows()[y][x], a = p >> 24;
            uint32_t q = a << 24;
            for (int k = 0; k < 24; k += 8) q |= (((p >> k) & 0xFF) * a + 127) / 255 << k;
            out[size_t(y) * w + x] = q;
        }
    return out;
}
