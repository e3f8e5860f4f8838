/*
 * Plays background music from a short list of tracks: the front one is current, and those behind
 * it are older ones still fading out. PlayFile and PlayStream fill in a track and pass it to
 * PlayTrack, which retires the front, puts the new track before it and starts it through
 * StartCurrent. Stopped tracks stay listed until their sound falls silent and PurgeFinished drops
 * them. The two volumes are stored here and combined whenever a track starts or either one
 * changes.
 */
#include "sound/music_mng.h"

#include "core/builtin_factories.h"
#include "core/sjis.h"
#include "sound/volume.h"

KEST_BUILTIN_FACTORY(KestMusicMng);

KestMusicMng::~KestMusicMng() {
    // The tracks let go of their sounds before the device that created them is released.
    tracks_.clear();
    aliases_.clear();
    device_.reset();
}

int KestMusicMng::Init(IGPcmDevice* device) {
    // This also sets both volumes to 0 and clears the aliases, so volumes and aliases have to be
    // set after Init, not before.
    Reset();
    if (device) device_ = ref_ptr<IGPcmDevice>(device);
    return 0;
}

int KestMusicMng::Reset() {
    device_.reset();
    aliases_.clear();
    tracks_.clear();
    volume_ = 0;
    master_volume_ = 0;
    enabled_ = true;
    return 0;
}

int KestMusicMng::GetDevice(IGPcmDevice** out) {
    if (!out) return E_FAIL;
    return device_.copy_to(out);
}

int KestMusicMng::SetAlias(int id, const char* file) {
    if (file) {
        aliases_[id] = file;
    } else {
        aliases_.erase(id);
    }
    return 0;
}

int KestMusicMng::PlayAlias(int id, bool loop, int fade_in_ms, int fade_out_ms, int start_sample) {
    auto it = aliases_.find(id);
    // An id without an alias asks for silence: the current music fades out over fade_out_ms.
    if (it == aliases_.end()) return Stop(fade_out_ms);
    // Copied: PlayFile may not outlive a change of the alias table.
    const std::string file = it->second;
    return PlayFile(file.c_str(), loop, fade_in_ms, fade_out_ms, start_sample);
}

int KestMusicMng::PlayFile(const char* file, bool loop, int fade_in_ms, int fade_out_ms, int start_sample) {
    // Without a device nothing could be made: fail instead of calling through null.
    if (!device_) return E_FAIL;
    const std::string name = file ? file : "";
    if (!tracks_.empty()) {
        const Track& current = tracks_.front();
        // Only a current track that came from a file can match, and names differing in case alone
        // are the same. The new loop, start and fade values are then ignored. After Stop the track
        // is no longer active, so asking for the same file starts it afresh.
        if (current.active && !current.source && SjisEqualsNoCase(current.file, name)) {
            PurgeFinished();
            return 0;  // the same music goes on untouched
        }
    }
    Track track;
    track.loop = loop;
    track.start = start_sample;
    track.file = name;
    return PlayTrack(std::move(track), fade_in_ms, fade_out_ms);
}

int KestMusicMng::PlayStream(IGStream* source, bool loop, int fade_in_ms, int fade_out_ms, int start_sample) {
    if (!device_) return E_FAIL;
    if (!tracks_.empty()) {
        const Track& current = tracks_.front();
        // The stream objects are compared, not what they contain, and a null source never matches.
        if (current.active && current.source.get() == source && source) {
            PurgeFinished();
            return 0;
        }
    }
    Track track;
    track.loop = loop;
    track.start = start_sample;
    track.source = ref_ptr<IGStream>(source);
    PlayTrack(std::move(track), fade_in_ms, fade_out_ms);
    return 0;
}

// Drops the oldest tracks, even in the middle of a fade, until two are left, so that the new one
// makes three at most.
int KestMusicMng::PlayTrack(Track track, int fade_in_ms, int fade_out_ms) {
    while (tracks_.size() >= kMaxTracks) tracks_.pop_back();
    // Must come before the push: Stop acts on the front track, which is still the old music at
    // this point.
    Stop(fade_out_ms);
    tracks_.push_front(std::move(track));
    int r = StartCurrent(fade_in_ms);
    // A track that failed to start has no sound, so this removes it again; r still carries the
    // error to the caller.
    PurgeFinished();
    return r;
}

