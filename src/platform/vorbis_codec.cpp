// Ogg Vorbis through libvorbisfile (decoding) and libvorbisenc (encoding).
#include <vorbis/codec.h>
#include <vorbis/vorbisenc.h>
#include <vorbis/vorbisfile.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <ctime>

#include "platform/audio_codec.h"

namespace platform {
namespace {

// Follows fread's convention: the result counts whole items of size bytes, not bytes. The request
// is multiplied out in 64 bits and capped, so it fits the source's 32-bit read.
size_t ReadCb(void* ptr, size_t size, size_t nmemb, void* ds) {
    auto* src = static_cast<AudioByteSource*>(ds);
    uint64_t want = uint64_t(size) * nmemb;
    // Also keeps the division at the end from dividing by zero.
    if (size == 0 || want == 0) return 0;
    if (want > 0x7FFFFFFF) want = 0x7FFFFFFF;
    uint32_t got = src->read(src->context, ptr, static_cast<uint32_t>(want));
    return got / size;
}

// Follows fseek's convention, 0 for success and -1 for refusal. The target is checked in 64 bits
// before it is narrowed: in a source of 1000 bytes, SEEK_END with -100 gives 900, 1000 itself is
// allowed, and 1001 is refused.
int SeekCb(void* ds, ogg_int64_t offset, int whence) {
    auto* src = static_cast<AudioByteSource*>(ds);
    int64_t base = 0;
    if (whence == SEEK_CUR) base = src->tell(src->context);
    else if (whence == SEEK_END) base = src->size;
    int64_t to = base + offset;
    if (to < 0 || to > int64_t(src->size)) return -1;
    return src->seek(src->context, static_cast<uint32_t>(to)) ? 0 : -1;
}

long TellCb(void* ds) {
    auto* src = static_cast<AudioByteSource*>(ds);
    return static_cast<long>(src->tell(src->context));
}

class VorbisFileDecoder final : public VorbisDecoder {
public:
    // The callbacks receive a pointer to the member copy source_, so the decoder must stay at one
    // address once Init has run.
    explicit VorbisFileDecoder(const AudioByteSource& source) : source_(source) {}
    ~VorbisFileDecoder() override {
        // A failed ov_open_callbacks leaves nothing to clear; a stream that opened but was then
        // refused by Init is still cleared here.
        if (open_) ov_clear(&file_);
    }

    bool Init() {
        // With no close callback, ov_clear leaves the source to its owner.
        ov_callbacks cb{ReadCb, SeekCb, nullptr, TellCb};
        if (ov_open_callbacks(&source_, &file_, nullptr, 0, cb) != 0) return false;
        open_ = true;
        vorbis_info* vi = ov_info(&file_, -1);
        if (!vi || vi->channels < 1 || vi->channels > 2 || vi->rate < 100 || vi->rate > 200000) return false;
        channels_ = vi->channels;
        // 16-bit PCM whatever the stream's quality: stereo at 44100 gives a block of 4 bytes and
        // 176400 bytes a second.
        output_ = WAVEFORMATEX{WAVE_FORMAT_PCM,
                               static_cast<uint16_t>(vi->channels),
                               static_cast<uint32_t>(vi->rate),
                               static_cast<uint32_t>(vi->rate * vi->channels * 2),
                               static_cast<uint16_t>(vi->channels * 2),
                               16,
                               0};
        return true;
    }

    // Fills dst with whole frames only: with 4-byte blocks, a request for 1003 bytes becomes 1000.
    // ov_read may give less than asked for, hence the loop; a shorter result means that the stream
    // ended or failed.
    uint32_t Read(uint8_t* dst, uint32_t bytes) override {
        bytes -= bytes % output_.nBlockAlign;
        uint32_t done = 0;
        int holes = 0;
        while (done < bytes && !ended_) {
            int section = 0;
            long n = ov_read(&file_, reinterpret_cast<char*>(dst + done), static_cast<int>(bytes - done), 0, 2, 1,
                             &section);
            if (n < 0) damaged_ = true;
            // A hole is a gap in the data after which decoding can go on. Up to 63 are passed over
            // in one call; the 64th ends the stream, as any other error does at once.
            if (n == OV_HOLE && ++holes < 64) continue;
            if (n <= 0) {
                // What follows the stream's end must hold no page: one that
                // does was lost to damage or a cut. Bytes without a page
                // (padding up to a size) lose nothing.
                if (n == 0 && PageStartsAfter(ov_raw_tell(&file_))) damaged_ = true;
                ended_ = true;
                break;
            }
            vorbis_info* vi = ov_info(&file_, section);
            // The bytes just decoded are not added to done, so the caller never gets samples in
            // the other layout.
            if (!vi || vi->channels != channels_) {
                // A chained stream that changes its layout ends here.
                ended_ = true;
                break;
            }
            done += static_cast<uint32_t>(n);
        }
        return done - done % output_.nBlockAlign;
    }

    bool Rewind() override {
        // Only the end is forgotten; damage once seen stays reported.
        ended_ = false;
        return ov_raw_seek(&file_, 0) == 0;
    }

