// Storing values in a fixed byte order, whatever the host's.
#pragma once
#include <cstdint>

// Most significant byte first: a colour 0xRRGGBBAA becomes R, G, B, A.
inline uint8_t* StoreBigEndian32(uint8_t* dst, uint32_t value) {
    dst[0] = static_cast<uint8_t>(value >> 24);
    dst[1] = static_cast<uint8_t>(value >> 16);
    dst[2] = static_cast<uint8_t>(value >> 8);
    dst[3] = static_cast<uint8_t>(value);
    return dst;
}

inline uint32_t* StoreBigEndian32(uint32_t* dst, uint32_t value) {
    StoreBigEndian32(reinterpret_cast<uint8_t*>(dst), value);
    return dst;
}

// Least significant byte first, the order of the engine's file headers.
inline uint16_t GetLE16(const uint8_t* p) { return static_cast<uint16_t>(p[0] | p[1] << 8); }
inline uint32_t GetLE32(const uint8_t* p) {
    return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24;
}
inline void PutLE16(uint8_t* p, uint16_t v) {
    p[0] = static_cast<uint8_t>(v);
    p[1] = static_cast<uint8_t>(v >> 8);
}
inline void PutLE32(uint8_t* p, uint32_t v) {
    for (int i = 0; i < 4; ++i) p[i] = static_cast<uint8_t>(v >> (8 * i));
}
