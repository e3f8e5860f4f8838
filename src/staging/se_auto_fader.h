// SEAutoFader ("se_auto_mute"): lowers a scenario sound effect to -7000
// while a given speaker talks and brings it back when the speaker stops,
// each change a 1000 ms cosine ease; the sound goes back to 0 when the
// fader ends.
#pragma once
#include <string>

#include "core/counter.h"
#include "staging/sc_effect.h"

class SEAutoFader final : public KestScEffect {
public:
    enum State : int { kNormal = 0, kLowered = 1 };
    enum Pending : int { kRaise = 0, kLower = 1, kNone = 2 };
    static constexpr int kFloor = -7000;
    static constexpr int kEaseMs = 1000;

    void SetCommand(IGCDBNode* command, IGCDBNode* page) override;
    void OnUpdate() override;
    void OnDetach() override;

    int GetState() const { return clock_.GetState(); }
    int GetPending() const { return pending_; }

    // The level t ms into a change from start toward target.
    static int EaseLevel(int start, int target, int t);

private:
    KestTimeCounter clock_;
    std::string speaker_;
    std::string target_id_;
    int target_handle_ = -1;
    int normal_ = 0;
    int fade_start_ = 0;
    int pending_ = kNone;
};
