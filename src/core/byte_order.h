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
