// Test encoder of Golomb residual planes: the inverse of the decoders.
#pragma once
#include <cstddef>
#include <cstdint>
#include <vector>

// One plane of residual bytes to a stream: a residual r as v = 2r - 1
// (r > 0) or -2r - 2 (r < 0), zeros only as zero runs, the escape exactly
// when the 1 bit of a value's prefix falls past the current 32-bit word,
// and 8 zero bytes of padding. Runs stay below 2^25. Needs the tables.
std::vector<uint8_t> EncodeGolombPlane(const std::vector<uint8_t>& residuals);

// A bit writer, lowest bit first, for hand-made streams.
class BitWriter {
public:
    void Bit(int b);
    void Field(uint32_t v, int n);
    uint64_t Pos() const { return pos_; }
    void Seek(uint64_t pos);
    void Byte(uint64_t at, uint8_t v);
    // The bytes so far and `padding` zero bytes.
    std::vector<uint8_t> Bytes(size_t padding = 8) const;

private:
    void Grow(uint64_t bytes);
    std::vector<uint8_t> bytes_;
    uint64_t pos_ = 0;
};
