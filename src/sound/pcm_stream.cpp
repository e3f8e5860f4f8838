/*
 * Streams decoded sound through a looping DirectSound buffer that is written ahead of its play
 * cursor. PlayFrom hangs a KestPcmStreamJob under the device's root job; the job calls Begin when
 * attached, Tick on update and End when detached. Tick sets the fade level, then has Refill clear
 * what was played and decode more through WriteAhead. written_ and played_ count bytes since
 * Begin, and their difference is the sound still waiting in the buffer. Open or OpenFile must
 * succeed before PlayFrom, and Stop only asks for a fade-out that later Ticks carry out.
 */
#include "sound/pcm_stream.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <vector>

#include "core/diag.h"
#include "core/root_job.h"
#include "core/sjis.h"
#include "platform/clock.h"
#include "sound/pcm_decoder.h"
#include "sound/pcm_device.h"
#include "sound/volume.h"
#include "store/stream_mng.h"

void KestPcmStreamJob::OnAttach() {
    if (stream_) stream_->Begin();
}

void KestPcmStreamJob::OnUpdate() {
    // Tick has mostly run End itself by the time it returns false. OnDetach may run it again,
    // which is harmless because End touches the buffer only while playing_ is set.
    if (stream_ && !stream_->Tick()) Detach();
}

void KestPcmStreamJob::OnDetach() {
    if (stream_) stream_->End();
    stream_ = nullptr;
}

KestPcmStream::KestPcmStream(KestPcmDevice* device) : device_(device) {}

KestPcmStream::~KestPcmStream() {
    // The job holds a plain pointer to this stream, so Close has to clear it, through DropJob,
    // before the stream goes away.
    Close();
    device_->Unregister(this);
}

int KestPcmStream::Open(IGStream* source, IGPcmDecoder* given) {
    Close();
    ref_ptr<IGPcmDecoder> decoder = DecoderOrNew(given);
    // decoder_ is set only on success; after a failure the stream stays closed, as Close left it.
    if (!decoder || FAILED(decoder->Open(source))) return E_FAIL;
    decoder_ = decoder;
    name_.clear();
    damage_told_ = false;
    open_ = true;
    return 0;
}

int KestPcmStream::OpenFile(const char* name, IGPcmDecoder* given) {
    ref_ptr<IGStream> s = OpenStream(name);
    if (!s) {
        NoteMissingSoundFile(name);
        return E_FAIL;
    }
    // Made here, so that what the decoder found in the file can be told.
    ref_ptr<IGPcmDecoder> decoder = DecoderOrNew(given);
    const int r = Open(s.get(), decoder.get());
    NoteSoundFileProblems(name, r, decoder.get());
    // Open clears name_, so it is set afterwards. An empty name_ keeps WriteAhead from reporting
    // damage for a sound that was not opened by name.
    if (r >= 0) name_ = name;
    return r;
}

int KestPcmStream::Seek(uint32_t sample) {
    if (open_) decoder_->Seek(sample);
    return 0;
}

void KestPcmStream::DropJob() {
    if (!job_) return;
    if (job_->GetStream()) End();
    // With its pointer cleared, the job's OnDetach can no longer call End on this stream.
    job_->ClearStream();
    if (job_->HasParent()) job_->Detach();
    job_.reset();
}

int KestPcmStream::PlayFrom(bool loop, int loop_start) {
    // An earlier refill job would tick this stream too, and its End would
    // stop the new sound.
    DropJob();
    loop_ = loop;
    stop_requested_ = false;
    KestRootJob* root = device_->GetRootJob();
    // Unopened, nothing will ever end the sound: waiters must not hang.
    if (!open_ || !root) return E_FAIL;
    // Set here and not only in Begin, so IsPlaying is true even if the job has not started yet.
    playing_ = true;
    if (loop_start == -1) decoder_->SetLoop(loop);
    else decoder_->SetLoopAt(loop, loop_start);
    fade_state_ = 0;
    job_ = ref_ptr<KestPcmStreamJob>(new KestPcmStreamJob(this));
    job_->SetKeep();
    root->AddChild(job_.get(), 0);
    return 0;
}

int KestPcmStream::Stop() {
    // Tick reads this flag after its refill and starts the fade-out; the sound ends once fade_out_
    // has passed. PlayFrom clears the flag.
    stop_requested_ = true;
    return 0;
}

