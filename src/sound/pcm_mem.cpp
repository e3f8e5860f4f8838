/*
 * Plays a sound that is held whole in one DirectSound buffer. Open decodes everything into memory
 * first, because a buffer needs its size when it is created, and then copies the bytes in. Play,
 * Stop and the setters act on that buffer; volume and pan are also remembered, so they may be set
 * before a sound is open. Duplicate makes a second buffer with the same contents, which can play
 * independently of the first without decoding again.
 */
#include "sound/pcm_mem.h"

#include <algorithm>
#include <cstring>
#include <vector>

#include "core/diag.h"
#include "core/sjis.h"
#include "sound/pcm_decoder.h"
#include "sound/pcm_device.h"
#include "sound/volume.h"
#include "store/stream_mng.h"

KestPcmMem::KestPcmMem(KestPcmDevice* device) : device_(device) {}

KestPcmMem::~KestPcmMem() {
    size_ = 0;
    volume_ = 0;
    buffer_.reset();
    // The device keeps only a plain pointer to this object, which must be gone before the memory
    // is.
    device_->Unregister(this);
}

// An earlier sound stays in place until the new buffer exists, so a failure in decoding or in
// creating the buffer leaves the old one playable. A failure after that closes the object.
int KestPcmMem::Open(IGStream* source, IGPcmDecoder* given) {
    ref_ptr<IGPcmDecoder> decoder = DecoderOrNew(given);
    if (!decoder || FAILED(decoder->Open(source))) {
        Trace(g_kest_trace, SJIS("PCM ファイルがオープンできない  %08x"), static_cast<unsigned>(reinterpret_cast<uintptr_t>(source)));
        return E_FAIL;
    }
    ref_ptr<KestMemStream> pcm(new KestMemStream());
    std::vector<uint8_t> scratch(kDecodeChunk);
    // The length is not known beforehand, so decoding runs until a read gives nothing, be it the
    // end or a codec failure. The size test leaves room for one more full chunk, so the total
    // stays below the limit.
    for (;;) {
        int got = decoder->Read(scratch.data(), kDecodeChunk);
        if (got <= 0) break;
        if (pcm->Write(scratch.data(), static_cast<uint32_t>(got)) != static_cast<uint32_t>(got)) break;
        // A sound that never ends (a looping decoder) stops at the largest buffer.
        if (pcm->GetSize() >= 0x0FFFFFFFu - kDecodeChunk) break;
    }
    const uint32_t bytes = pcm->GetSize();
    // A sound that decodes to nothing cannot be played; one with damaged
    // data plays what decoded (OpenFile names the damage).
    if (bytes == 0) return E_FAIL;
    // Copied because the descriptor takes a pointer to a format that is not const, while the
    // decoder gives a const one.
    WAVEFORMATEX format = *decoder->GetFormat();
    DSBUFFERDESC desc{sizeof(DSBUFFERDESC), kBufferFlags, bytes, 0, &format};
    IDirectSoundBuffer* raw = nullptr;
    HRESULT hr = device_->CreateSoundBuffer(&desc, &raw);
    if (FAILED(hr)) {
        Trace(g_kest_trace, SJIS("PcmMem::CreateSoundBuffer()で失敗！:%x  buffer size: %d "), static_cast<unsigned>(hr),
              static_cast<int>(bytes));
        return E_FAIL;
    }
    buffer_ = ref_ptr<IDirectSoundBuffer>(raw);
    raw->Release();
    size_ = static_cast<int32_t>(bytes);
    Trace(g_kest_trace, SJIS("サウンドバッファ確保 %d byte"), size_);
    void *p1 = nullptr, *p2 = nullptr;
    DWORD n1 = 0, n2 = 0;
    if (FAILED(buffer_->Lock(0, bytes, &p1, &n1, &p2, &n2, 0))) {
        // The buffer has no sound data yet, so it is dropped. Close also puts the volume back to
        // 0.
        Close();
        return E_FAIL;
    }
    // Writing left the position at the end, so without this the read below would find nothing.
    pcm->Seek(0);
    // The lock starts at 0 and spans the whole buffer, so it cannot wrap: p1 covers it all and the
    // second part stays empty.
    uint32_t got = pcm->Read(p1, n1);
    // A new buffer's contents are undefined, so a short read is filled up with zeros.
    if (got < n1) std::memset(static_cast<uint8_t*>(p1) + got, 0, n1 - got);
    if (FAILED(buffer_->Unlock(p1, n1, p2, n2))) {
        Close();
        ShowErrorMessage(ErrorBox(), "Unlock");
        return E_FAIL;
    }
    return 0;
}

int KestPcmMem::OpenFile(const char* name, IGPcmDecoder* given) {
    ref_ptr<IGStream> s = OpenStream(name);
    if (!s) {
        NoteMissingSoundFile(name);
        return E_FAIL;
    }
    // Made here, so that what the decoder found in the file can be told.
    ref_ptr<IGPcmDecoder> decoder = DecoderOrNew(given);
    const int r = Open(s.get(), decoder.get());
    // Comes after Open, which decodes the whole sound, so damage anywhere in the part it read is
    // known by now.
    NoteSoundFileProblems(name, r, decoder.get());
    return r;
}