int KestMusicMng::StartCurrent(int fade_in_ms) {
    if (tracks_.empty()) return 0;
    if (!enabled_) {
        FadeOutCurrent(0);
        return 0;
    }
    Track& t = tracks_.front();
    if (!t.active) return 0;
    // Any earlier sound of this track is let go first, and t.sound is filled again only after
    // every step has succeeded. A failure on the way thus leaves the track without a sound.
    t.sound.reset();
    if (!device_) return E_FAIL;
    ref_ptr<IGPcmStream> sound;
    int r = device_->CreatePcmStream(sound.out_ptr());
    // A success code without an object is treated as a failure too.
    if (r < 0 || !sound) return r < 0 ? r : E_FAIL;
    // A track has either a stream or a file name, and the stream decides which way it is opened.
    r = t.source ? sound->Open(t.source.get(), nullptr) : sound->OpenFile(t.file.c_str(), nullptr);
    if (r < 0) return r;
    // Level, fade and position are set before Play, so that the music does not begin at the wrong
    // volume or place.
    sound->SetVolume(CombinedVolume(volume_, master_volume_));
    sound->SetFadeIn(fade_in_ms);
    sound->Seek(static_cast<uint32_t>(t.start));
    // Looping goes back to the file's "loop" label.
    r = sound->Play(t.loop);
    if (r < 0) return r;
    t.sound = sound;
    return 0;
}

int KestMusicMng::FadeOutCurrent(int fade_out_ms) {
    if (tracks_.empty()) return 0;
    IGPcmStream* sound = tracks_.front().sound.get();
    if (!sound || !sound->IsPlaying()) return 0;
    sound->SetFadeOut(fade_out_ms);
    sound->Stop();  // it fades out and ends by itself; the list keeps it until then
    return 0;
}

int KestMusicMng::Stop(int fade_out_ms) {
    if (tracks_.empty()) return 0;
    // The track stays at the front while it fades, but from here on IsPlaying is false and volume
    // changes pass it by.
    tracks_.front().active = false;
    FadeOutCurrent(fade_out_ms);
    return 0;
}

bool KestMusicMng::IsPlaying() {
    if (tracks_.empty()) return false;
    const Track& t = tracks_.front();
    return t.active && t.sound && t.sound->IsPlaying();
}

int KestMusicMng::Enable(bool on) {
    // Repeating the present state does nothing, so music already running is not started over.
    if (on == enabled_) return 0;
    enabled_ = on;
    if (on) {
        StartCurrent(kEnableFadeMs);
    } else {
        FadeOutCurrent(kEnableFadeMs);
    }
    return 0;
}

void KestMusicMng::ApplyVolume() {
    // Only the current music follows; tracks fading out keep their level.
    if (IsPlaying()) tracks_.front().sound->SetVolume(CombinedVolume(volume_, master_volume_));
}

int KestMusicMng::SetVolume(int volume) {
    // The value is kept even when no music plays; the next track to start picks it up.
    if (volume == volume_) return 0;
    volume_ = volume;
    ApplyVolume();
    return 0;
}

int KestMusicMng::SetMasterVolume(int volume) {
    if (volume == master_volume_) return 0;
    master_volume_ = volume;
    ApplyVolume();
    return 0;
}

int KestMusicMng::PurgeFinished() {
    // What counts is whether the sound still runs, not the active mark, so a stopped track
    // survives until its fade is over.
    tracks_.remove_if([](const Track& t) { return !t.sound || !t.sound->IsPlaying(); });
    return 0;
}

int KestMusicMng::GetLevels(KestPcmLevels* levels) {
    if (!levels) return 1;
    // No sound is not an error: the result is 0 and the caller's structure stays as it was.
    if (tracks_.empty() || !tracks_.front().sound) return 0;
    // The sound fills a local structure, and only the groups named in the caller's flags are
    // copied over. With kPosition alone, for example, the caller's peaks and averages keep their
    // old contents.
    KestPcmLevels got;
    got.flags = levels->flags;
    tracks_.front().sound->GetLevels(&got);
    const int32_t f = levels->flags;
    if (f & KestPcmLevels::kPosition) levels->position = got.position;
    if (f & KestPcmLevels::kChannels) levels->channels = got.channels;
    // Taking the arrays by reference with their size makes an array of another length fail to
    // compile.
    auto copy = [](int32_t (&to)[8], const int32_t (&from)[8]) {
        for (int i = 0; i < 8; ++i) to[i] = from[i];
    };
    if (f & KestPcmLevels::kInstant) copy(levels->instant, got.instant);
    if (f & KestPcmLevels::kAverages) {
        copy(levels->average10, got.average10);
        copy(levels->average50, got.average50);
        copy(levels->average100, got.average100);
    }
    if (f & KestPcmLevels::kPeaks) {
        copy(levels->peak10, got.peak10);
        copy(levels->peak50, got.peak50);
        copy(levels->peak100, got.peak100);
    }
    return 0;
}

int KestMusicMng::GetPlayPosition() {
    KestPcmLevels l;
    l.flags = KestPcmLevels::kPosition;
    return GetLevels(&l) == 0 ? l.position : 0;
}

int KestMusicMng::GetLengthMs() {
    // The active mark is not looked at, so music that is fading out after Stop still reports its
    // length; without a sound it is 0.
    if (tracks_.empty() || !tracks_.front().sound) return 0;
    return tracks_.front().sound->GetLengthMs();
}
