// A whole sound decoded once into one buffer and played from its start
// any number of times (the sound-effect manager's voices).
#pragma once
#include "core/ref_counter.h"
#include "sound/pcm_interfaces.h"

class KestPcmDevice;

class KestPcmMem : public kest_unknown<IGPcmMem> {
public:
    // Static, volume control, heard when the window is not in front.
    static constexpr DWORD kBufferFlags = DSBCAPS_STATIC | DSBCAPS_CTRLVOLUME | DSBCAPS_GLOBALFOCUS;
    // Bytes asked of the decoder at a time.
    static constexpr int kDecodeChunk = 10000;

    explicit KestPcmMem(KestPcmDevice* device);
    ~KestPcmMem() override;

    int Play(bool loop) override;
    int Stop() override;
    int SetVolume(int volume) override;
    int SetFrequency(int hertz) override;
    int SetPan(int pan) override;
    int GetVolume() override { return volume_; }
    bool IsPlaying() override;
    int GetFrequency() override;
    int GetPan() override { return pan_; }
    int GetLevels(KestPcmLevels*) override { return 0; }
    int Open(IGStream* source, IGPcmDecoder* decoder) override;
    int OpenFile(const char* name, IGPcmDecoder* decoder) override;
    int Close() override;
    int GetSize() override { return size_; }
    int Duplicate(IGPcmMem** out) override;

private:
    ref_ptr<KestPcmDevice> device_;
    ref_ptr<IDirectSoundBuffer> buffer_;
    int32_t size_ = 0;
    int32_t volume_ = 0;
    int32_t pan_ = 0;
};
