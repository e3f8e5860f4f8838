// Entropy-coded residual planes: runs of zeros alternating with runs of
// adaptive Golomb-Rice values, bits read least significant first. The raw
// kernels trust their stream (at least 4 readable bytes after the coded
// bits, runs adding up to count, values at most 255); the bounded entries
// take data from outside.
#pragma once
#include <cstddef>
#include <cstdint>

// Plain forms: zeros counted twelve bits at a time, so any prefix length is
// read. The first plane writes whole words; a further plane writes byte c of
// each word (buffer points at byte c of the first word), zero runs included.
void DecodeGolombFirstPlane(uint32_t* buffer, int32_t count, const uint8_t* bits);
void DecodeGolombPlane(uint8_t* buffer, int32_t count, const uint8_t* bits);

// Bit-scan forms: the next 1 bit is looked for only in the 32-bit word at
// the current byte (run-length prefixes of at most 24 zeros), and a further
// plane leaves its zero runs to the zeros the first plane wrote. The three
// forms of each decoder give the same output.
void DecodeGolombFirstPlaneBitScan(uint32_t* buffer, int32_t count, const uint8_t* bits);
void DecodeGolombFirstPlaneBitScanMmx(uint32_t* buffer, int32_t count, const uint8_t* bits);
void DecodeGolombFirstPlaneBitScanMmxExt(uint32_t* buffer, int32_t count, const uint8_t* bits);
void DecodeGolombPlaneBitScan(uint8_t* buffer, int32_t count, const uint8_t* bits);
void DecodeGolombPlaneBitScanMmx(uint8_t* buffer, int32_t count, const uint8_t* bits);
void DecodeGolombPlaneBitScanMmxExt(uint8_t* buffer, int32_t count, const uint8_t* bits);

// Bounded entries for a stream of `size` bytes from outside: decoded from a
// zero-padded copy, a run passing count is cut at count, the running sum is
// held at the last table row, and decoding stops where the stream would be
// read past its end. Every one of the count values is written (those the
// stream does not reach as 0). True when the stream gave all count values.
bool DecodeGolombFirstPlaneBounded(uint32_t* buffer, int32_t count, const uint8_t* bits, size_t size);
bool DecodeGolombPlaneBounded(uint8_t* buffer, int32_t count, const uint8_t* bits, size_t size);
