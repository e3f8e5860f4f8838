/*
 * Turns a sound stream into PCM on demand. Open reads the WAV header and settles on one mode: PCM
 * is read straight from wav_, while IMA ADPCM and Ogg data go through a codec into a ring buffer.
 * In the converting modes ReadConverted empties the ring and calls ConvertBlock only once nothing
 * is left in it, so decoding runs no further ahead than one block. The mode decides which members
 * exist, so methods test it before they touch the ring or a codec. Until an Open succeeds, Read
 * gives 0 bytes and Seek does nothing.
 */
#include "sound/pcm_decoder.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "core/builtin_factories.h"
#include "platform/audio_codec.h"
#include "sound/ring_buffer.h"
#include "sound/wav_stream.h"
#include "store/stream_mng.h"

KEST_BUILTIN_FACTORY(KestPcmDecoder);

namespace {

// Conversions in a row that may add nothing before a read gives up: data
// that yields no samples (a loop start past the end, IMA data shorter than
// its sample count) must not spin forever.
constexpr int kMaxIdleTurns = 2;

const KestLocalACMHolder g_local_acm("vorbis.acm");

uint32_t WavRead(void* context, void* dst, uint32_t count) {
    return static_cast<KestWavStream*>(context)->Read(dst, count);
}
// The codec needs a success flag, so the position is compared after the move: a stream that ended
// up elsewhere than asked counts as a failed seek.
bool WavSeek(void* context, uint32_t offset) {
    auto* wav = static_cast<KestWavStream*>(context);
    wav->Seek(offset);
    return wav->GetPos() == offset;
}
uint32_t WavTell(void* context) { return static_cast<KestWavStream*>(context)->GetPos(); }

}  // namespace

KestLocalACMHolder::KestLocalACMHolder(const char*) {}
KestLocalACMHolder::~KestLocalACMHolder() = default;

// Defined here and not in the header, because the unique_ptr members need the complete codec and
// ring types, which the header only declares.
KestPcmDecoder::KestPcmDecoder() = default;

KestPcmDecoder::~KestPcmDecoder() { Close(); }

const WAVEFORMATEX* KestPcmDecoder::SourceFormat() const { return wav_ ? wav_->FormatHeader() : nullptr; }

// Samples in one compressed block, per channel: the little-endian 16-bit field that follows the 18
// bytes of WAVEFORMATEX in an IMA ADPCM header. Bytes F9 07 give 0x07F9 = 2041. Used in block mode
// only, as other formats need not have this field.
uint32_t KestPcmDecoder::SamplesPerBlock() const {
    const uint8_t* f = wav_ ? wav_->Format() : nullptr;
    return f ? uint32_t(f[18] | (f[19] << 8)) : 0;
}

