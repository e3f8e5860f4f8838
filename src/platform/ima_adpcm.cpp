/*
 * Turns 16-bit samples into 4-bit codes and back, a block at a time. Both directions run on one
 * ImaChannelState per channel, a predicted sample and an index into the step table, and the
 * encoder moves its state by calling the decoder's own step, so the two stay equal after each
 * nibble. Block headers restart the predictor, which keeps errors from passing into the next
 * block.
 */
#include "platform/ima_adpcm.h"

#include <algorithm>
#include <cstring>

namespace platform {
namespace {

constexpr int16_t kStepTable[89] = {
    7,     8,     9,     10,    11,    12,    13,    14,    16,    17,    19,    21,    23,    25,    28,
    31,    34,    37,    41,    45,    50,    55,    60,    66,    73,    80,    88,    97,    107,   118,
    130,   143,   157,   173,   190,   209,   230,   253,   279,   307,   337,   371,   408,   449,   494,
    544,   598,   658,   724,   796,   876,   963,   1060,  1166,  1282,  1411,  1552,  1707,  1878,  2066,
    2272,  2499,  2749,  3024,  3327,  3660,  4026,  4428,  4871,  5358,  5894,  6484,  7132,  7845,  8630,
    9493,  10442, 11487, 12635, 13899, 15289, 16818, 18500, 20350, 22385, 24623, 27086, 29794, 32767};

// Indexed by the whole nibble; the two halves are equal because the sign bit does not affect the
// step. Small codes shrink it slowly, large ones grow it fast.
constexpr int8_t kIndexTable[16] = {-1, -1, -1, -1, 2, 4, 6, 8, -1, -1, -1, -1, 2, 4, 6, 8};

}  // namespace

int16_t ImaDecodeNibble(ImaChannelState& s, uint8_t nibble) {
    nibble &= 0x0F;
    int32_t step = kStepTable[s.index];
    // The step's eighth is added whatever the bits are. With index 8 the step is 16, so nibble 5
    // gives 2 + 4 + 16 = 22 and moves the index to 12.
    int32_t diff = step >> 3;
    if (nibble & 1) diff += step >> 2;
    if (nibble & 2) diff += step >> 1;
    if (nibble & 4) diff += step;
    s.predictor += (nibble & 8) ? -diff : diff;
    s.predictor = std::clamp(s.predictor, -32768, 32767);
    s.index = std::clamp(s.index + kIndexTable[nibble], 0, 88);
    return static_cast<int16_t>(s.predictor);
}

// Takes the step, its half and its quarter off the distance in turn, each setting a bit. With
// predictor 0 and index 8, sample 22 leaves 6 after the step of 16, skips 8, takes 4, and gives
// nibble 5.
uint8_t ImaEncodeSample(ImaChannelState& s, int16_t sample) {
    int32_t step = kStepTable[s.index];
    int32_t delta = int32_t(sample) - s.predictor;
    uint8_t nibble = 0;
    if (delta < 0) {
        nibble = 8;
        delta = -delta;
    }
    if (delta >= step) {
        nibble |= 4;
        delta -= step;
    }
    if (delta >= step >> 1) {
        nibble |= 2;
        delta -= step >> 1;
    }
    if (delta >= step >> 2) nibble |= 1;
    ImaDecodeNibble(s, nibble);
    return nibble;
}

uint32_t ImaSamplesPerBlock(uint32_t block_align, uint32_t channels) {
    if (channels < 1 || channels > 2 || block_align <= 4 * channels) return 0;
    // A stereo block of 1024 bytes has 1016 of data, thus 1016 * 2 / 2 + 1 = 1017 frames; the
    // extra one is the header's sample.
    uint32_t data = block_align - 4 * channels;
    if (data % (4 * channels) != 0) return 0;
    return data * 2 / channels + 1;
}

void ImaDecodeBlock(const uint8_t* block, uint32_t block_align, uint32_t channels, int16_t* out) {
    uint32_t spb = ImaSamplesPerBlock(block_align, channels);
    ImaChannelState st[2];
    for (uint32_t c = 0; c < channels; ++c) {
        const uint8_t* h = block + 4 * c;
        st[c].predictor = int16_t(uint16_t(h[0] | (h[1] << 8)));
        // The header byte can hold up to 255, but the step table ends at 88.
        st[c].index = std::min<int32_t>(h[2], 88);
        out[c] = static_cast<int16_t>(st[c].predictor);
    }
    const uint8_t* p = block + 4 * channels;
    // Groups of 4 bytes (8 samples) per channel in turn.
    for (uint32_t frame = 1; frame < spb; frame += 8) {
        for (uint32_t c = 0; c < channels; ++c) {
            for (uint32_t k = 0; k < 4; ++k) {
                uint8_t b = *p++;
                uint32_t f = frame + 2 * k;
                out[f * channels + c] = ImaDecodeNibble(st[c], b & 0x0F);
                out[(f + 1) * channels + c] = ImaDecodeNibble(st[c], b >> 4);
            }
        }
    }
}

void ImaEncodeBlock(const int16_t* in, uint32_t block_align, uint32_t channels, ImaChannelState* states,
                    uint8_t* block) {
    uint32_t spb = ImaSamplesPerBlock(block_align, channels);
    for (uint32_t c = 0; c < channels; ++c) {
        // The first sample is stored exactly, while the index goes on from the caller's state and
        // must be 0 to 88 on entry.
        states[c].predictor = in[c];
        uint8_t* h = block + 4 * c;
        h[0] = static_cast<uint8_t>(in[c] & 0xFF);
        h[1] = static_cast<uint8_t>((uint16_t(in[c]) >> 8) & 0xFF);
        h[2] = static_cast<uint8_t>(states[c].index);
        h[3] = 0;
    }
    uint8_t* p = block + 4 * channels;
    for (uint32_t frame = 1; frame < spb; frame += 8) {
        for (uint32_t c = 0; c < channels; ++c) {
            for (uint32_t k = 0; k < 4; ++k) {
                uint32_t f = frame + 2 * k;
                uint8_t lo = ImaEncodeSample(states[c], in[f * channels + c]);
                uint8_t hi = ImaEncodeSample(states[c], in[(f + 1) * channels + c]);
                *p++ = static_cast<uint8_t>(lo | (hi << 4));
            }
        }
    }
}

}  // namespace platform
