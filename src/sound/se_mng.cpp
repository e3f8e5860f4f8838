/*
 * Plays sounds through the device and tracks each started one in started_ under its handle.
 * PlayRegistered picks one of an id's pre-made voices, PlayFile makes a new stream, and both end
 * in StartSound, which gives out the handle and adds the entry. StopSound removes it, either on
 * request or from Update once a one-shot has finished. Update must be called once per frame: it
 * also steps generation_ and lets each id sound again. Init has to supply a device before anything
 * can play.
 */
#include "sound/se_mng.h"

#include <algorithm>

#include "core/builtin_factories.h"
#include "sound/volume.h"

KEST_BUILTIN_FACTORY(KestSeMng);

KestSeMng::~KestSeMng() {
    Reset();
    registrations_.clear();
    started_.clear();
    device_.reset();
}

int KestSeMng::Init(IGPcmDevice* device) {
    Reset();
    if (device) device_ = ref_ptr<IGPcmDevice>(device);
    return 0;
}

int KestSeMng::Reset() {
    // Handles count from 0 again, so one kept from before may name a different sound. Init passes
    // through here too, so volumes and Enable have to be set after it.
    next_handle_ = 0;
    generation_ = 1;
    master_volume_ = 0;
    default_volume_ = 0;
    enabled_ = true;
    // A sound nothing else holds ends with its holder; a registered voice plays on.
    started_.clear();
    device_.reset();
    return 0;
}

int KestSeMng::GetDevice(IGPcmDevice** out) {
    if (!out) return E_FAIL;
    return device_.copy_to(out);
}

int KestSeMng::Register(int id, const char* file, int voices) {
    Registration& reg = registrations_[id];
    reg.voices.clear();
    reg.file = file ? file : "";
    // At least one voice, because PlayRegistered takes front() of the list when all are busy.
    const int count = std::max(voices, 1);
    // Voice 0 loads the file; the others copy its bytes into buffers of their own.
    ref_ptr<IGPcmMem> first;
    if (device_) device_->CreatePcmMem(first.out_ptr());
    if (first) first->OpenFile(reg.file.c_str(), nullptr);
    for (int i = 0; i < count; ++i) {
        ref_ptr<PlayingInfo> info = make_plain<PlayingInfo>();
        if (i == 0) {
            info->sound = first;
        } else if (first) {
            ref_ptr<IGPcmMem> copy;
            // A voice whose copy failed stays in the list without a sound: starting it gives a
            // handle but plays nothing, and the next Update frees it.
            if (first->Duplicate(copy.out_ptr()) >= 0) info->sound = copy;
        }
        reg.voices.push_back(info);
    }
    return 0;
}

int KestSeMng::StartSound(const ref_ptr<PlayingInfo>& info, int* handle) {
    info->start_generation = generation_;
    info->active = true;
    info->handle = next_handle_++;
    if (enabled_ && info->sound) {
        info->sound->SetVolume(CombinedVolume(master_volume_, info->volume));
        info->sound->Play(info->loop);
    }
    // Entered even when disabled or without a sound. Update drops a silent one-shot, but a loop
    // stays until it is stopped.
    started_[info->handle] = info;
    if (handle) *handle = info->handle;
    return 0;
}

int KestSeMng::StopSound(const ref_ptr<PlayingInfo>& info) {
    ref_ptr<PlayingInfo> keep(info);  // the started map may hold the last reference
    keep->active = false;
    if (keep->sound && keep->sound->IsPlaying()) keep->sound->Stop();
    // Only its own entry: after a Reset its old handle may name another sound.
    auto it = started_.find(keep->handle);
    // This drops the manager's hold on a PlayFile stream; a registered voice is still held by its
    // registration.
    if (it != started_.end() && it->second.get() == keep.get()) started_.erase(it);
    return 0;
}

int KestSeMng::PlayFile(const char* file, bool loop, int* handle) {
    if (handle) *handle = -1;
    if (!device_) return E_FAIL;
    ref_ptr<PlayingInfo> info = make_plain<PlayingInfo>();
    info->loop = loop;
    info->active = true;
    info->volume = default_volume_;
    ref_ptr<IGPcmStream> stream;
    int r = device_->CreatePcmStream(stream.out_ptr());
    if (r < 0 || !stream) return r < 0 ? r : E_FAIL;
    info->sound = stream;
    r = stream->OpenFile(file ? file : "", nullptr);
    if (r < 0) return r;
    return StartSound(info, handle);
}

