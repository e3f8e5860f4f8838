#include "pixel/golomb_planes.h"

#include <algorithm>
#include <cstring>
#include <vector>

#include "pixel/kernel_tables.h"

namespace {

enum class Scan { Table, Bits };

struct BitReader {
    const uint8_t* bits;
    uint64_t pos;  // in bits
    // The 32-bit little-endian word at the current byte, from the current bit.
    uint32_t Word() const {
        uint32_t w;
        std::memcpy(&w, bits + (pos >> 3), 4);
        return w >> (pos & 7);
    }
};

// Where decoding writes: whole words for the first plane, one byte of each
// word for a further plane. A bit-scan further plane leaves its zero runs.
struct WordSink {
    uint32_t* out;
    void Put(int64_t i, uint8_t v) { out[i] = v; }
    void Zeros(int64_t i, int64_t n) { std::fill(out + i, out + i + n, 0u); }
};
template <bool WriteZeros>
struct ByteSink {
    uint8_t* out;
    void Put(int64_t i, uint8_t v) { out[4 * i] = v; }
    void Zeros(int64_t i, int64_t n) {
        if (WriteZeros)
            for (int64_t k = 0; k < n; ++k) out[4 * (i + k)] = 0;
    }
};

// One decoding walk. Bounded adds the end checks, the cut at count and the
// held sum; the raw forms trust the stream.
template <Scan S, bool Bounded>
class GolombWalk {
public:
    GolombWalk(const uint8_t* bits, uint64_t endBits) : r_{bits, 0}, end_(endBits) {}

    template <class Sink>
    int64_t Run(Sink sink, int64_t count) {
        if (count <= 0) return 0;
        if (Bounded && end_ < 1) return 0;
        bool values = r_.bits[0] & 1;
        r_.pos = 1;
        int64_t done = 0;
        while (done < count) {
            int64_t len;
            if (!RunLength(len)) return done;
            if (len > count - done) {
                if (Bounded) len = count - done;
            }
            if (values) {
                for (int64_t k = 0; k < len; ++k) {
                    uint8_t v;
                    if (!Value(v)) return done;
                    sink.Put(done++, v);
                }
            } else {
                sink.Zeros(done, len);
                done += len;
            }
            values = !values;
        }
        return done;
    }

private:
    bool Past() const { return Bounded && r_.pos > end_; }

    // Zeros before the next 1 bit, which is skipped. The table scan looks
    // twelve bits at a time; the bit scan only within the current word.
    bool Prefix(uint32_t& zeros) {
        if constexpr (S == Scan::Bits) {
            const uint32_t w = r_.Word();
            zeros = w ? static_cast<uint32_t>(__builtin_ctz(w)) : 32u - static_cast<uint32_t>(r_.pos & 7);
            r_.pos += zeros + 1;
            return true;
        } else {
            zeros = 0;
            for (;;) {
                const uint8_t e = LowestSetBitTable[r_.Word() & 0xFFF];
                if (e) {
                    zeros += e - 1u;
                    r_.pos += e;
                    return !Past();
                }
                zeros += 12;
                r_.pos += 12;
                if (Past()) return false;
            }
        }
    }

    // n bits, lowest first; at most 16 per look.
    bool Field(uint32_t n, uint64_t& v) {
        v = 0;
        for (uint32_t got = 0; got < n;) {
            const uint32_t take = std::min(16u, n - got);
            const uint64_t part = r_.Word() & ((1u << take) - 1);
            if (got < 63) v |= part << got;
            got += take;
            r_.pos += take;
            if (Past()) return false;
        }
        return true;
    }

    bool RunLength(int64_t& len) {
        uint32_t zeros;
        uint64_t v;
        if (!Prefix(zeros) || !Field(zeros, v)) return false;
        // A run of 2^31 or more passes any count.
        len = zeros > 30 ? INT64_MAX : (int64_t{1} << zeros) + static_cast<int64_t>(v);
        return true;
    }

