// Rows for the span-kernel tests: sources that end where their block ends,
// random pixels that often reach a channel's ends, and a floored division
// for the per-pixel references.
#pragma once
#include <cstddef>
#include <cstdint>
#include <random>
#include <vector>

// A source of exactly `count` values at the very end of its block, so a read
// past it trips the address sanitizer.
template <class T>
struct Tail {
    std::vector<T> block;
    size_t n;
    Tail(size_t count, std::mt19937& rng) : block(count), n(count) {
        for (auto& v : block) v = static_cast<T>(rng());
    }
    const T* data() const { return block.data(); }
    T* data() { return block.data(); }
};

// Each byte 0, 255 or anything, so saturations and table ends are reached.
inline uint32_t EdgyPixel(std::mt19937& rng) {
    uint32_t p = 0;
    for (int i = 0; i < 4; ++i) {
        const uint32_t pick = rng() % 4;
        const uint32_t b = pick == 0 ? 0 : pick == 1 ? 255 : rng() & 255;
        p |= b << (8 * i);
    }
    return p;
}

// floor(a / b) for b > 0.
inline int FloorDiv(int a, int b) { return a >= 0 ? a / b : -((-a + b - 1) / b); }
// x moved towards y by w / div, rounded down.
inline int Mix(int x, int y, int w, int div) { return x + FloorDiv((y - x) * w, div); }
inline int Chan(uint32_t p, int i) { return static_cast<int>((p >> (8 * i)) & 255); }
inline uint32_t FromChans(const int c[4]) {
    return uint32_t(c[0]) | uint32_t(c[1]) << 8 | uint32_t(c[2]) << 16 | uint32_t(c[3]) << 24;
}
