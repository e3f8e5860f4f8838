// Conversion of compressed WAVE data to 16-bit PCM, in place of the
// system's compression manager: IMA ADPCM block by block, Ogg Vorbis (format
// tags 0x674F-0x6751 and 0x676F-0x6771) pulled from the data by libvorbisfile.
#pragma once
#include <cstdint>
#include <memory>
#include <string>

#include "platform/sound_types.h"

namespace platform {

// A block conversion. Sizes round down to whole source blocks both ways.
class AudioConverter {
public:
    virtual ~AudioConverter() = default;
    const WAVEFORMATEX& OutputFormat() const { return output_; }
    // Source bytes that yield at most dest bytes; false when none do.
    virtual bool SourceBytesFor(uint32_t dest, uint32_t* source) const = 0;
    // Destination bytes that source bytes yield.
    virtual bool DestBytesFor(uint32_t source, uint32_t* dest) const = 0;
    // Converts the whole blocks of src that fit in dst.
    virtual bool Convert(const uint8_t* src, uint32_t src_len, uint8_t* dst, uint32_t dst_len, uint32_t* used,
                         uint32_t* produced) = 0;

protected:
    WAVEFORMATEX output_{};
};

// A converter for the "fmt " bytes given (at least 20 for IMA ADPCM); null
// when no codec here takes the format.
std::unique_ptr<AudioConverter> OpenBlockConverter(const uint8_t* fmt, uint32_t fmt_size);

bool IsVorbisFormatTag(uint16_t tag);

// Where a Vorbis decoder reads its Ogg bytes: a seekable range.
struct AudioByteSource {
    void* context = nullptr;
    uint32_t (*read)(void* context, void* dst, uint32_t count) = nullptr;
    // Seeks to an offset from the range's start; false when it cannot.
    bool (*seek)(void* context, uint32_t offset) = nullptr;
    uint32_t (*tell)(void* context) = nullptr;
    uint32_t size = 0;
};

class VorbisDecoder {
public:
    // Null when the bytes are not an Ogg Vorbis stream.
    static std::unique_ptr<VorbisDecoder> Open(const AudioByteSource& source);
    virtual ~VorbisDecoder() = default;
    // 16-bit PCM at the stream's rate and channels (from its header).
    const WAVEFORMATEX& OutputFormat() const { return output_; }
    // Fills dst with whole frames; fewer bytes only at the end (or on a
    // damaged stream, which ends there).
    virtual uint32_t Read(uint8_t* dst, uint32_t bytes) = 0;
    virtual bool Rewind() = 0;
    // True once the stream turned out damaged: a page that did not decode,
    // or an end with a page after it (what follows a damaged or cut page is
    // lost). Bytes after the last page that hold no page are no damage.
    virtual bool Damaged() const = 0;

protected:
    WAVEFORMATEX output_{};
};

// Encodes interleaved 16-bit frames (1 or 2 channels) as Ogg Vorbis at a
// quality from -0.1 to 1.0; false when the encoder refuses the parameters.
bool EncodeVorbis(const int16_t* samples, uint64_t frames, int channels, int rate, float quality, std::string* ogg);

}  // namespace platform