    bool Damaged() const override { return damaged_; }

private:
    // True when an Ogg page's capture pattern begins at or after the offset;
    // the source is left where it was.
    bool PageStartsAfter(ogg_int64_t from) {
        if (from < 0 || from >= ogg_int64_t{source_.size}) return false;
        // libvorbisfile reads through this same source, so its position must be put back after the
        // search.
        const uint32_t kept = source_.tell(source_.context);
        if (!source_.seek(source_.context, static_cast<uint32_t>(from))) return true;  // unread: taken as lost
        static constexpr char kCapture[] = {'O', 'g', 'g', 'S'};
        char block[4096 + 3];
        size_t carried = 0;  // the last bytes of the block before, for a pattern across two
        bool found = false;
        for (;;) {
            const uint32_t got = source_.read(source_.context, block + carried, 4096);
            if (got == 0) break;
            const size_t have = carried + got;
            if (std::search(block, block + have, kCapture, kCapture + 4) != block + have) {
                found = true;
                break;
            }
            // Three bytes are enough for a four-byte pattern: if one block ends in "Og" and the
            // next begins with "gS", the carried bytes complete it. After a very short read there
            // may be fewer than three to keep.
            carried = std::min<size_t>(3, have);
            std::memmove(block, block + have - carried, carried);
        }
        source_.seek(source_.context, kept);
        return found;
    }

    AudioByteSource source_;
    OggVorbis_File file_{};
    bool open_ = false;
    bool ended_ = false;
    bool damaged_ = false;
    int channels_ = 0;
};

}  // namespace

std::unique_ptr<VorbisDecoder> VorbisDecoder::Open(const AudioByteSource& source) {
    auto d = std::make_unique<VorbisFileDecoder>(source);
    if (!d->Init()) return nullptr;
    return d;
}

// Takes interleaved samples, with frames counted per channel. Every failure returns before ogg is
// cleared, so the caller's string is then unchanged.
bool EncodeVorbis(const int16_t* samples, uint64_t frames, int channels, int rate, float quality, std::string* ogg) {
    if (channels < 1 || channels > 2 || !ogg) return false;
    vorbis_info vi;
    vorbis_info_init(&vi);
    if (vorbis_encode_init_vbr(&vi, channels, rate, quality) != 0) {
        vorbis_info_clear(&vi);
        return false;
    }
    vorbis_comment vc;
    vorbis_comment_init(&vc);
    vorbis_dsp_state vd;
    vorbis_block vb;
    vorbis_analysis_init(&vd, &vi);
    vorbis_block_init(&vd, &vb);
    ogg_stream_state os;
    ogg_stream_init(&os, 0x6272756D);  // a fixed serial keeps the output reproducible
    ogg_packet header, comment, code;
    // The three header packets must come first and in this order. Flushing them before any audio
    // goes in makes the audio start on a page of its own.
    vorbis_analysis_headerout(&vd, &vc, &header, &comment, &code);
    ogg_stream_packetin(&os, &header);
    ogg_stream_packetin(&os, &comment);
    ogg_stream_packetin(&os, &code);
    ogg->clear();
    ogg_page page;
    // A page points into the stream's own buffers, so it is copied out before the next call on the
    // stream.
    auto put_page = [&]() {
        ogg->append(reinterpret_cast<const char*>(page.header), page.header_len);
        ogg->append(reinterpret_cast<const char*>(page.body), page.body_len);
    };
    while (ogg_stream_flush(&os, &page)) put_page();

    uint64_t at = 0;
    bool eos = false;
    while (!eos) {
        // 2500 frames go in as 1024, 1024 and 452; the next round finds 0 left, which tells the
        // encoder that the input has ended.
        uint64_t n = frames - at;
        if (n > 1024) n = 1024;
        if (n == 0) {
            vorbis_analysis_wrote(&vd, 0);
        } else {
            float** buf = vorbis_analysis_buffer(&vd, static_cast<int>(n));
            for (uint64_t i = 0; i < n; ++i)
                for (int c = 0; c < channels; ++c) buf[c][i] = samples[(at + i) * channels + c] / 32768.0f;
            vorbis_analysis_wrote(&vd, static_cast<int>(n));
            at += n;
        }
        // Takes out every block that is ready before more samples go in; one round may yield none
        // or several.
        while (vorbis_analysis_blockout(&vd, &vb) == 1) {
            vorbis_analysis(&vb, nullptr);
            vorbis_bitrate_addblock(&vb);
            ogg_packet op;
            while (vorbis_bitrate_flushpacket(&vd, &op)) {
                ogg_stream_packetin(&os, &op);
                // Gives a page only once enough data has gathered or the last packet is in.
                while (!eos && ogg_stream_pageout(&os, &page)) {
                    put_page();
                    if (ogg_page_eos(&page)) eos = true;
                }
            }
        }
        // Ends the loop even if no page carried the end mark.
        if (n == 0 && !eos) {
            while (ogg_stream_flush(&os, &page)) put_page();
            eos = true;
        }
    }
    // The block and the analysis state refer to vi, so it is cleared last.
    ogg_stream_clear(&os);
    vorbis_block_clear(&vb);
    vorbis_dsp_clear(&vd);
    vorbis_comment_clear(&vc);
    vorbis_info_clear(&vi);
    return true;
}

}  // namespace platform