int KestPcmStream::SetVolume(int volume) {
    // Only stored: the next Tick passes it to the buffer, scaled by the fade and combined with the
    // device's master volume.
    volume_ = volume;
    return 0;
}

int KestPcmStream::SetFrequency(int hertz) {
    // The rate is not kept, so a call made while there is no buffer has no effect on a later one.
    if (!buffer_) return 0;
    return buffer_->SetFrequency(static_cast<DWORD>(hertz));
}

int KestPcmStream::SetPan(int pan) {
    pan_ = pan;
    if (buffer_) buffer_->SetPan(pan);
    return 0;
}

int KestPcmStream::GetFrequency() {
    DWORD hz = 0;
    if (!buffer_ || FAILED(buffer_->GetFrequency(&hz))) return 0;
    return static_cast<int>(hz);
}

int KestPcmStream::SetFades(int fade_in_ms, int fade_out_ms) {
    fade_in_ = fade_in_ms;
    fade_out_ = fade_out_ms;
    return 0;
}
int KestPcmStream::SetFadeIn(int ms) {
    fade_in_ = ms;
    return 0;
}
int KestPcmStream::SetFadeOut(int ms) {
    fade_out_ = ms;
    return 0;
}

int KestPcmStream::GetLengthMs() { return decoder_ ? decoder_->GetLengthMs() : 0; }

int KestPcmStream::Close() {
    // Goes first, so the buffer is stopped and the job let go before the decoder is released.
    DropJob();
    if (decoder_) {
        decoder_->Close();
        decoder_.reset();
    }
    // A later Seek or PlayFrom fails cleanly instead of reaching a
    // released decoder.
    open_ = false;
    buffer_.reset();
    return 0;
}

void KestPcmStream::ApplyVolume(int32_t volume) {
    if (buffer_) buffer_->SetVolume(CombinedVolume(volume, device_->GetMasterVolume()));
}

bool KestPcmStream::CreateSoundBuffer(int32_t seconds) {
    carry_ = 0;
    write_offset_ = 0;
    buffer_size_ = static_cast<uint32_t>(std::max(decoder_->BytesForSeconds(seconds), 0));
    buffer_.reset();
    WAVEFORMATEX format = *decoder_->GetFormat();
    DSBUFFERDESC desc{sizeof(DSBUFFERDESC), kBufferFlags, buffer_size_, 0, &format};
    IDirectSoundBuffer* raw = nullptr;
    HRESULT hr = device_->CreateSoundBuffer(&desc, &raw);
    if (FAILED(hr)) {
        Trace(g_kest_trace, SJIS("KestPcmStream::CreateSoundBuffer()で失敗！:%x"), static_cast<unsigned>(hr));
        return false;
    }
    buffer_ = ref_ptr<IDirectSoundBuffer>(raw);
    // ref_ptr took a reference of its own, so the one handed out by the device is given back.
    raw->Release();
    Trace(g_kest_trace, SJIS("サウンドバッファ確保 %d byte"), static_cast<int>(buffer_size_));
    void *p1 = nullptr, *p2 = nullptr;
    DWORD n1 = 0, n2 = 0;
    if (FAILED(buffer_->Lock(0, 0, &p1, &n1, &p2, &n2, DSBLOCK_ENTIREBUFFER))) return false;
    std::memset(p1, 0, n1);
    return SUCCEEDED(buffer_->Unlock(p1, n1, p2, n2));
}

void KestPcmStream::Prefill() {
    buffer_->SetCurrentPosition(0);
    carry_ = write_offset_ = last_cursor_ = written_ = played_ = 0;
    // Half the buffer is decoded before playback starts: 352800 bytes of a 705600-byte buffer.
    WriteAhead(static_cast<int32_t>(buffer_size_ / 2));
    last_refill_ = platform::TimeGetTime();
}

void KestPcmStream::Begin() {
    played_ = 0;
    last_cursor_ = 0;
    buffer_size_ = 0;
    fade_state_ = 0;
    // playing_ is still true from PlayFrom here. Clearing open_ makes the next Tick call End and
    // return false, which ends the job and frees whoever waits on IsPlaying. The sound must then
    // be opened again.
    if (!open_ || !CreateSoundBuffer(buffer_seconds_)) {
        open_ = false;
        return;
    }
    Prefill();
    // Taken after Prefill, so the time spent decoding does not eat into the fade-in.
    fade_start_ = platform::TimeGetTime();
    // -10000 is DirectSound's silence. The buffer starts unheard, and the Tick at the end of Begin
    // sets the first real level.
    buffer_->SetVolume(-10000);
    buffer_->SetPan(pan_);
    // Always looping: the end of a sound is the refill's business.
    buffer_->Play(0, 0, DSBPLAY_LOOPING);
    Trace(g_kest_trace, "Begin PcmStream %08x", static_cast<unsigned>(reinterpret_cast<uintptr_t>(this)));
    playing_ = true;
    Tick();
}

