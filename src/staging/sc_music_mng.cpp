/*
 * Fades the music's master volume: StartFade records both ends and starts the clock, and OnUpdate
 * sets an interpolated volume each frame until the time has passed.
 */
#include "staging/sc_music_mng.h"

#include "core/class_ids.h"
#include "core/curve.h"
#include "core/instance_mng.h"
#include "sound/music_mng.h"

KestScMusicMng::KestScMusicMng() { clock_.Reset(0, kIdle); }

void KestScMusicMng::StartFade(int from, int to, int fade_ms) {
    from_ = from;
    to_ = to;
    fade_ms_ = fade_ms;
    clock_.Reset(0, kFading);
}

void KestScMusicMng::StopFade() {
    clock_.Reset(0, kIdle);
    // This happens even when no fade runs; before the first StartFade to_ is 0, so the volume
    // becomes 0.
    SetMusicMasterVolume(to_);
}

void KestScMusicMng::OnUpdate() {
    if (clock_.GetState() != kFading) return;
    const int elapsed = clock_.GetTime();
    SetMusicMasterVolume(InterpolateByCurve(0, fade_ms_, elapsed, from_, to_));
    // Strictly past the time: a fade of 0 ms sets its volume in the next frame.
    if (fade_ms_ < elapsed) clock_.Reset(0, kIdle);
}

void KestScMusicMng::SetMusicMasterVolume(int volume) {
    if (ref_ptr<IGMusicMng> music = FindPublished<IGMusicMng>(KEY_MusicMng)) music->SetMasterVolume(volume);
}
