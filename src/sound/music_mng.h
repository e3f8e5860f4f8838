// The background-music player: one current track at a time, each a streamed
// sound, cross-faded when the music changes (the old track fades out while
// the new one fades in), with a music volume under a music master volume,
// numeric aliases for file names and an on/off switch.
#pragma once
#include <list>
#include <map>
#include <string>

#include "core/ref_counter.h"
#include "sound/pcm_interfaces.h"
#include "store/stream.h"

class IGMusicMng : public IUnknown {
public:
    // Reset, then hold the device (when not null).
    virtual int Init(IGPcmDevice* device) = 0;
    virtual int Reset() = 0;
    virtual int GetDevice(IGPcmDevice** out) = 0;
    // A null file erases the alias.
    virtual int SetAlias(int id, const char* file) = 0;
    virtual int PlayAlias(int id, bool loop, int fade_in_ms, int fade_out_ms, int start_sample) = 0;
    virtual int PlayStream(IGStream* source, bool loop, int fade_in_ms, int fade_out_ms, int start_sample) = 0;
    virtual int PlayFile(const char* file, bool loop, int fade_in_ms, int fade_out_ms, int start_sample) = 0;
    virtual int Stop(int fade_out_ms) = 0;
    virtual bool IsPlaying() = 0;
    virtual int Enable(bool on) = 0;
    virtual int SetVolume(int volume) = 0;
    virtual int SetMasterVolume(int volume) = 0;
    virtual bool IsEnabled() = 0;
    virtual int GetVolume() = 0;
    virtual int GetMasterVolume() = 0;
    // Once per frame: drops every track whose sound is gone or silent.
    virtual int PurgeFinished() = 0;
    virtual int GetPlayPosition() = 0;
    virtual int GetLevels(KestPcmLevels* levels) = 0;
    virtual int GetLengthMs() = 0;

protected:
    ~IGMusicMng() = default;
};

class KestMusicMng : public kest_unknown<IGMusicMng> {
public:
    // At most this many tracks are kept while old ones fade out.
    static constexpr size_t kMaxTracks = 3;
    // Enable fades in and out over this long.
    static constexpr int kEnableFadeMs = 500;

    KestMusicMng() = default;
    ~KestMusicMng() override;

    int Init(IGPcmDevice* device) override;
    int Reset() override;
    int GetDevice(IGPcmDevice** out) override;
    int SetAlias(int id, const char* file) override;
    int PlayAlias(int id, bool loop, int fade_in_ms, int fade_out_ms, int start_sample) override;
    int PlayStream(IGStream* source, bool loop, int fade_in_ms, int fade_out_ms, int start_sample) override;
    int PlayFile(const char* file, bool loop, int fade_in_ms, int fade_out_ms, int start_sample) override;
    int Stop(int fade_out_ms) override;
    bool IsPlaying() override;
    int Enable(bool on) override;
    int SetVolume(int volume) override;
    int SetMasterVolume(int volume) override;
    bool IsEnabled() override { return enabled_; }
    int GetVolume() override { return volume_; }
    int GetMasterVolume() override { return master_volume_; }
    int PurgeFinished() override;
    int GetPlayPosition() override;
    int GetLevels(KestPcmLevels* levels) override;
    int GetLengthMs() override;

    size_t TrackCount() const { return tracks_.size(); }

private:
    struct Track {
        bool active = true;
        bool loop = false;
        int32_t start = 0;
        ref_ptr<IGStream> source;  // empty for files
        std::string file;          // "" for streams
        ref_ptr<IGPcmStream> sound;
    };

    // Makes room, fades the current music out and starts track in front.
    int PlayTrack(Track track, int fade_in_ms, int fade_out_ms);
    int StartCurrent(int fade_in_ms);
    int FadeOutCurrent(int fade_out_ms);
    void ApplyVolume();

    ref_ptr<IGPcmDevice> device_;
    std::map<int, std::string> aliases_;
    std::list<Track> tracks_;  // the current track first
    int32_t volume_ = 0;
    int32_t master_volume_ = 0;
    bool enabled_ = true;
};