bool KestPcmStream::Tick() {
    if (!playing_) return false;
    if (!open_) {
        End();
        return false;
    }
    const uint32_t now = platform::TimeGetTime();
    // Unsigned subtraction stays right when the millisecond clock wraps: a start of 0xFFFFFFF0 and
    // a now of 0x10 give 32.
    const uint32_t elapsed = now - fade_start_;
    // The level is kept in single precision: a 1000 ms fade-in from 0 starts
    // at exactly -4000.
    const float span = static_cast<float>(volume_ + 10000);
    switch (fade_state_) {
    case 0: {
        int32_t e = static_cast<int32_t>(std::min<int64_t>(fade_in_, elapsed));
        float f = InterpolateByCurveF(0, fade_in_, e, 0.6f, 1.0f);
        // span is the distance from silence to volume_. With volume_ -2000 it is 8000, so the
        // fade-in climbs from 0.6 * 8000 - 10000 = -5200 to -2000.
        float level = f * span - 10000.0f;
        ApplyVolume(static_cast<int32_t>(level));
        if (int64_t(elapsed) > fade_in_) fade_state_ = 1;
        break;
    }
    case 1: ApplyVolume(volume_); break;
    case 2: {
        int32_t e = static_cast<int32_t>(std::min<int64_t>(fade_out_, elapsed));
        float f = InterpolateByCurveF(0, fade_out_, e, 0.0f, 0.4f);
        // The fade-out runs the other way, from volume_ down to 0.6 of span: with volume_ 0 it
        // reaches -4000, and End then cuts the sound.
        float level = (1.0f - f) * span - 10000.0f;
        ApplyVolume(static_cast<int32_t>(level));
        if (int64_t(elapsed) > fade_out_) {
            End();
            return false;
        }
        break;
    }
    default: break;
    }
    // Refilling goes on during a fade-out too, so the sound does not run dry before the fade is
    // over.
    if (!Refill()) {
        End();
        return false;
    }
    // Without the test on fade_state_ every pass would restart the fade-out and it would never
    // finish.
    if (stop_requested_ && fade_state_ != 2) {
        fade_start_ = now;
        fade_state_ = 2;
    }
    platform::Sleep(0);
    return true;
}

bool KestPcmStream::Refill() {
    DWORD cursor = 0;
    if (!buffer_ || FAILED(buffer_->GetCurrentPosition(&cursor, nullptr))) return true;
    // An unmoved cursor would otherwise take the wrapped case below and count as a whole lap of
    // buffer_size_ bytes.
    if (cursor == last_cursor_) return true;
    // One less than the distance when not wrapped: that is how far a refill
    // counts, and what decides the first refill at 10241 bytes.
    const uint32_t moved = cursor > last_cursor_ ? cursor - last_cursor_ - 1 : buffer_size_ - last_cursor_ + cursor;
    // last_cursor_ is left alone here, so short moves add up over several passes. When wrapped, a
    // move from 700000 to 10000 in a 705600-byte buffer counts 15600.
    if (moved < static_cast<uint32_t>(kRefillThreshold)) return true;
    // The whole played span is cleared, its last byte too: a stale byte
    // would click after a one-shot.
    if (cursor > last_cursor_) {
        // Clearing comes before WriteAhead, whose new data may land in the span just played and
        // would be wiped by a later clear.
        ClearRegion(last_cursor_, cursor - last_cursor_);
    } else {
        ClearRegion(last_cursor_, buffer_size_ - last_cursor_);
        ClearRegion(0, cursor);
    }
    played_ += moved;
    last_refill_ = platform::TimeGetTime();
    last_cursor_ = cursor;
    const int32_t size = static_cast<int32_t>(buffer_size_);
    // The signed cast turns played_ running past written_ into a negative number, which becomes 0
    // instead of a huge count.
    const int32_t pending = std::max<int32_t>(0, static_cast<int32_t>(written_ - played_));
    // At most a quarter of the buffer per pass, and not past nine tenths full. With 705600 bytes
    // and 342560 pending, the limits are 176400 and 292480, so 176400 is asked for; with 508720
    // pending, the room of 126320 decides.
    int32_t amount = std::min({size / 4, std::max(0, 9 * size / 10 - pending), size - pending - size / 10});
    if (amount >= 0 && amount > 1024) WriteAhead(amount);
    // At the end of the data the decoder gives 0 bytes and written_ stands still, so played_
    // overtakes it.
    if (!loop_ && played_ > written_) return false;  // all that was written has been heard
    return true;
}