// Can be called again on a used decoder, since Close drops the earlier codec and buffers first.
// The loop settings are left alone and carry over to the new sound.
int KestPcmDecoder::Open(IGStream* source) {
    Close();
    mode_ = Mode::kNone;
    damaged_ = false;
    output_ = WAVEFORMATEX{};
    wav_ = ref_ptr<KestWavStream>(new KestWavStream());
    wav_->ParseRiff(source);
    const WAVEFORMATEX* src = SourceFormat();
    // Nothing to play is refused here: a looping read of it would never end.
    if (!src || wav_->DataSize() == 0) return E_FAIL;

    if (src->wFormatTag == WAVE_FORMAT_PCM) {
        std::memcpy(&output_, src, sizeof(output_));
        mode_ = Mode::kPass;
        return 0;
    }

    char magic[4] = {};
    wav_->Seek(0);
    bool ogg = wav_->Read(magic, 4) == 4 && std::memcmp(magic, "OggS", 4) == 0;
    // Back to the first data byte, since both codecs must see the data from its beginning,
    // including the four bytes just tested.
    wav_->Seek(0);
    if (src->wFormatTag == WAVE_FORMAT_IMA_ADPCM) {
        converter_ = platform::OpenBlockConverter(wav_->Format(), wav_->FormatSize());
        if (!converter_) return E_FAIL;
        output_ = converter_->OutputFormat();
        // Asked in both directions: first how much source suits the 100000 bytes aimed at, then
        // how much PCM that source gives. The output buffer takes the second answer, so it fits
        // what the codec produces.
        uint32_t source_block = 0, destination_block = 0;
        if (!converter_->SourceBytesFor(kDestinationBlock, &source_block) ||
            !converter_->DestBytesFor(source_block, &destination_block)) {
            Close();
            return E_FAIL;
        }
        source_block_ = source_block;
        destination_block_ = destination_block;
        mode_ = Mode::kBlock;
    } else if (ogg) {
        // Vorbis carries its own tags; any compressed format whose data is
        // an Ogg stream goes to the Vorbis codec, as the local driver was
        // tried first for every compressed sound.
        platform::AudioByteSource bytes{wav_.get(), WavRead, WavSeek, WavTell, wav_->DataSize()};
        vorbis_ = platform::VorbisDecoder::Open(bytes);
        if (!vorbis_) {
            Close();
            return E_FAIL;
        }
        output_ = vorbis_->OutputFormat();
        // Rounded down to whole sample frames, so that a full read never splits one. With 6-byte
        // frames 100000 leaves a remainder of 4 and the block becomes 99996.
        destination_block_ = kDestinationBlock - kDestinationBlock % output_.nBlockAlign;
        mode_ = Mode::kVorbis;
    } else {
        return E_FAIL;
    }
    // In Vorbis mode source_block_ is still 0 from Close and this buffer stays empty; that codec
    // fetches its own input through the callbacks.
    source_buffer_.assign(source_block_, 0);
    destination_buffer_.assign(destination_block_, 0);
    // One conversion adds at most destination_block_ bytes and starts only on an empty ring, so
    // twice that size always has room.
    ring_ = std::make_unique<KestRingBuffer>(static_cast<int32_t>(2 * destination_block_));
    return 1;
}

int KestPcmDecoder::OpenFile(const char* name) {
    ref_ptr<IGStream> s = OpenStream(name);
    if (!s) return E_FAIL;
    return Open(s.get());
}

int KestPcmDecoder::Close() {
    // The codecs go before the stream is closed, because the Vorbis decoder was given callbacks
    // that read from wav_. damaged_ and output_ keep their values until the next Open.
    converter_.reset();
    vorbis_.reset();
    if (wav_) wav_->Close();
    source_buffer_.clear();
    source_buffer_.shrink_to_fit();
    destination_buffer_.clear();
    destination_buffer_.shrink_to_fit();
    ring_.reset();
    source_block_ = destination_block_ = 0;
    mode_ = Mode::kNone;
    return 0;
}

// The label is looked up now and not when the loop happens, so call this after Open; with no
// stream yet, the loop start becomes 0.
int KestPcmDecoder::SetLoop(bool loop) {
    int at = wav_ ? wav_->FindLabel("loop") : -1;
    return SetLoopAt(loop, at < 0 ? 0 : at);
}

// Only stores the wish. The read position stays where it is, and the start is used when a read
// runs into the end of the data.
int KestPcmDecoder::SetLoopAt(bool loop, int start_sample) {
    loop_ = loop;
    loop_start_ = start_sample;
    return 0;
}

namespace {

// The byte offset of a sample in PCM data, on a block boundary (unsigned
// 32-bit, as the file's sizes are).
uint32_t PcmByteOffset(const WAVEFORMATEX* f, uint32_t sample) {
    // For 16-bit stereo, sample 1000 gives 16 * 2 * 1000 / 8 = 4000 bytes, already a multiple of
    // the 4-byte frame. A header with a block size of 0 gets the sample number back as the offset.
    uint32_t bytes = uint32_t(f->wBitsPerSample) * f->nChannels * sample / 8;
    return f->nBlockAlign ? f->nBlockAlign * (bytes / f->nBlockAlign) : sample;
}

}  // namespace

