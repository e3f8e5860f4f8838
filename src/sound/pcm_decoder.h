// The decoder every sound object reads its PCM through: PCM passes through,
// IMA ADPCM and Ogg Vorbis are converted by the platform's codecs, the
// converted bytes waiting in a ring until read.
#pragma once
#include <cstdint>
#include <memory>
#include <vector>

#include "core/ref_counter.h"
#include "core/ref_ptr.h"
#include "platform/sound_types.h"
#include "sound/wav_stream.h"
#include "store/stream.h"

namespace platform {
class AudioConverter;
class VorbisDecoder;
}  // namespace platform
class KestRingBuffer;

// What a decoder found wrong with its data, at its open and as far as it
// has read; what is there is still played.
struct KestPcmDamage {
    // The file ends before the bytes its header gives.
    bool cut_short = false;
    uint64_t file_bytes = 0;
    uint64_t declared_bytes = 0;
    // A part of the data did not decode (a damaged page or block, or a cut
    // inside the coded data): what came before it was read.
    bool undecodable = false;
};

class IGPcmDecoder : public IUnknown {
public:
    // 0 ready (PCM passes through), 1 ready (converting), E_FAIL otherwise.
    virtual int Open(IGStream* source) = 0;
    virtual int OpenFile(const char* name) = 0;
    virtual int Close() = 0;
    // Loops to the file's "loop" label, or to sample 0 without one.
    virtual int SetLoop(bool loop) = 0;
    virtual int SetLoopAt(bool loop, int start_sample) = 0;
    virtual int Seek(uint32_t sample) = 0;
    // Up to bytes of PCM; fewer only at the end of a sound that does not
    // loop (or of data that yields nothing more); 0 after a conversion failure.
    virtual int Read(void* dst, int bytes) = 0;
    virtual const WAVEFORMATEX* GetFormat() = 0;
    virtual int GetLengthMs() = 0;
    virtual int BytesForSeconds(int seconds) = 0;
    // Asked by whoever plays what it decodes, so that the damage is named
    // whichever decoder it was given.
    virtual KestPcmDamage GetDamage() = 0;

protected:
    ~IGPcmDecoder() = default;
};

class KestPcmDecoder : public kest_unknown<IGPcmDecoder> {
public:
    // Bytes of PCM one conversion aims at.
    static constexpr uint32_t kDestinationBlock = 100000;

    KestPcmDecoder();
    ~KestPcmDecoder() override;

    int Open(IGStream* source) override;
    int OpenFile(const char* name) override;
    int Close() override;
    int SetLoop(bool loop) override;
    int SetLoopAt(bool loop, int start_sample) override;
    int Seek(uint32_t sample) override;
    int Read(void* dst, int bytes) override;
    const WAVEFORMATEX* GetFormat() override { return &output_; }
    int GetLengthMs() override;
    int BytesForSeconds(int seconds) override;
    KestPcmDamage GetDamage() override;

    KestWavStream* GetWavStream() const { return wav_.get(); }
    // True once the data turned out damaged: a conversion failed, or the
    // codec met a page it could not decode. What came before it was read.
    bool IsDamaged() const { return damaged_; }

private:
    enum class Mode { kNone, kPass, kBlock, kVorbis };
    int ReadPass(uint8_t* dst, int bytes);
    int ReadConverted(uint8_t* dst, int bytes);
    // One conversion into the ring; false when the codec failed.
    bool ConvertBlock(bool* ended);
    void SeekConverted(uint32_t sample);
    const WAVEFORMATEX* SourceFormat() const;
    uint32_t SamplesPerBlock() const;

    Mode mode_ = Mode::kNone;
    bool loop_ = false;
    bool damaged_ = false;
    int32_t loop_start_ = 0;
    ref_ptr<KestWavStream> wav_;
    WAVEFORMATEX output_{};
    std::unique_ptr<platform::AudioConverter> converter_;
    std::unique_ptr<platform::VorbisDecoder> vorbis_;
    uint32_t source_block_ = 0;
    std::vector<uint8_t> source_buffer_;
    uint32_t destination_block_ = 0;
    std::vector<uint8_t> destination_buffer_;
    std::unique_ptr<KestRingBuffer> ring_;
};

// The codec-driver holder of the original design: our codecs live in the
// platform layer, so it loads nothing.
class KestLocalACMHolder {
public:
    explicit KestLocalACMHolder(const char* codec_file);
    virtual ~KestLocalACMHolder();
    bool IsLoaded() const { return false; }
};
