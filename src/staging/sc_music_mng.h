// The scenario's music fade: a job on the root (so it runs between pages
// too) that moves the music manager's master volume from one value to
// another over a time, for the per-page music volume.
#pragma once
#include "core/counter.h"
#include "core/job.h"

class KestScMusicMng : public KestJob {
public:
    KestScMusicMng();
    ~KestScMusicMng() override = default;

    void StartFade(int from, int to, int fade_ms);
    // Sets the to-volume at once and goes idle.
    void StopFade();
    bool IsFading() const { return clock_.GetState() == kFading; }
    void OnUpdate() override;

private:
    static constexpr int kIdle = 0;
    static constexpr int kFading = 1;

    void SetMusicMasterVolume(int volume);

    KestTimeCounter clock_;  // state kFading while a fade runs
    int from_ = 0;
    int to_ = 0;
    int fade_ms_ = 0;
};
