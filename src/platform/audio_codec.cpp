/*
 * Checks a format header and, for IMA ADPCM, builds a converter that turns fixed-size source
 * blocks into fixed-size blocks of 16-bit PCM. The sizing methods and Convert all count in whole
 * blocks from the same two sizes, so a buffer sized by one suits the other. No state passes from
 * block to block or call to call.
 */
#include "platform/audio_codec.h"

#include <algorithm>
#include <cstring>

#include "platform/ima_adpcm.h"

namespace platform {
namespace {

class ImaConverter final : public AudioConverter {
public:
    // One decoded block is spb frames of two bytes per channel: 505 samples in stereo make 2020
    // bytes.
    ImaConverter(uint32_t block_align, uint32_t channels, uint32_t rate, uint32_t spb)
        : block_align_(block_align), channels_(channels), out_block_(spb * channels * 2) {
        output_ = WAVEFORMATEX{WAVE_FORMAT_PCM, static_cast<uint16_t>(channels), rate, rate * channels * 2,
                               static_cast<uint16_t>(channels * 2), 16, 0};
    }

    bool SourceBytesFor(uint32_t dest, uint32_t* source) const override {
        // Rounds down: 5000 bytes of room at 2020 a block asks for 2 source blocks.
        uint32_t blocks = dest / out_block_;
        if (blocks == 0) return false;
        *source = blocks * block_align_;
        return true;
    }
    bool DestBytesFor(uint32_t source, uint32_t* dest) const override {
        uint32_t blocks = source / block_align_;
        // The product is taken in 64 bits so that it cannot wrap before the comparison; results
        // over 0x7FFFFFFF are refused.
        if (blocks == 0 || uint64_t(blocks) * out_block_ > 0x7FFFFFFF) return false;
        *dest = blocks * out_block_;
        return true;
    }
    bool Convert(const uint8_t* src, uint32_t src_len, uint8_t* dst, uint32_t dst_len, uint32_t* used,
                 uint32_t* produced) override {
        // The scarcer side sets the count, and a partial block is left unread. With no whole block
        // the call still returns true, so progress shows only in used and produced.
        uint32_t blocks = std::min(src_len / block_align_, dst_len / out_block_);
        for (uint32_t b = 0; b < blocks; ++b) {
            ImaDecodeBlock(src + b * block_align_, block_align_, channels_,
                           reinterpret_cast<int16_t*>(dst + b * out_block_));
        }
        *used = blocks * block_align_;
        *produced = blocks * out_block_;
        return true;
    }

private:
    uint32_t block_align_;
    uint32_t channels_;
    uint32_t out_block_;
};

}  // namespace

std::unique_ptr<AudioConverter> OpenBlockConverter(const uint8_t* fmt, uint32_t fmt_size) {
    if (!fmt || fmt_size < 20) return nullptr;
    WAVEFORMATEX f;
    std::memcpy(&f, fmt, sizeof(f));
    // Samples per block is a little-endian 16-bit field right after the 18 bytes of the basic
    // format, hence the minimum of 20.
    uint16_t spb = static_cast<uint16_t>(fmt[18] | (fmt[19] << 8));
    if (f.wFormatTag != WAVE_FORMAT_IMA_ADPCM || f.wBitsPerSample != 4) return nullptr;
    if (f.nSamplesPerSec == 0 || f.nSamplesPerSec > 200000) return nullptr;
    // The header's count must equal the one computed from block size and channels. Output blocks
    // are spaced by spb, but ImaDecodeBlock is not told it, so a differing count would put the
    // decoded blocks out of step with their room.
    uint32_t expect = ImaSamplesPerBlock(f.nBlockAlign, f.nChannels);
    if (expect == 0 || spb != expect) return nullptr;
    return std::make_unique<ImaConverter>(f.nBlockAlign, f.nChannels, f.nSamplesPerSec, spb);
}

bool IsVorbisFormatTag(uint16_t tag) {
    return (tag >= 0x674F && tag <= 0x6751) || (tag >= 0x676F && tag <= 0x6771);
}

}  // namespace platform
