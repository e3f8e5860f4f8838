/*
 * Mixes sound buffers in software. Each MixerBuffer holds its own sample bytes, play cursor and
 * gains, and is in the shared Mixer() list from construction to destruction. MixFramesLocked walks
 * that list, lets each playing buffer add its resampled frames to a 32-bit stereo sum, then clamps
 * the sum to 16 bits. Calls that alter playback take the mixer's mutex and run
 * CatchUpCaptureLocked before the change, so in capture mode the sound already due is rendered
 * with the old state. Sample bytes are changed through a staging copy that Lock hands out and
 * Unlock writes back.
 */
#include "platform/sound_mixer.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "platform/sound_output.h"

namespace platform {

MixerState& Mixer() {
    static MixerState* state = new MixerState();  // outlives every static buffer holder
    return *state;
}

int32_t VolumeToGain(int32_t volume) {
    volume = std::clamp(volume, DSBVOLUME_MIN, DSBVOLUME_MAX);
    // The formula would give 65536 * 10^-5 = 0.66 here, which rounds to 1 and not to silence.
    if (volume == DSBVOLUME_MIN) return 0;
    // Amplitude falls tenfold every 2000 units: -600 gives 65536 * 0.5012 = 32846, about half.
    return static_cast<int32_t>(std::lround(65536.0 * std::pow(10.0, volume / 2000.0)));
}

// The reference count starts at 0, so the creator must call AddRef. The reference taken on the
// owner keeps the output alive as long as one of its buffers lives.
MixerBuffer::MixerBuffer(IDirectSound* owner, const DSBUFFERDESC& desc)
    : owner_(owner), flags_(desc.dwFlags), primary_((desc.dwFlags & DSBCAPS_PRIMARYBUFFER) != 0) {
    owner_->AddRef();
    if (primary_) {
        format_ = WAVEFORMATEX{WAVE_FORMAT_PCM, 2, kSoundOutputRate, kSoundOutputRate * 4, 4, 16, 0};
    } else {
        format_ = *desc.lpwfxFormat;
        format_.cbSize = 0;
        data_.assign(desc.dwBufferBytes, 0);
        // Whole frames only: 10 bytes of 4-byte frames count as 2.
        frames_ = desc.dwBufferBytes / format_.nBlockAlign;
        frequency_ = format_.nSamplesPerSec;
        // Source frames per output frame in 32.32 fixed point: 22050 Hz gives 0x80000000, half a
        // frame. The cast comes first because the shift needs 64 bits.
        step_ = (uint64_t(frequency_) << 32) / kSoundOutputRate;
    }
    std::lock_guard<std::recursive_mutex> lock(Mixer().mutex);
    // Last, once every field is set: the audio thread may mix from this list as soon as the mutex
    // is free.
    Mixer().buffers.push_back(this);
}

MixerBuffer::~MixerBuffer() {
    {
        std::lock_guard<std::recursive_mutex> lock(Mixer().mutex);
        // Still listed at this point, so a capture gets this buffer's sound up to now.
        CatchUpCaptureLocked();
        auto& list = Mixer().buffers;
        list.erase(std::remove(list.begin(), list.end(), this), list.end());
    }
    // Outside the mutex: this may be the last reference to the output, whose destructor closes the
    // device and waits for a callback that itself needs the mutex.
    owner_->Release();
}

int32_t MixerBuffer::Release() {
    int32_t n = --refs_;
    if (n == 0) delete this;
    return n;
}

HRESULT MixerBuffer::GetCaps(DSBCAPS* caps) {
    if (!caps || caps->dwSize < sizeof(DSBCAPS)) return DSERR_INVALIDPARAM;
    caps->dwFlags = flags_;
    caps->dwBufferBytes = static_cast<DWORD>(data_.size());
    caps->dwUnlockTransferRate = 0;
    caps->dwPlayCpuOverhead = 0;
    return S_OK;
}

HRESULT MixerBuffer::GetCurrentPosition(DWORD* play, DWORD* write) {
    std::lock_guard<std::recursive_mutex> lock(Mixer().mutex);
    CatchUpCaptureLocked();
    DWORD at = primary_ ? 0 : static_cast<DWORD>((pos_ >> 32) * format_.nBlockAlign);
    if (play) *play = at;
    if (write) *write = at;
    return S_OK;
}

// A null format asks only for the size needed; otherwise as much of the structure as fits in size
// bytes is copied.
HRESULT MixerBuffer::GetFormat(WAVEFORMATEX* format, DWORD size, DWORD* written) {
    if (!format) {
        if (!written) return DSERR_INVALIDPARAM;
        *written = sizeof(WAVEFORMATEX);
        return S_OK;
    }
    DWORD n = std::min<DWORD>(size, sizeof(WAVEFORMATEX));
    std::memcpy(format, &format_, n);
    if (written) *written = n;
    return S_OK;
}

HRESULT MixerBuffer::GetVolume(int32_t* volume) {
    if (!(flags_ & DSBCAPS_CTRLVOLUME)) return DSERR_CONTROLUNAVAIL;
    if (!volume) return DSERR_INVALIDPARAM;
    *volume = volume_;
    return S_OK;
}

HRESULT MixerBuffer::GetPan(int32_t* pan) {
    if (!(flags_ & DSBCAPS_CTRLPAN)) return DSERR_CONTROLUNAVAIL;
    if (!pan) return DSERR_INVALIDPARAM;
    *pan = pan_;
    return S_OK;
}

HRESULT MixerBuffer::GetFrequency(DWORD* hertz) {
    if (!(flags_ & DSBCAPS_CTRLFREQUENCY)) return DSERR_CONTROLUNAVAIL;
    if (!hertz) return DSERR_INVALIDPARAM;
    *hertz = frequency_;
    return S_OK;
}

HRESULT MixerBuffer::GetStatus(DWORD* status) {
    if (!status) return DSERR_INVALIDPARAM;
    std::lock_guard<std::recursive_mutex> lock(Mixer().mutex);
    // A one-shot may reach its end in this catch-up, so it has to come before playing_ is read.
    CatchUpCaptureLocked();
    *status = playing_ ? (DSBSTATUS_PLAYING | (looping_ ? DSBSTATUS_LOOPING : 0)) : 0;
    return S_OK;
}

namespace {

// Bytes copied into or out of a buffer with the mixer held at a time: a
// Lock or Unlock of a whole long buffer lets the output callback in
// between slices instead of holding it for the whole copy.
constexpr size_t kCopySlice = size_t(32) << 10;

// Copies n bytes in slices, taking the mixer for each.
void CopyInSlices(uint8_t* to, const uint8_t* from, size_t n) {
    // 70000 bytes go as 32768, 32768 and 4464. Call it without the mixer held: the mutex is
    // recursive, so an outer hold would keep the callback out for the whole copy.
    for (size_t done = 0; done < n;) {
        const size_t step = std::min(kCopySlice, n - done);
        std::lock_guard<std::recursive_mutex> lock(Mixer().mutex);
        std::memcpy(to + done, from + done, step);
        done += step;
    }
}

}  // namespace

// Hands out a private copy of the range, split in two where it runs past the end: 300 bytes at
// offset 900 of 1000 give n1 = 100 and n2 = 200, the second part from offset 0. Both pointers lead
// into one staging block, and the buffer keeps playing its old bytes until Unlock.
HRESULT MixerBuffer::Lock(DWORD offset, DWORD bytes, void** p1, DWORD* n1, void** p2, DWORD* n2, DWORD flags) {
    if (primary_) return DSERR_INVALIDCALL;
    if (!p1 || !n1) return DSERR_INVALIDPARAM;
    const DWORD size = static_cast<DWORD>(data_.size());
    if (flags & DSBLOCK_ENTIREBUFFER) {
        offset = 0;
        bytes = size;
    }
    if (bytes == 0 || bytes > size) return DSERR_INVALIDPARAM;
    // Allocated before the mixer is held: the callback waits for no allocation.
    Staging st;
    st.bytes.reset(new uint8_t[bytes]);
    {
        std::lock_guard<std::recursive_mutex> lock(Mixer().mutex);
        CatchUpCaptureLocked();
        // Read after the catch-up, so the cursor is current. Combined with DSBLOCK_ENTIREBUFFER
        // this locks the whole buffer, starting at the cursor and wrapping.
        if (flags & DSBLOCK_FROMWRITECURSOR) offset = static_cast<DWORD>((pos_ >> 32) * format_.nBlockAlign);
    }
    if (offset >= size) return DSERR_INVALIDPARAM;
    st.offset = offset;
    st.n1 = std::min(bytes, size - offset);
    st.n2 = bytes - st.n1;
    if (st.n2 && (!p2 || !n2)) return DSERR_INVALIDPARAM;
    CopyInSlices(st.bytes.get(), data_.data() + offset, st.n1);
    if (st.n2) CopyInSlices(st.bytes.get() + st.n1, data_.data(), st.n2);
    *p1 = st.bytes.get();
    *n1 = st.n1;
    if (p2) *p2 = st.n2 ? st.bytes.get() + st.n1 : nullptr;
    if (n2) *n2 = st.n2;
    std::lock_guard<std::recursive_mutex> lock(Mixer().mutex);
    // Moving the entry moves only the pointer's ownership; the heap block stays put, so the
    // pointers given to the caller hold even when locks_ grows.
    locks_.push_back(std::move(st));
    return S_OK;
}

// The lock is found by p1 alone; p2 only says whether the second part is wanted. The caller's
// counts are capped at what was locked, and a count of 0 drops the lock without writing that part.
HRESULT MixerBuffer::Unlock(void* p1, DWORD n1, void* p2, DWORD n2) {
    Staging done;
    {
        std::lock_guard<std::recursive_mutex> lock(Mixer().mutex);
        CatchUpCaptureLocked();
        auto it = std::find_if(locks_.begin(), locks_.end(),
                               [&](const Staging& st) { return st.bytes && st.bytes.get() == p1; });
        if (it == locks_.end()) return DSERR_INVALIDPARAM;
        done = std::move(*it);
        locks_.erase(it);
    }
    CopyInSlices(data_.data() + done.offset, done.bytes.get(), std::min(n1, done.n1));
    if (p2 && done.n2) CopyInSlices(data_.data(), done.bytes.get() + done.n1, std::min(n2, done.n2));
    return S_OK;  // the staging copy is freed with the mixer let go
}

// Leaves the cursor alone: a stopped buffer resumes where it was, and a playing one only has its
// looping changed. The primary buffer accepts the call but is never marked as playing.
HRESULT MixerBuffer::Play(DWORD, DWORD, DWORD flags) {
    std::lock_guard<std::recursive_mutex> lock(Mixer().mutex);
    CatchUpCaptureLocked();
    looping_ = (flags & DSBPLAY_LOOPING) != 0;
    if (primary_ || frames_ == 0) return S_OK;
    playing_ = true;
    return S_OK;
}

HRESULT MixerBuffer::SetCurrentPosition(DWORD position) {
    if (primary_) return DSERR_INVALIDCALL;
    if (position >= data_.size()) return DSERR_INVALIDPARAM;
    std::lock_guard<std::recursive_mutex> lock(Mixer().mutex);
    CatchUpCaptureLocked();
    // Rounds down to a whole frame and clears the fraction: byte 7 with 4-byte frames becomes
    // frame 1.
    pos_ = uint64_t(position / format_.nBlockAlign) << 32;
    return S_OK;
}

HRESULT MixerBuffer::SetFormat(const WAVEFORMATEX* format) {
    if (!primary_) return DSERR_INVALIDCALL;
    if (!format) return DSERR_INVALIDPARAM;
    format_ = *format;  // the output mixes at its own rate whatever is asked
    return S_OK;
}

HRESULT MixerBuffer::SetVolume(int32_t volume) {
    if (!(flags_ & DSBCAPS_CTRLVOLUME)) return DSERR_CONTROLUNAVAIL;
    std::lock_guard<std::recursive_mutex> lock(Mixer().mutex);
    CatchUpCaptureLocked();
    volume_ = std::clamp(volume, DSBVOLUME_MIN, DSBVOLUME_MAX);
    UpdateGains();
    return S_OK;
}

HRESULT MixerBuffer::SetPan(int32_t pan) {
    if (!(flags_ & DSBCAPS_CTRLPAN)) return DSERR_CONTROLUNAVAIL;
    if (pan < DSBPAN_LEFT || pan > DSBPAN_RIGHT) return DSERR_INVALIDPARAM;
    std::lock_guard<std::recursive_mutex> lock(Mixer().mutex);
    CatchUpCaptureLocked();
    pan_ = pan;
    UpdateGains();
    return S_OK;
}

HRESULT MixerBuffer::SetFrequency(DWORD hertz) {
    if (!(flags_ & DSBCAPS_CTRLFREQUENCY) || primary_) return DSERR_CONTROLUNAVAIL;
    if (hertz == DSBFREQUENCY_ORIGINAL) hertz = format_.nSamplesPerSec;
    if (hertz < 100 || hertz > 200000) return DSERR_INVALIDPARAM;
    std::lock_guard<std::recursive_mutex> lock(Mixer().mutex);
    CatchUpCaptureLocked();
    frequency_ = hertz;
    step_ = (uint64_t(frequency_) << 32) / kSoundOutputRate;
    return S_OK;
}

HRESULT MixerBuffer::Stop() {
    std::lock_guard<std::recursive_mutex> lock(Mixer().mutex);
    CatchUpCaptureLocked();
    playing_ = false;
    return S_OK;
}

// Pan only turns down the side opposite to it: volume 0 and pan 600 give left 32846 and right
// 65536. The product is 64-bit because 65536 * 65536 does not fit in 32. Callers hold the mixer's
// mutex.
void MixerBuffer::UpdateGains() {
    int32_t gain = VolumeToGain(volume_);
    int64_t left = gain, right = gain;
    if (pan_ > 0) left = left * VolumeToGain(-pan_) >> 16;
    if (pan_ < 0) right = right * VolumeToGain(pan_) >> 16;
    gain_left_ = static_cast<int32_t>(left);
    gain_right_ = static_cast<int32_t>(right);
}

namespace {

// One sample of a frame as 16-bit; 8-bit data is unsigned around 128.
template <int Bits>
inline int32_t SampleAt(const uint8_t* data, uint32_t index) {
    if constexpr (Bits == 8) {
        // Scaled to the 16-bit range: 0 becomes -32768 and 255 becomes 32512.
        return (int32_t(data[index]) - 128) << 8;
    } else {
        int16_t v;
        std::memcpy(&v, data + 2 * index, 2);
        return v;
    }
}

// Resamples one voice by linear interpolation and adds it to acc: at cursor 2.5, between samples
// 100 and 200, it takes 150. Sample size and channel count are template parameters, so the inner
// loop does not test them. pos and playing refer to the buffer's own fields and carry over to the
// next call.
template <int Bits, int Channels>
void MixVoice(const uint8_t* data, uint32_t frames, bool looping, uint64_t& pos, uint64_t step, bool& playing,
              int32_t gain_left, int32_t gain_right, int32_t* acc, uint32_t count) {
    const uint64_t end = uint64_t(frames) << 32;
    for (uint32_t i = 0; i < count; ++i) {
        uint32_t idx = static_cast<uint32_t>(pos >> 32);
        uint32_t next = idx + 1;
        // After the last frame a loop blends into frame 0, while a one-shot holds its last sample.
        if (next >= frames) next = looping ? 0 : idx;
        int64_t frac = static_cast<int64_t>(pos & 0xFFFFFFFFu);
        int32_t left0 = SampleAt<Bits>(data, idx * Channels);
        int32_t left1 = SampleAt<Bits>(data, next * Channels);
        int32_t left = left0 + static_cast<int32_t>(((left1 - left0) * frac) >> 32);
        int32_t right = left;
        if constexpr (Channels == 2) {
            int32_t right0 = SampleAt<Bits>(data, idx * 2 + 1);
            int32_t right1 = SampleAt<Bits>(data, next * 2 + 1);
            right = right0 + static_cast<int32_t>(((right1 - right0) * frac) >> 32);
        }
        // A gain is at most 65536, so a voice adds no more than 32768 in magnitude and the 32-bit
        // sum has room for thousands of them.
        acc[2 * i] += static_cast<int32_t>((int64_t(left) * gain_left) >> 16);
        acc[2 * i + 1] += static_cast<int32_t>((int64_t(right) * gain_right) >> 16);
        pos += step;
        if (pos >= end) {
            if (looping) {
                // The remainder keeps the fraction, so the loop point adds no drift. One
                // subtraction would not do: at 200000 Hz a step is about 4.5 frames, which may be
                // several turns of a tiny buffer.
                pos %= end;
            } else {
                // A one-shot ends with its cursor back at the start.
                playing = false;
                pos = 0;
                return;
            }
        }
    }
}

}  // namespace

void MixerBuffer::MixInto(int32_t* acc, uint32_t count) {
    if (!playing_ || frames_ == 0) return;
    const uint8_t* d = data_.data();
    const bool eight = format_.wBitsPerSample == 8;
    if (format_.nChannels == 1) {
        if (eight)
            MixVoice<8, 1>(d, frames_, looping_, pos_, step_, playing_, gain_left_, gain_right_, acc, count);
        else
            MixVoice<16, 1>(d, frames_, looping_, pos_, step_, playing_, gain_left_, gain_right_, acc, count);
    } else {
        if (eight)
            MixVoice<8, 2>(d, frames_, looping_, pos_, step_, playing_, gain_left_, gain_right_, acc, count);
        else
            MixVoice<16, 2>(d, frames_, looping_, pos_, step_, playing_, gain_left_, gain_right_, acc, count);
    }
}

void MixFramesLocked(int16_t* out, uint32_t frames) {
    const auto& list = Mixer().buffers;
    // Skipping the mix loses nothing, since only playing buffers have a cursor to advance.
    if (std::none_of(list.begin(), list.end(), [](const MixerBuffer* b) { return b->IsPlayingLocked(); })) {
        std::memset(out, 0, sizeof(int16_t) * 2 * frames);  // nothing playing: silence, nothing to add up
        return;
    }
    constexpr uint32_t kChunk = 1024;
    int32_t acc[2 * kChunk];
    while (frames) {
        uint32_t n = std::min(frames, kChunk);
        std::memset(acc, 0, sizeof(int32_t) * 2 * n);
        // Clamped only after all voices are added, so opposite peaks can cancel: 30000 + 10000 -
        // 15000 comes out as 25000, not 17767.
        for (MixerBuffer* b : Mixer().buffers) b->MixInto(acc, n);
        for (uint32_t i = 0; i < 2 * n; ++i) out[i] = static_cast<int16_t>(std::clamp(acc[i], -32768, 32767));
        out += 2 * n;
        frames -= n;
    }
}

// Does not look at the paused or capture flags: the buffers are mixed and advanced in either
// state.
void MixSoundFrames(int16_t* out, uint32_t frames) {
    std::lock_guard<std::recursive_mutex> lock(Mixer().mutex);
    MixFramesLocked(out, frames);
}

}  // namespace platform
