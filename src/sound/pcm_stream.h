// A sound played from a 4-second looping buffer that a refill job keeps
// writing ahead of the play cursor: music and voices of any length. It fades
// in at start, fades out on Stop and follows a loop point.
#pragma once
#include <string>

#include "core/job.h"
#include "core/ref_counter.h"
#include "sound/pcm_interfaces.h"

class KestPcmDevice;
class KestPcmStream;

// Runs its stream's refill on every pass of the device's own job tree.
class KestPcmStreamJob : public KestJob {
public:
    explicit KestPcmStreamJob(KestPcmStream* stream) : stream_(stream) {}
    void OnAttach() override;
    void OnUpdate() override;
    void OnDetach() override;
    KestPcmStream* GetStream() const { return stream_; }
    void ClearStream() { stream_ = nullptr; }

private:
    KestPcmStream* stream_;
};

class KestPcmStream : public kest_unknown<IGPcmStream> {
public:
    // Static (made software by the device), frequency and volume controls,
    // heard when the window is not in front. No pan control.
    static constexpr DWORD kBufferFlags =
        DSBCAPS_STATIC | DSBCAPS_LOCSOFTWARE | DSBCAPS_CTRLFREQUENCY | DSBCAPS_CTRLVOLUME | DSBCAPS_GLOBALFOCUS;
    static constexpr int32_t kBufferSeconds = 4;
    // Nothing is decoded until at least this much has been played.
    static constexpr int32_t kRefillThreshold = 10240;

    explicit KestPcmStream(KestPcmDevice* device);
    ~KestPcmStream() override;

    int Play(bool loop) override { return PlayFrom(loop, -1); }
    int Stop() override;
    int SetVolume(int volume) override;
    int SetFrequency(int hertz) override;
    int SetPan(int pan) override;
    int GetVolume() override { return volume_; }
    bool IsPlaying() override { return playing_; }
    int GetFrequency() override;
    int GetPan() override { return pan_; }
    int GetLevels(KestPcmLevels* levels) override;
    int Open(IGStream* source, IGPcmDecoder* decoder) override;
    int OpenFile(const char* name, IGPcmDecoder* decoder) override;
    int Seek(uint32_t sample) override;
    int PlayFrom(bool loop, int loop_start) override;
    int Close() override;
    int SetFades(int fade_in_ms, int fade_out_ms) override;
    int SetFadeIn(int ms) override;
    int SetFadeOut(int ms) override;
    int GetLengthMs() override;

    virtual uint32_t GetWritePos() { return write_offset_; }

    // The refill job's steps.
    void Begin();
    bool Tick();
    bool End();

private:
    bool CreateSoundBuffer(int32_t seconds);
    void Prefill();
    bool Refill();
    bool WriteAhead(int32_t n);
    bool ClearRegion(uint32_t offset, uint32_t length);
    void ApplyVolume(int32_t volume);
    // Ends and lets go of the refill job, if any.
    void DropJob();

    ref_ptr<IGPcmDecoder> decoder_;
    // The file's name when opened by name, for damage found as it plays.
    std::string name_;
    bool damage_told_ = false;
    bool stop_requested_ = false;
    int32_t fade_state_ = 0;  // 0 fading in, 1 steady, 2 fading out
    uint32_t fade_start_ = 0;
    bool open_ = false;
    bool loop_ = true;
    int32_t volume_ = 0;
    int32_t fade_in_ = 0;
    int32_t fade_out_ = 0;
    bool playing_ = false;
    int32_t pan_ = 0;
    uint32_t written_ = 0;
    uint32_t played_ = 0;
    uint32_t last_cursor_ = 0;
    int32_t buffer_seconds_ = kBufferSeconds;
    uint32_t carry_ = 0;
    uint32_t write_offset_ = 0;
    uint32_t buffer_size_ = 0;
    ref_ptr<KestPcmStreamJob> job_;
    ref_ptr<KestPcmDevice> device_;
    ref_ptr<IDirectSoundBuffer> buffer_;
    uint32_t last_refill_ = 0xFFFFFFFFu;
};
