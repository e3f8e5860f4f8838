/*
 * Writes a residual plane as one bit telling whether it opens with values, then alternating runs
 * of values and zeros, each led by its length. Only value runs carry further codes, which a single
 * ValueCoder adapts across the whole plane. Everything goes through BitWriter, whose storage grows
 * zero-filled, so skipped bits read as 0.
 */
#include "pixel/support/golomb_encoder.h"

#include <cassert>

#include "pixel/kernel_tables.h"

void BitWriter::Grow(uint64_t bytes) {
    if (bytes_.size() < bytes) bytes_.resize(bytes, 0);
}
void BitWriter::Bit(int b) {
    Grow((pos_ >> 3) + 1);
    // Only sets bits: a 0 written over an earlier 1 would not clear it.
    if (b) bytes_[pos_ >> 3] |= uint8_t(1u << (pos_ & 7));
    ++pos_;
}
void BitWriter::Field(uint32_t v, int n) {
    for (int i = 0; i < n; ++i) Bit((v >> i) & 1);
}
void BitWriter::Seek(uint64_t pos) {
    pos_ = pos;
    Grow((pos + 7) >> 3);
}
void BitWriter::Byte(uint64_t at, uint8_t v) {
    Grow(at + 1);
    bytes_[at] = v;
}
std::vector<uint8_t> BitWriter::Bytes(size_t padding) const {
    std::vector<uint8_t> out = bytes_;
    out.resize(out.size() + padding, 0);
    return out;
}

namespace {

void RunLength(BitWriter& w, uint32_t n) {
    assert(n >= 1 && n < (1u << 25));
    // As many zeros as n has bits below its top one, a 1, then those bits, lowest first: 5 becomes
    // 0 0 1 1 0. Zero has no top bit, so n must be at least 1.
    int l = 31 - __builtin_clz(n);
    for (int i = 0; i < l; ++i) w.Bit(0);
    w.Bit(1);
    w.Field(n - (1u << l), l);
}

struct ValueCoder {
    uint32_t a = 0;
    int n = 3;
    void Put(BitWriter& w, uint8_t residual) {
        const int r = int8_t(residual);
        assert(r != 0);
        const uint32_t v = r > 0 ? 2 * r - 1 : -2 * r - 2;
        const uint32_t k = GolombParamTable[a * 4 + n];
        const uint32_t q = v >> k;
        const uint64_t pos = w.Pos();
        // The word starts at the byte holding pos, so the 1 bit must fall below bit 32 of it. At
        // pos 13 the word starts at byte 1 and q may reach 26; from 27 on, q goes whole into byte
        // 5 and writing resumes at bit 48.
        if (q >= 32 - (pos & 7)) {
            // The prefix's 1 bit would lie past the word the reader fetches.
            w.Byte((pos >> 3) + 4, uint8_t(q));
            w.Seek(((pos >> 3) + 5) * 8);
        } else {
            for (uint32_t i = 0; i < q; ++i) w.Bit(0);
            w.Bit(1);
        }
        w.Field(v & ((1u << k) - 1), int(k));
        a += v >> 1;
        // Every fourth value halves the sum, so older values weigh less in the choice of k.
        if (--n < 0) {
            a >>= 1;
            n = 3;
        }
    }
};

}  // namespace

std::vector<uint8_t> EncodeGolombPlane(const std::vector<uint8_t>& residuals) {
    BitWriter w;
    const size_t count = residuals.size();
    if (count == 0) return w.Bytes();
    w.Bit(residuals[0] != 0);
    ValueCoder coder;
    for (size_t i = 0; i < count;) {
        const bool values = residuals[i] != 0;
        size_t j = i;
        while (j < count && (residuals[j] != 0) == values) ++j;
        RunLength(w, uint32_t(j - i));
        if (values)
            for (size_t k = i; k < j; ++k) coder.Put(w, residuals[k]);
        i = j;
    }
    return w.Bytes();
}