int KestPcmDecoder::Seek(uint32_t sample) {
    if (mode_ == Mode::kPass) {
        const WAVEFORMATEX* f = SourceFormat();
        if (f->nBlockAlign) wav_->Seek(PcmByteOffset(f, sample));
    } else if (mode_ == Mode::kBlock || mode_ == Mode::kVorbis) {
        // The ring still holds PCM from the old position, which would be heard before the new one.
        ring_->Clear();
        SeekConverted(sample);
    }
    return 0;
}

// Moves the source only, so the ring must be empty already: Seek clears it and ReadConverted comes
// here once it has run dry. With 1024-byte blocks of 2041 samples, sample 5000 lies in block 2, so
// reading resumes at byte 2048, which is sample 4082.
void KestPcmDecoder::SeekConverted(uint32_t sample) {
    if (mode_ == Mode::kBlock) {
        // The block holding the sample; its earlier samples are decoded too.
        wav_->Seek(SourceFormat()->nBlockAlign * (sample / SamplesPerBlock()));
    } else {
        // The sample number plays no part here: Vorbis restarts from the beginning.
        vorbis_->Rewind();
    }
}

int KestPcmDecoder::Read(void* dst, int bytes) {
    if (bytes <= 0 || !dst) return 0;
    auto* out = static_cast<uint8_t*>(dst);
    switch (mode_) {
    case Mode::kPass: return ReadPass(out, bytes);
    case Mode::kBlock:
    case Mode::kVorbis: return ReadConverted(out, bytes);
    case Mode::kNone: break;
    }
    return 0;
}

int KestPcmDecoder::ReadPass(uint8_t* dst, int bytes) {
    uint32_t remaining = static_cast<uint32_t>(bytes);
    int idle = 0;
    while (remaining > 0) {
        uint32_t got = wav_->Read(dst, remaining);
        dst += got;
        if (got < remaining) {
            // remaining has not been lowered by this read yet, hence the added got: 1000 bytes
            // asked and 600 found return 1000 - 1000 + 600 = 600.
            if (!loop_) return static_cast<int>(bytes - remaining + got);
            wav_->Seek(PcmByteOffset(SourceFormat(), static_cast<uint32_t>(loop_start_)));
        }
        remaining -= got;
        // One empty read is normal when the last one stopped exactly at the end, as the seek above
        // then brings data. A second in a row means the loop start has nothing to give either.
        if (got == 0) {
            if (++idle >= kMaxIdleTurns) return static_cast<int>(bytes - remaining);
        } else {
            idle = 0;
        }
    }
    return bytes;
}

// Sets *ended when the source has no more to give, but returns true even then; false is kept for a
// codec error. The result may add nothing to the ring, which the caller counts as an idle turn.
bool KestPcmDecoder::ConvertBlock(bool* ended) {
    if (mode_ == Mode::kVorbis) {
        uint32_t got = vorbis_->Read(destination_buffer_.data(), destination_block_);
        if (got < destination_block_) *ended = true;
        if (vorbis_->Damaged()) damaged_ = true;
        ring_->AddData(destination_buffer_.data(), static_cast<int32_t>(got));
        return true;
    }
    const WAVEFORMATEX* f = SourceFormat();
    const uint32_t align = f->nBlockAlign;
    const uint32_t spb = SamplesPerBlock();
    const uint32_t before = wav_->GetPos();
    uint32_t got = wav_->Read(source_buffer_.data(), source_block_);
    // A zeroed tail completes a last partial block (only that much is
    // cleared: a short looping sound converts often).
    uint32_t blocks = (got + align - 1) / align;
    std::fill(source_buffer_.begin() + got, source_buffer_.begin() + blocks * align, 0);
    got = blocks * align;
    // -1 means no limit. Otherwise it is the number of samples of this conversion that belong to
    // the sound.
    int64_t keep = -1;
    const uint64_t done_blocks = (uint64_t(before) + got) / align;
    if (wav_->HasFact() && done_blocks * spb >= wav_->FactSamples()) {
        // The last block is kept up to the file's sample count.
        *ended = true;
        // With 5000 samples declared, 2041 per block and the third block just read, 5000 - 2 *
        // 2041 = 918 samples are kept. A later read past that count gives a negative number, which
        // the clamp turns into 0.
        int64_t left = int64_t(wav_->FactSamples()) - int64_t(done_blocks - blocks) * spb;
        keep = std::clamp<int64_t>(left, 0, int64_t(blocks) * spb);
    }
    if (wav_->GetPos() >= wav_->DataSize()) *ended = true;
    if (got == 0) return true;
    uint32_t used = 0, produced = 0;
    if (!converter_->Convert(source_buffer_.data(), got, destination_buffer_.data(), destination_block_, &used,
                             &produced)) {
        damaged_ = true;
        return false;
    }
    // What the codec did not take is read again next time.
    if (used < got) wav_->Seek(before + used);
    uint32_t add = produced;
    if (keep >= 0) add = static_cast<uint32_t>(std::min<int64_t>(produced, keep * output_.nBlockAlign));
    ring_->AddData(destination_buffer_.data(), static_cast<int32_t>(add));
    return true;
}