int KestSeMng::PlayRegistered(int id, bool loop, int* handle) {
    if (handle) *handle = -1;
    if (!device_) return E_FAIL;
    auto it = registrations_.find(id);
    if (it == registrations_.end()) return E_FAIL;
    Registration& reg = it->second;
    // A looping sound is a stream of its own, outside the voices and the frame rule.
    if (loop) {
        const std::string file = reg.file;
        return PlayFile(file.c_str(), true, handle);
    }
    // A repeat within the frame counts as success but leaves the handle at -1.
    if (reg.played_this_frame) return 0;
    reg.played_this_frame = true;
    for (const ref_ptr<PlayingInfo>& voice : reg.voices) {
        if (!voice->active) {
            voice->volume = default_volume_;
            return StartSound(voice, handle);
        }
    }
    // Every voice busy: the one started longest ago (the first among equals) is taken over.
    ref_ptr<PlayingInfo> oldest = reg.voices.front();
    for (const ref_ptr<PlayingInfo>& voice : reg.voices)
        if (voice->start_generation < oldest->start_generation) oldest = voice;
    // Removes the entry under the voice's old handle before StartSound gives it a new one, so that
    // no two handles lead to the same voice.
    StopSound(oldest);
    return StartSound(oldest, handle);
}

int KestSeMng::Update() {
    ++generation_;
    // Collected first, because StopSound erases from started_ and would invalidate the iterator of
    // the loop.
    std::vector<ref_ptr<PlayingInfo>> done;
    for (const auto& [h, info] : started_)
        if (!info->loop && (!info->sound || !info->sound->IsPlaying())) done.push_back(info);
    for (const ref_ptr<PlayingInfo>& info : done) StopSound(info);
    for (auto& [id, reg] : registrations_) reg.played_this_frame = false;
    return 0;
}

int KestSeMng::Stop(int handle) {
    auto it = started_.find(handle);
    if (it == started_.end()) return 0;
    ref_ptr<PlayingInfo> info = it->second;
    return StopSound(info);
}

bool KestSeMng::IsPlaying(int handle) {
    auto it = started_.find(handle);
    return it != started_.end() && it->second->sound && it->second->sound->IsPlaying();
}

int KestSeMng::StopRegistered(int id) {
    auto it = registrations_.find(id);
    if (it == registrations_.end()) return E_FAIL;
    const std::vector<ref_ptr<PlayingInfo>> voices = it->second.voices;
    for (const ref_ptr<PlayingInfo>& voice : voices) StopSound(voice);
    return 0;
}

bool KestSeMng::IsRegisteredPlaying(int id) {
    auto it = registrations_.find(id);
    if (it == registrations_.end()) return false;
    for (const ref_ptr<PlayingInfo>& voice : it->second.voices)
        if (voice->sound && voice->sound->IsPlaying()) return true;
    return false;
}

// Ends because each Stop erases the entry it is given; begin() is read afresh every time.
int KestSeMng::StopAll() {
    while (!started_.empty()) Stop(started_.begin()->first);
    return 0;
}

int KestSeMng::Enable(bool on) {
    enabled_ = on;  // sounds already playing go on; StartSound reads the switch
    return 0;
}

int KestSeMng::SetMasterVolume(int volume) {
    if (volume == master_volume_) return 0;
    master_volume_ = volume;
    // Each sound's own volume is kept apart in info->volume, so changing the master again and
    // again does not pile up. Idle voices get the new value when started.
    for (const auto& [h, info] : started_)
        if (info->sound) info->sound->SetVolume(CombinedVolume(master_volume_, info->volume));
    return 0;
}

int KestSeMng::SetDefaultVolume(int volume) {
    // Read when a sound starts; those already playing keep their volume.
    default_volume_ = volume;
    return 0;
}

int KestSeMng::SetVolume(int handle, int volume) {
    auto it = started_.find(handle);
    if (it == started_.end()) return 0;
    PlayingInfo& info = *it->second;
    // Lasts for this playing only: a registered voice takes default_volume_ again at its next
    // start.
    info.volume = volume;
    if (info.sound) info.sound->SetVolume(CombinedVolume(master_volume_, volume));
    return 0;
}

int KestSeMng::GetVolume(int handle) {
    auto it = started_.find(handle);
    if (it == started_.end() || !it->second->sound) return 0;
    // The level the sound itself reports, with the master volume already mixed in, so it can
    // differ from the value given to SetVolume.
    return it->second->sound->GetVolume();
}

size_t KestSeMng::VoiceCount(int id) const {
    auto it = registrations_.find(id);
    return it == registrations_.end() ? 0 : it->second.voices.size();
}
