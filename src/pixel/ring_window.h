// The dictionary decoder of byte planes: groups of a flag byte (bit 0
// first; 1 = match) and up to eight items, matches copying from a 4096-byte
// window that lives on between calls with its write position.
#pragma once
#include <cstddef>
#include <cstdint>

constexpr int kRingWindowSize = 4096;

// Expands inSize bytes of input to out; returns the new write position. The
// raw forms trust the stream: no item is cut off and out holds the whole
// expansion. The second form reads each match as one 16-bit word and keeps
// its flags with a sentinel bit; both give the same bytes, window and
// position.
int32_t RingWindowDecompress(uint8_t* out, const uint8_t* in, int32_t inSize, uint8_t* window, int32_t r);
int32_t RingWindowDecompressWord(uint8_t* out, const uint8_t* in, int32_t inSize, uint8_t* window, int32_t r);

// For a stream from outside: stops before an item cut off by the end of the
// input and where out is full (after the last byte that fits, also in the
// window). r is taken modulo 4096.
struct RingWindowResult {
    int32_t r;           // the new write position
    size_t written;      // bytes written to out
    bool complete;       // the whole input was expanded
};
RingWindowResult RingWindowDecompressBounded(uint8_t* out, size_t outSize, const uint8_t* in, size_t inSize,
                                             uint8_t* window, int32_t r);