bool KestPcmStream::WriteAhead(int32_t n) {
    if (n == 0) return true;
    const int32_t size = static_cast<int32_t>(buffer_size_);
    int32_t room = 9 * size / 10 - std::max<int32_t>(0, static_cast<int32_t>(written_ - played_));
    if (room >= 0) n = std::min(n, room);
    uint32_t count = static_cast<uint32_t>(std::max(n, 0)) + carry_;
    carry_ = 0;
    // A refill never wraps; the rest waits for the next one.
    if (write_offset_ + count > buffer_size_) {
        // With write_offset_ 700000 in a 705600-byte buffer, a count of 10240 becomes 5600 now and
        // 4640 carried over.
        carry_ = count - (buffer_size_ - write_offset_);
        count = buffer_size_ - write_offset_;
    }
    if (count == 0) return true;
    void *p1 = nullptr, *p2 = nullptr;
    DWORD n1 = 0, n2 = 0;
    // The span does not cross the buffer's end, so the lock comes back in one piece and p2 needs
    // no filling.
    if (FAILED(buffer_->Lock(write_offset_, count, &p1, &n1, &p2, &n2, 0))) {
        buffer_->Stop();
        return false;
    }
    int got = std::max(decoder_->Read(p1, static_cast<int>(n1)), 0);
    // Damage in the coded data shows only as it is decoded.
    if (!damage_told_ && !name_.empty() && decoder_->GetDamage().undecodable) {
        damage_told_ = true;
        NoteSoundFileProblems(name_.c_str(), 0, decoder_.get());
    }
    // After a short read the rest of the span is zeroed so that no older bytes are heard. The next
    // write starts right behind the decoded bytes and covers these zeros.
    if (got > 0 && static_cast<DWORD>(got) < n1) std::memset(static_cast<uint8_t*>(p1) + got, 0, n1 - got);
    if (FAILED(buffer_->Unlock(p1, n1, p2, n2))) {
        buffer_->Stop();
        return false;
    }
    // The modulo takes a write that ended exactly at the buffer's end back to 0.
    write_offset_ = (write_offset_ + static_cast<uint32_t>(got)) % buffer_size_;
    if (static_cast<uint32_t>(got) < count) carry_ = count - static_cast<uint32_t>(got);
    written_ += static_cast<uint32_t>(got);
    return got != 0;
}

bool KestPcmStream::ClearRegion(uint32_t offset, uint32_t length) {
    // Happens when the cursor has wrapped to exactly 0, leaving Refill's second span empty.
    if (length == 0) return true;
    void *p1 = nullptr, *p2 = nullptr;
    DWORD n1 = 0, n2 = 0;
    if (FAILED(buffer_->Lock(offset, length, &p1, &n1, &p2, &n2, 0))) return false;
    std::memset(p1, 0, n1);
    return SUCCEEDED(buffer_->Unlock(p1, n1, p2, n2));
}

// Can be called repeatedly. The decoder stays open and is not rewound here, and the next Begin
// makes a new buffer.
bool KestPcmStream::End() {
    if (playing_) {
        if (buffer_) {
            buffer_->Stop();
            buffer_.reset();
        }
        Trace(g_kest_trace, "End PcmStream %08x", static_cast<unsigned>(reinterpret_cast<uintptr_t>(this)));
    }
    playing_ = false;
    return true;
}

