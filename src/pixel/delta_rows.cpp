/*
 * Rebuilds pixels from deltas along the row, kept as running sums, and from the row above, with
 * bytes wrapping modulo 256. One form works channel by channel, the other on two pixels per 64-bit
 * word, carrying its sums from round to round. In both, the row above is added to the output only
 * and never enters the running sums.
 */
#include "pixel/delta_rows.h"

namespace {

template <bool Alpha>
void ComposePlain(uint32_t* out, const uint32_t* above, const uint8_t* const* planes, int32_t width) {
    uint8_t s0 = 0, s1 = 0, s2 = 0, s3 = 0;
    for (int32_t x = 0; x < width; ++x) {
        const uint8_t d1 = planes[1][x];
        s0 = uint8_t(s0 + planes[0][x] + d1);
        s1 = uint8_t(s1 + d1);
        s2 = uint8_t(s2 + planes[2][x] + d1);
        const uint32_t a = above[x];
        // Uses s3 plus the new delta, the value s3 takes on the next line. Without alpha,
        // planes[3] is not read, so three planes suffice.
        const uint32_t alpha = Alpha ? uint8_t((a >> 24) + s3 + planes[3][x]) : 0xFFu;
        if (Alpha) s3 = uint8_t(s3 + planes[3][x]);
        out[x] = alpha << 24 | uint32_t(uint8_t((a >> 16) + s2)) << 16 | uint32_t(uint8_t((a >> 8) + s1)) << 8 |
                 uint8_t(a + s0);
    }
}

// Byte-wise addition of packed words (no carry between lanes).
inline uint64_t AddLanes(uint64_t a, uint64_t b) {
    constexpr uint64_t kLow = 0x7F7F7F7F7F7F7F7Full;
    // The low seven bits of a byte add without leaving it, and the top bits join by exclusive or.
    // 0xFF + 0x01 gives 0x80 from the low bits, and the top bits turn it into 0x00 with no carry
    // into the next lane.
    return ((a & kLow) + (b & kLow)) ^ ((a ^ b) & ~kLow);
}

// Packed delta of pixel x: the green delta spread to blue, green and red.
template <bool Alpha>
inline uint64_t PackedDelta(const uint8_t* const* planes, int32_t x) {
    const uint64_t own = uint64_t(planes[0][x]) | uint64_t(planes[2][x]) << 16 |
                         (Alpha ? uint64_t(planes[3][x]) << 24 : 0);
    // A byte times 0x010101 is that byte in three lanes, with alpha left alone: blue 3, green 10,
    // red 250 give 13, 10 and 4.
    return AddLanes(own, uint64_t(planes[1][x]) * 0x010101u);
}

template <bool Alpha>
void ComposePacked(uint32_t* out, const uint32_t* above, const uint8_t* const* planes, int32_t width) {
    const uint32_t alphaMask = Alpha ? 0 : 0xFF000000u;
    uint64_t sums = 0;  // the running sums of the last pixel built, one lane each
    int32_t x = 0;
    for (; x + 4 <= width; x += 4) {
        // Two pixels per 64-bit word: prefix sums within the round, then
        // the carried sums and the row above.
        const uint64_t d0 = PackedDelta<Alpha>(planes, x), d1 = PackedDelta<Alpha>(planes, x + 1);
        const uint64_t d2 = PackedDelta<Alpha>(planes, x + 2), d3 = PackedDelta<Alpha>(planes, x + 3);
        const uint64_t p01 = d0 | AddLanes(d0, d1) << 32;
        const uint64_t d01 = AddLanes(d0, d1);
        // With deltas 1, 2, 3, 4 in one lane, p01 holds 1, 3 and p23 holds 3 + 3, 3 + 7, that is
        // 6, 10.
        const uint64_t p23 = AddLanes(d01 | d01 << 32, d2 | AddLanes(d2, d3) << 32);
        const uint64_t carry = sums | sums << 32;
        const uint64_t s01 = AddLanes(p01, carry), s23 = AddLanes(p23, carry);
        uint64_t above01, above23;
        above01 = uint64_t(above[x]) | uint64_t(above[x + 1]) << 32;
        above23 = uint64_t(above[x + 2]) | uint64_t(above[x + 3]) << 32;
        const uint64_t r01 = AddLanes(above01, s01), r23 = AddLanes(above23, s23);
        out[x] = uint32_t(r01) | alphaMask;
        out[x + 1] = uint32_t(r01 >> 32) | alphaMask;
        out[x + 2] = uint32_t(r23) | alphaMask;
        out[x + 3] = uint32_t(r23 >> 32) | alphaMask;
        // The fourth pixel's sums start the next round or the single-pixel tail.
        sums = s23 >> 32;
    }
    for (; x < width; ++x) {
        sums = AddLanes(sums, PackedDelta<Alpha>(planes, x)) & 0xFFFFFFFFu;
        out[x] = uint32_t(AddLanes(above[x], sums)) | alphaMask;
    }
}

}  // namespace

void ComposeDeltaRows3(uint32_t* out, const uint32_t* above, const uint8_t* const* planes, int32_t width) {
    ComposePlain<false>(out, above, planes, width);
}
void ComposeDeltaRows4(uint32_t* out, const uint32_t* above, const uint8_t* const* planes, int32_t width) {
    ComposePlain<true>(out, above, planes, width);
}
void ComposeDeltaRows3Mmx(uint32_t* out, const uint32_t* above, const uint8_t* const* planes, int32_t width) {
    ComposePacked<false>(out, above, planes, width);
}
void ComposeDeltaRows4Mmx(uint32_t* out, const uint32_t* above, const uint8_t* const* planes, int32_t width) {
    ComposePacked<true>(out, above, planes, width);
}
