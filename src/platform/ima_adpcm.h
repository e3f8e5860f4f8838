// IMA ADPCM (WAVE format 17), decoded and encoded by our own code: 4 bits a
// sample, 1 or 2 channels. A block starts with a 4-byte header per channel
// (the first sample, the step index, a zero byte); stereo data then
// alternates 4-byte groups of the left and the right channel, low nibble
// first.
#pragma once
#include <cstdint>

namespace platform {

struct ImaChannelState {
    int32_t predictor = 0;
    int32_t index = 0;
};

int16_t ImaDecodeNibble(ImaChannelState& state, uint8_t nibble);
// The nibble that brings the predictor nearest to sample; updates state as
// the decoder will.
uint8_t ImaEncodeSample(ImaChannelState& state, int16_t sample);

// Frames one block holds: (blockAlign - 4 * channels) * 2 / channels + 1;
// 0 when the block cannot hold a header and whole groups.
uint32_t ImaSamplesPerBlock(uint32_t block_align, uint32_t channels);

// Decodes one whole block into samples_per_block interleaved frames.
void ImaDecodeBlock(const uint8_t* block, uint32_t block_align, uint32_t channels, int16_t* out);
// Encodes samples_per_block interleaved frames into one block, carrying the
// step index of each channel across blocks.
void ImaEncodeBlock(const int16_t* in, uint32_t block_align, uint32_t channels, ImaChannelState* states,
                    uint8_t* block);

}  // namespace platform
