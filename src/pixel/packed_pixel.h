// Small pure functions on 32-bit 0xAARRGGBB pixels shared by the blend,
// scaled and mask kernels. Every division is by 256 and floors.
#pragma once
#include <cstdint>

namespace px {

inline uint32_t Byte(uint32_t p, int i) { return (p >> (8 * i)) & 0xFF; }
inline uint32_t Alpha(uint32_t p) { return p >> 24; }
inline uint32_t Pack(uint32_t b, uint32_t g, uint32_t r, uint32_t a) { return b | (g << 8) | (r << 16) | (a << 24); }
// mul(x, w) = floor(x * w / 256); inv(x) = 255 - x; sat clamps at 255.
inline uint32_t Mul(uint32_t x, uint32_t w) { return (x * w) >> 8; }
inline uint32_t Inv(uint32_t x) { return 255 - x; }
inline uint32_t Sat(uint32_t x) { return x > 255 ? 255 : x; }
// x + floor((y - x) * w / 256), the shift of a negative value flooring.
inline uint32_t Lerp(uint32_t x, uint32_t y, uint32_t w) {
    return static_cast<uint32_t>(static_cast<int32_t>(x) +
                                 ((static_cast<int32_t>(y) - static_cast<int32_t>(x)) * static_cast<int32_t>(w) >> 8));
}

// The colour channels through f(channel index), alpha given.
template <class F>
inline uint32_t Colours(F f, uint32_t alpha) {
    return Pack(f(0), f(1), f(2), alpha);
}
// All four bytes through f(byte index).
template <class F>
inline uint32_t Bytes(F f) {
    return Pack(f(0), f(1), f(2), f(3));
}

// Each pixel of a span through f(pixel, index).
template <class F>
inline void EachPixel(uint32_t* dst, int32_t count, F f) {
    for (int32_t i = 0; i < count; ++i) dst[i] = f(dst[i], i);
}

// Pixels 0-1, 2-3, ... through pair(i); a last odd pixel through single(i).
template <class Pair, class Single>
inline void PairsFromStart(int32_t n, Pair pair, Single single) {
    int32_t i = 0;
    for (; i + 1 < n; i += 2) pair(i);
    if (i < n) single(i);
}

// Every byte of s times o.
inline uint32_t Scale(uint32_t s, uint32_t o) {
    return Bytes([&](int i) { return Mul(Byte(s, i), o); });
}

}  // namespace px

// D under a premultiplied S: colours sat(mul(c_D, 255 - sa) + c_S), alpha sa.
inline uint32_t PremulOver(uint32_t d, uint32_t s) {
    const uint32_t k = 255 - px::Alpha(s);
    return px::Colours([&](int i) { return px::Sat(px::Mul(px::Byte(d, i), k) + px::Byte(s, i)); }, px::Alpha(s));
}
inline uint32_t PremulOverKeepAlpha(uint32_t d, uint32_t s) {
    return (PremulOver(d, s) & 0x00FFFFFFu) | (d & 0xFF000000u);
}
// S scaled on all four bytes by o, then over D.
inline uint32_t PremulOverScaled(uint32_t s, uint32_t d, uint32_t o) { return PremulOver(d, px::Scale(s, o)); }
// Colours as PremulOver; alpha the union t - floor(t / 256).
inline uint32_t PremulOverUnion(uint32_t s, uint32_t d) {
    const uint32_t sa = px::Alpha(s), da = px::Alpha(d);
    const uint32_t t = da + sa - px::Mul(sa, da);
    return (PremulOver(d, s) & 0x00FFFFFFu) | ((t - (t >> 8)) << 24);
}
// Colours sat(mul(c_D, w) + c_S); alpha (alpha of S + union of da and k) mod 256.
inline uint32_t WeightedOverUnion(uint32_t w, uint32_t k, uint32_t d, uint32_t s) {
    const uint32_t da = px::Alpha(d);
    const uint32_t t = da + k - px::Mul(da, k);
    return px::Colours([&](int i) { return px::Sat(px::Mul(px::Byte(d, i), w) + px::Byte(s, i)); },
                       (px::Alpha(s) + t - (t >> 8)) & 0xFF);
}
// A straight S weakened by o, premultiplied, then the union over D.
inline uint32_t StraightOverUnion(uint32_t s, uint32_t o, uint32_t d) {
    const uint32_t a = px::Mul(px::Alpha(s), o);
    return PremulOverUnion(px::Colours([&](int i) { return px::Mul(px::Byte(s, i), a); }, a), d);
}