    bool Value(uint8_t& out) {
        const uint32_t k = GolombParamTable[a_ * 4 + n_];
        uint32_t q;
        if (r_.Word() != 0) {
            if (!Prefix(q)) return false;
        } else {
            // Escape: the prefix length is a whole byte four bytes on.
            const uint64_t byte = r_.pos >> 3;
            q = r_.bits[byte + 4];
            r_.pos = (byte + 5) * 8;
            if (Past()) return false;
        }
        const uint32_t m = r_.Word() & ((1u << k) - 1);
        r_.pos += k;
        if (Past()) return false;
        const uint32_t v = (q << k) + m;
        out = static_cast<uint8_t>(v & 1 ? (v >> 1) + 1 : 0u - (v >> 1) - 1);
        a_ += v >> 1;
        if (Bounded) a_ = std::min(a_, 1023u);
        if (--n_ < 0) {
            a_ >>= 1;
            n_ = 3;
        }
        return true;
    }

    BitReader r_;
    uint64_t end_;
    uint32_t a_ = 0;
    int n_ = 3;
};

template <Scan S, class Sink>
void DecodeRaw(Sink sink, int32_t count, const uint8_t* bits) {
    GolombWalk<S, false>(bits, 0).Run(sink, count);
}

// The forms differ only in how the original held its pointers and
// prefetched; one body serves all three.
template <int Form>
void FirstPlaneBitScan(uint32_t* buffer, int32_t count, const uint8_t* bits) {
    DecodeRaw<Scan::Bits>(WordSink{buffer}, count, bits);
}
template <int Form>
void PlaneBitScan(uint8_t* buffer, int32_t count, const uint8_t* bits) {
    DecodeRaw<Scan::Bits>(ByteSink<false>{buffer}, count, bits);
}

template <class Sink>
bool DecodeBounded(Sink sink, int32_t count, const uint8_t* bits, size_t size) {
    if (count <= 0) return true;
    // Every read is at most 5 bytes past a position inside the stream.
    std::vector<uint8_t> padded(bits, bits + size);
    padded.resize(size + 8, 0);
    const int64_t done = GolombWalk<Scan::Table, true>(padded.data(), uint64_t{size} * 8).Run(sink, count);
    if (done < count) {
        for (int64_t i = done; i < count; ++i) sink.Put(i, 0);
        return false;
    }
    return true;
}

}  // namespace

void DecodeGolombFirstPlane(uint32_t* buffer, int32_t count, const uint8_t* bits) {
    DecodeRaw<Scan::Table>(WordSink{buffer}, count, bits);
}
void DecodeGolombPlane(uint8_t* buffer, int32_t count, const uint8_t* bits) {
    DecodeRaw<Scan::Table>(ByteSink<true>{buffer}, count, bits);
}

void DecodeGolombFirstPlaneBitScan(uint32_t* b, int32_t n, const uint8_t* s) { FirstPlaneBitScan<0>(b, n, s); }
void DecodeGolombFirstPlaneBitScanMmx(uint32_t* b, int32_t n, const uint8_t* s) { FirstPlaneBitScan<1>(b, n, s); }
void DecodeGolombFirstPlaneBitScanMmxExt(uint32_t* b, int32_t n, const uint8_t* s) { FirstPlaneBitScan<2>(b, n, s); }
void DecodeGolombPlaneBitScan(uint8_t* b, int32_t n, const uint8_t* s) { PlaneBitScan<0>(b, n, s); }
void DecodeGolombPlaneBitScanMmx(uint8_t* b, int32_t n, const uint8_t* s) { PlaneBitScan<1>(b, n, s); }
void DecodeGolombPlaneBitScanMmxExt(uint8_t* b, int32_t n, const uint8_t* s) { PlaneBitScan<2>(b, n, s); }

bool DecodeGolombFirstPlaneBounded(uint32_t* buffer, int32_t count, const uint8_t* bits, size_t size) {
    return DecodeBounded(WordSink{buffer}, count, bits, size);
}
bool DecodeGolombPlaneBounded(uint8_t* buffer, int32_t count, const uint8_t* bits, size_t size) {
    return DecodeBounded(ByteSink<true>{buffer}, count, bits, size);
}