// Starts from the beginning, also when the sound is already playing. Volume and pan are sent again
// because they may have been set while there was no buffer, and the master volume may have
// changed.
int KestPcmMem::Play(bool loop) {
    if (!buffer_) return E_FAIL;
    SetVolume(volume_);
    buffer_->SetPan(pan_);
    buffer_->SetCurrentPosition(0);
    return buffer_->Play(0, 0, loop ? DSBPLAY_LOOPING : 0);
}

int KestPcmMem::Stop() {
    if (buffer_) {
        buffer_->Stop();
        // DirectSound keeps the position when a buffer stops, so it is rewound here.
        buffer_->SetCurrentPosition(0);
    }
    return 0;
}

int KestPcmMem::SetVolume(int volume) {
    // Keeps the caller's value and not the mixed one. The device sends it again when the master
    // volume changes, and a stored mix would have the master applied twice.
    volume_ = volume;
    if (buffer_) buffer_->SetVolume(CombinedVolume(volume, device_->GetMasterVolume()));
    return 0;
}

// Unlike volume and pan, the frequency is not remembered: without a buffer the call has no effect
// on a later Open.
int KestPcmMem::SetFrequency(int hertz) {
    if (!buffer_) return 0;
    return buffer_->SetFrequency(static_cast<DWORD>(hertz));
}

int KestPcmMem::SetPan(int pan) {
    pan_ = pan;
    if (buffer_) buffer_->SetPan(pan);
    return 0;
}

bool KestPcmMem::IsPlaying() {
    DWORD status = 0;
    return buffer_ && SUCCEEDED(buffer_->GetStatus(&status)) && (status & DSBSTATUS_PLAYING);
}

int KestPcmMem::GetFrequency() {
    DWORD hz = 0;
    if (!buffer_ || FAILED(buffer_->GetFrequency(&hz))) return 0;
    return static_cast<int>(hz);
}

// volume_ goes back to 0, while pan_ is kept for the next sound.
int KestPcmMem::Close() {
    size_ = 0;
    volume_ = 0;
    buffer_.reset();
    return 0;
}

// Size and format are read back from the buffer itself, so neither the decoder nor the source is
// needed. On each early return ref_ptr frees the unfinished copy, and out is not written.
int KestPcmMem::Duplicate(IGPcmMem** out) {
    if (!buffer_) return E_FAIL;
    ref_ptr<KestPcmMem> copy(new KestPcmMem(device_.get()));
    // DirectSound requires the structure's size to be filled in before GetCaps.
    DSBCAPS caps{sizeof(DSBCAPS), 0, 0, 0, 0};
    if (FAILED(buffer_->GetCaps(&caps))) return E_FAIL;
    DWORD format_size = 0;
    WAVEFORMATEX format{};
    if (FAILED(buffer_->GetFormat(nullptr, 0, &format_size)) ||
        FAILED(buffer_->GetFormat(&format, sizeof(format), nullptr)))
        return E_FAIL;
    DSBUFFERDESC desc{sizeof(DSBUFFERDESC), kBufferFlags, caps.dwBufferBytes, 0, &format};
    IDirectSoundBuffer* raw = nullptr;
    HRESULT hr = device_->CreateSoundBuffer(&desc, &raw);
    if (FAILED(hr)) {
        Trace(g_kest_trace, SJIS("PcmStream::CreateSoundBuffer()で失敗！:%x"), static_cast<unsigned>(hr));
        return E_FAIL;
    }
    copy->buffer_ = ref_ptr<IDirectSoundBuffer>(raw);
    raw->Release();
    Trace(g_kest_trace, SJIS("サウンドバッファ確保 %d byte"), static_cast<int>(caps.dwBufferBytes));
    void *d1 = nullptr, *d2 = nullptr, *s1 = nullptr, *s2 = nullptr;
    DWORD dn1 = 0, dn2 = 0, sn1 = 0, sn2 = 0;
    // Both locks are tried before either result is tested, so that below each one that succeeded
    // is released, even when the other failed.
    bool dst_locked = SUCCEEDED(copy->buffer_->Lock(0, 0, &d1, &dn1, &d2, &dn2, DSBLOCK_ENTIREBUFFER));
    bool src_locked = SUCCEEDED(buffer_->Lock(0, 0, &s1, &sn1, &s2, &sn2, DSBLOCK_ENTIREBUFFER));
    // The smaller size limits the copy, so neither buffer is overrun. Locking an entire buffer
    // from 0 gives one piece, so d2 and s2 hold nothing to copy.
    if (dst_locked && src_locked) std::memcpy(d1, s1, std::min(dn1, sn1));
    if (src_locked) buffer_->Unlock(s1, sn1, s2, sn2);
    if (dst_locked) copy->buffer_->Unlock(d1, dn1, d2, dn2);
    // A copy that could not be filled is no copy: it would play silence.
    if (!dst_locked || !src_locked) return E_FAIL;
    return ref_ptr<IGPcmMem>(copy).copy_to(out);
}