// Each turn refills an empty ring, then copies out what it can. ended lives for one call only: a
// later read at the end converts once more, gets nothing and finds the end again.
int KestPcmDecoder::ReadConverted(uint8_t* dst, int bytes) {
    bool ended = false;
    int remaining = bytes;
    int idle = 0;
    while (remaining > 0) {
        if (ring_->GetFill() == 0) {
            if (ended && loop_) {
                // The loop start counts at block granularity for IMA ADPCM;
                // other codecs start again at the beginning.
                SeekConverted(static_cast<uint32_t>(std::max(loop_start_, 0)));
                ended = false;
                continue;
            }
            if (!ended) {
                // A codec failure makes the whole call return 0, even if earlier turns have
                // already put bytes into dst.
                if (!ConvertBlock(&ended)) return 0;
                if (ring_->GetFill() == 0) {
                    // idle is not reset by the jump to the loop start, so a loop that yields
                    // nothing stops at its second empty conversion.
                    if (++idle >= kMaxIdleTurns) return bytes - remaining;
                } else {
                    idle = 0;
                }
            }
        }
        int got = ring_->ReadData(dst, remaining);
        dst += got;
        remaining -= got;
        if (remaining == 0) return bytes;
        if (!loop_ && ended && got == 0) return bytes - remaining;
    }
    return bytes;
}

// Worked out from the size and average byte rate of the source, not of the output: 88200 bytes at
// 176400 per second give 500 ms.
int KestPcmDecoder::GetLengthMs() {
    const WAVEFORMATEX* f = SourceFormat();
    if (!f || f->nAvgBytesPerSec == 0) return 0;
    return static_cast<int>(std::trunc(double(wav_->DataSize()) / f->nAvgBytesPerSec * 1000.0));
}

// Two seconds of 16-bit stereo at 44100 Hz are 4 * 44100 * 2 = 352800 bytes. The clamp keeps long
// times within an int and turns negative ones into 0. For IMA ADPCM the converter then adjusts the
// figure to what it really delivers for that much source.
int KestPcmDecoder::BytesForSeconds(int seconds) {
    int64_t b = int64_t(output_.nBlockAlign) * output_.nSamplesPerSec * seconds;
    b = std::clamp<int64_t>(b, 0, 0x7FFFFFFF);
    if (mode_ != Mode::kBlock) return static_cast<int>(b);
    uint32_t source = 0, dest = 0;
    if (!converter_->SourceBytesFor(static_cast<uint32_t>(b), &source) || !converter_->DestBytesFor(source, &dest))
        return 0;
    return static_cast<int>(dest);
}

// Undecodable data shows up only as it is read, so the answer can change between Open and the last
// Read.
KestPcmDamage KestPcmDecoder::GetDamage() {
    KestPcmDamage damage;
    if (wav_ && wav_->CutShort()) {
        damage.cut_short = true;
        damage.file_bytes = wav_->FileBytes();
        damage.declared_bytes = wav_->DeclaredBytes();
    }
    damage.undecodable = damaged_;
    return damage;
}