int KestPcmStream::GetLevels(KestPcmLevels* levels) {
    if (!levels || !decoder_) return 1;
    const WAVEFORMATEX* format = decoder_->GetFormat();
    const int channels = std::min<int>(format->nChannels, 8);
    if (levels->flags & KestPcmLevels::kChannels) levels->channels = static_cast<uint16_t>(channels);
    DWORD cursor = 0;
    if (buffer_) buffer_->GetCurrentPosition(&cursor, nullptr);
    const int bytes_per_sample = format->wBitsPerSample / 8;
    const int frame = bytes_per_sample * channels;
    // A frame above 0 also means at least one byte per sample, which the sample reader below
    // depends on.
    if (buffer_ && frame > 0 && cursor < buffer_size_ &&
        (levels->flags & (KestPcmLevels::kInstant | KestPcmLevels::kAverages | KestPcmLevels::kPeaks))) {
        // 100 frames from the play cursor: 400 bytes for 16-bit stereo. Near the buffer's end the
        // lock wraps, so both pieces are joined in scratch.
        const DWORD want = std::min<DWORD>(static_cast<DWORD>(frame) * 100, buffer_size_);
        void *p1 = nullptr, *p2 = nullptr;
        DWORD n1 = 0, n2 = 0;
        if (SUCCEEDED(buffer_->Lock(cursor, want, &p1, &n1, &p2, &n2, 0))) {
            std::vector<uint8_t> scratch(static_cast<size_t>(frame) * 100, 0);
            std::memcpy(scratch.data(), p1, n1);
            if (p2 && n2) std::memcpy(scratch.data() + n1, p2, std::min<size_t>(n2, scratch.size() - n1));
            buffer_->Unlock(p1, n1, p2, n2);
            auto sample = [&](int i, int c) -> int32_t {
                const uint8_t* s = scratch.data() + i * frame + c * bytes_per_sample;
                // 8-bit data is unsigned around 128; wider data gives its top two bytes.
                if (bytes_per_sample == 1) return (int32_t(s[0]) - 128) << 8;
                // For 24-bit data this takes bytes 1 and 2 of the sample, so every width ends up
                // on the 16-bit scale.
                return int16_t(uint16_t(s[bytes_per_sample - 2] | (s[bytes_per_sample - 1] << 8)));
            };
            if (levels->flags & KestPcmLevels::kInstant)
                for (int c = 0; c < channels; ++c) levels->instant[c] = sample(0, c);
            if (levels->flags & KestPcmLevels::kAverages) {
                std::fill(std::begin(levels->average10), std::end(levels->average10), 0);
                std::fill(std::begin(levels->average50), std::end(levels->average50), 0);
                std::fill(std::begin(levels->average100), std::end(levels->average100), 0);
                for (int i = 0; i < 100; ++i)
                    for (int c = 0; c < channels; ++c) {
                        // Averages are of absolute values, since the signed samples of a wave
                        // would largely cancel out. The 10, 50 and 100 frame windows all start at
                        // the cursor.
                        int32_t a = std::abs(sample(i, c));
                        levels->average100[c] += a;
                        if (i < 50) levels->average50[c] += a;
                        if (i < 10) levels->average10[c] += a;
                    }
                for (int c = 0; c < channels; ++c) {
                    levels->average10[c] /= 10;
                    levels->average50[c] /= 50;
                    levels->average100[c] /= 100;
                }
            }
            if (levels->flags & KestPcmLevels::kPeaks) {
                std::fill(std::begin(levels->peak10), std::end(levels->peak10), 0);
                std::fill(std::begin(levels->peak50), std::end(levels->peak50), 0);
                std::fill(std::begin(levels->peak100), std::end(levels->peak100), 0);
                for (int i = 0; i < 100; ++i)
                    for (int c = 0; c < channels; ++c) {
                        int32_t a = std::abs(sample(i, c));
                        levels->peak100[c] = std::max(levels->peak100[c], a);
                        if (i < 50) levels->peak50[c] = std::max(levels->peak50[c], a);
                        if (i < 10) levels->peak10[c] = std::max(levels->peak10[c], a);
                    }
            }
        }
    }
    if (levels->flags & KestPcmLevels::kPosition) {
        // played_ moves only in refill steps, so the time since the last refill is added: 352800
        // bytes at 176400 per second is 2000 ms, and 60 ms later the position is 2060. It counts
        // from Begin and takes no account of Seek or loops.
        double avg = format->nAvgBytesPerSec;
        int32_t ms = avg > 0 ? static_cast<int32_t>(std::trunc(played_ / avg * 1000.0)) : 0;
        if (last_refill_ != 0xFFFFFFFFu) ms += static_cast<int32_t>(platform::TimeGetTime() - last_refill_);
        levels->position = ms;
    }
    return 0;
}
