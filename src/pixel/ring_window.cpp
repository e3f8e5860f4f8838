/*
 * Expands groups of literals and window matches; each byte produced goes to the output and also
 * into the window at r, where later matches can copy it. The three decoders run the same loop and
 * differ in how they count flags, read a match and check bounds. To continue a stream, pass the
 * same window and the returned r to the next call. Flag bits left over are dropped on return, so
 * each call has to start at a flag byte.
 */
#include "pixel/ring_window.h"

#include <cstring>

namespace {
constexpr int32_t kMask = kRingWindowSize - 1;

// One item's bytes: a literal, or a match of `length` from `pos`.
inline void CopyMatch(uint8_t*& out, uint8_t* window, int32_t& r, int32_t pos, int32_t length) {
    // With r = 10, pos = 9 and length 4, bytes 9 to 12 are read, the last three just written, so
    // one byte fills four places; a block copy would read stale ones.
    for (int32_t k = 0; k < length; ++k) {
        // Written before the next read: a position just behind r repeats.
        const uint8_t c = window[pos];
        window[r] = c;
        *out++ = c;
        pos = (pos + 1) & kMask;
        r = (r + 1) & kMask;
    }
}
}  // namespace

int32_t RingWindowDecompress(uint8_t* out, const uint8_t* in, int32_t inSize, uint8_t* window, int32_t r) {
    const uint8_t* end = in + (inSize > 0 ? inSize : 0);
    uint32_t flags = 0;
    int left = 0;
    while (in < end) {
        if (left == 0) {
            flags = *in++;
            left = 8;
        }
        const bool match = flags & 1;
        flags >>= 1;
        --left;
        if (!match) {
            const uint8_t c = *in++;
            *out++ = c;
            window[r] = c;
            r = (r + 1) & kMask;
            continue;
        }
        // Bytes 0x34 0xA1 give pos 0x134, an index into the window and not a distance back, and
        // length 10 + 3 = 13.
        const int32_t pos = in[0] | (in[1] & 0x0F) << 8;
        int32_t length = (in[1] >> 4) + 3;
        in += 2;
        // Just the nibble 15 gives 18; the extra byte stretches that to 18..273.
        if (length == 18) length += *in++;
        CopyMatch(out, window, r, pos, length);
    }
    return r;
}

int32_t RingWindowDecompressWord(uint8_t* out, const uint8_t* in, int32_t inSize, uint8_t* window, int32_t r) {
    const uint8_t* end = in + (inSize > 0 ? inSize : 0);
    uint32_t flags = 0;  // the flag byte with a sentinel above it; 1 = used up
    while (in < end) {
        // Eight shifts bring the sentinel from 0x100 down to 1, which asks for the next flag byte
        // just as the initial 0 does.
        if (flags <= 1) flags = *in++ | 0x100u;
        const bool match = flags & 1;
        flags >>= 1;
        if (!match) {
            const uint8_t c = *in++;
            *out++ = c;
            window[r] = c;
            r = (r + 1) & kMask;
            continue;
        }
        // The copy allows an odd address; on a little-endian machine 0x34 0xA1 becomes 0xA134, the
        // same fields as in the bytewise form.
        uint16_t word;
        std::memcpy(&word, in, 2);
        in += 2;
        int32_t length = (word >> 12) + 3;
        if (length == 18) length += *in++;
        CopyMatch(out, window, r, word & kMask, length);
    }
    return r;
}

RingWindowResult RingWindowDecompressBounded(uint8_t* out, size_t outSize, const uint8_t* in, size_t inSize,
                                             uint8_t* window, int32_t r) {
    r &= kMask;
    size_t i = 0, o = 0;
    uint32_t flags = 0;
    int left = 0;
    while (i < inSize) {
        if (left == 0) {
            flags = in[i++];
            left = 8;
            if (i == inSize) return {r, o, false};  // its first item is missing
        }
        const bool match = flags & 1;
        flags >>= 1;
        --left;
        if (!match) {
            if (o == outSize) return {r, o, false};
            out[o++] = window[r] = in[i++];
            r = (r + 1) & kMask;
            continue;
        }
        if (inSize - i < 2) return {r, o, false};
        int32_t pos = in[i] | (in[i + 1] & 0x0F) << 8;
        size_t length = (in[i + 1] >> 4) + 3u;
        size_t need = 2;
        if (length == 18) {
            if (inSize - i < 3) return {r, o, false};
            length += in[i + 2];
            need = 3;
        }
        i += need;
        for (size_t k = 0; k < length; ++k) {
            // Tested for each byte, so a match can stop halfway; r and o then count just the bytes
            // that landed.
            if (o == outSize) return {r, o, false};
            out[o++] = window[r] = window[pos];
            pos = (pos + 1) & kMask;
            r = (r + 1) & kMask;
        }
    }
    return {r, o, true};
}
