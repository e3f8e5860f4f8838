// The player of short sounds: interface sounds, the text tick and the
// scenario's effects. A registered sound is pre-loaded into static buffers,
// one per voice, so one id can sound several times at once; any file can
// also be played once as a stream. Every started sound gets a handle. A
// generation stepped once per frame keeps an id from sounding twice in one
// frame and picks the voice to take over when all are busy.
#pragma once
#include <map>
#include <string>
#include <vector>

#include "core/kest_object.h"
#include "core/ref_counter.h"
#include "sound/pcm_interfaces.h"

class IGSeMng : public IUnknown {
public:
    // Reset, then hold the device (when not null).
    virtual int Init(IGPcmDevice* device) = 0;
    // Forgets the started sounds and the device; the registrations stay.
    virtual int Reset() = 0;
    virtual int GetDevice(IGPcmDevice** out) = 0;
    virtual int Register(int id, const char* file, int voices) = 0;
    // Once per frame.
    virtual int Update() = 0;
    virtual int PlayFile(const char* file, bool loop, int* handle) = 0;
    virtual int PlayRegistered(int id, bool loop, int* handle) = 0;
    virtual int Stop(int handle) = 0;
    virtual bool IsPlaying(int handle) = 0;
    virtual int StopRegistered(int id) = 0;
    virtual bool IsRegisteredPlaying(int id) = 0;
    virtual int StopAll() = 0;
    virtual int Enable(bool on) = 0;
    virtual int SetMasterVolume(int volume) = 0;
    virtual int SetDefaultVolume(int volume) = 0;
    virtual bool IsEnabled() = 0;
    virtual int GetMasterVolume() = 0;
    virtual int GetDefaultVolume() = 0;
    virtual int SetVolume(int handle, int volume) = 0;
    virtual int GetVolume(int handle) = 0;

protected:
    ~IGSeMng() = default;
};

class KestSeMng : public kest_unknown<IGSeMng> {
public:
    KestSeMng() = default;
    ~KestSeMng() override;

    int Init(IGPcmDevice* device) override;
    int Reset() override;
    int GetDevice(IGPcmDevice** out) override;
    int Register(int id, const char* file, int voices) override;
    int Update() override;
    int PlayFile(const char* file, bool loop, int* handle) override;
    int PlayRegistered(int id, bool loop, int* handle) override;
    int Stop(int handle) override;
    bool IsPlaying(int handle) override;
    int StopRegistered(int id) override;
    bool IsRegisteredPlaying(int id) override;
    int StopAll() override;
    int Enable(bool on) override;
    int SetMasterVolume(int volume) override;
    int SetDefaultVolume(int volume) override;
    bool IsEnabled() override { return enabled_; }
    int GetMasterVolume() override { return master_volume_; }
    int GetDefaultVolume() override { return default_volume_; }
    int SetVolume(int handle, int volume) override;
    int GetVolume(int handle) override;

    // How many voices an id has (0 when it is not registered).
    size_t VoiceCount(int id) const;
    size_t StartedCount() const { return started_.size(); }

private:
    class PlayingInfo : public KestObject {
    public:
        ref_ptr<IGPcmBase> sound;
        bool loop = false;
        bool active = false;
        uint32_t start_generation = 0;
        int32_t handle = -1;
        int32_t volume = 0;
    };
    struct Registration {
        std::string file;
        std::vector<ref_ptr<PlayingInfo>> voices;
        bool played_this_frame = false;
    };

    int StartSound(const ref_ptr<PlayingInfo>& info, int* handle);
    int StopSound(const ref_ptr<PlayingInfo>& info);

    ref_ptr<IGPcmDevice> device_;
    std::map<int, Registration> registrations_;
    std::map<int, ref_ptr<PlayingInfo>> started_;
    int32_t master_volume_ = 0;
    int32_t default_volume_ = 0;
    bool enabled_ = true;
    uint32_t generation_ = 1;
    int32_t next_handle_ = 0;
};
