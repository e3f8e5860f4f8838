// Inside the sound output: the mixer's shared state and its buffers. The
// mutex guards every buffer's bytes and playing state; the output callback
// (SDL's audio thread) takes it for each block it mixes, and the main thread
// only for the short span of one call, a copy of locked bytes a slice at a
// time: never between a Lock and its Unlock, never across a decode or a call
// into SDL, so the callback never waits for the main thread's work.
#pragma once
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "platform/sound_types.h"

namespace platform {

class MixerBuffer final : public IDirectSoundBuffer {
public:
    // desc has been checked; owner is held for the buffer's life.
    MixerBuffer(IDirectSound* owner, const DSBUFFERDESC& desc);
    ~MixerBuffer();

    HRESULT QueryInterface(const GUID&, void**) override { return E_FAIL; }
    int32_t AddRef() override { return ++refs_; }
    int32_t Release() override;

    HRESULT GetCaps(DSBCAPS* caps) override;
    HRESULT GetCurrentPosition(DWORD* play, DWORD* write) override;
    HRESULT GetFormat(WAVEFORMATEX* format, DWORD size, DWORD* written) override;
    HRESULT GetVolume(int32_t* volume) override;
    HRESULT GetPan(int32_t* pan) override;
    HRESULT GetFrequency(DWORD* hertz) override;
    HRESULT GetStatus(DWORD* status) override;
    HRESULT Lock(DWORD offset, DWORD bytes, void** p1, DWORD* n1, void** p2, DWORD* n2, DWORD flags) override;
    HRESULT Play(DWORD reserved, DWORD priority, DWORD flags) override;
    HRESULT SetCurrentPosition(DWORD position) override;
    HRESULT SetFormat(const WAVEFORMATEX* format) override;
    HRESULT SetVolume(int32_t volume) override;
    HRESULT SetPan(int32_t pan) override;
    HRESULT SetFrequency(DWORD hertz) override;
    HRESULT Stop() override;
    HRESULT Unlock(void* p1, DWORD n1, void* p2, DWORD n2) override;

    // Adds this buffer's next frames into acc (stereo int32) and advances
    // it; the mixer's mutex is held.
    void MixInto(int32_t* acc, uint32_t frames);
    bool IsPlayingLocked() const { return playing_; }

private:
    struct Staging {
        // Not filled first: the locked bytes are copied in at once.
        std::unique_ptr<uint8_t[]> bytes;
        DWORD offset = 0;
        DWORD n1 = 0;
        DWORD n2 = 0;
    };
    void UpdateGains();
    uint32_t Frames() const { return frames_; }

    int32_t refs_ = 0;
    IDirectSound* owner_;
    DWORD flags_;
    bool primary_;
    WAVEFORMATEX format_{};
    std::vector<uint8_t> data_;
    uint32_t frames_ = 0;
    std::vector<Staging> locks_;
    bool playing_ = false;
    bool looping_ = false;
    // Play cursor in frames, 32.32 fixed point; step per output frame.
    uint64_t pos_ = 0;
    uint64_t step_ = 0;
    uint32_t frequency_ = 0;
    int32_t volume_ = 0;
    int32_t pan_ = 0;
    int32_t gain_left_ = 65536;
    int32_t gain_right_ = 65536;
};

// The process-wide mixer: the live buffers and the capture renderer.
struct MixerState {
    std::recursive_mutex mutex;
    std::vector<MixerBuffer*> buffers;
    // Capture mode: rendered on the main thread by the clock; the output
    // callback then plays silence.
    bool capture = false;
    // A message box is up: nothing is rendered or mixed.
    bool paused = false;
    int pause_depth = 0;
    uint32_t origin_ms = 0;
    uint32_t paused_at_ms = 0;
    uint64_t rendered_frames = 0;
    std::vector<int16_t> captured;
    std::vector<int16_t> captured_all;  // kept for the WAV file, when named
    std::string capture_path;
};
MixerState& Mixer();

// With the mutex held: in capture mode, renders up to the clock.
void CatchUpCaptureLocked();
void MixFramesLocked(int16_t* out, uint32_t frames);

}  // namespace platform
