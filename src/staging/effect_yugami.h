// Effect_Yugami: the "yugami" command. Puts a distortion sprite over the
// whole screen, fades the warp in, keeps it while its node lives and fades
// it out when the node goes, then leaves with the sprite.
#pragma once
#include <cstdint>
#include <functional>

#include "core/counter.h"
#include "core/ref_ptr.h"
#include "staging/effect_distortion.h"
#include "staging/sc_effect.h"

class Effect_Yugami : public KestScEffect {
public:
    enum State : int32_t { kNotStarted = 0, kFadingIn = 1, kShown = 2, kFadingOut = 3, kFadedOut = 4 };

    Effect_Yugami();
    ~Effect_Yugami() override = default;

    void OnUpdate() override;
    // The first node makes the sprite and starts the fade-in; a refresh
    // only takes the numbers (the grid keeps its first ones); null starts
    // the fade-out.
    void SetCommand(IGCDBNode* command, IGCDBNode* page) override;

    // Handed to the distortion sprite when it is made.
    void SetRandomSource(std::function<int()> next) { random_ = std::move(next); }

    int32_t GetState() const { return clock_.GetState(); }
    KestEffectDistortion* GetSprite() const { return sprite_.get(); }
    int32_t GetCellWidth() const { return cell_width_; }
    int32_t GetCellHeight() const { return cell_height_; }
    int32_t GetFadeInTime() const { return fade_in_; }
    int32_t GetFadeOutTime() const { return fade_out_; }

private:
    KestTimeCounter clock_;
    int32_t cell_width_ = 200;
    int32_t cell_height_ = 200;
    int32_t radius_rate_ = 100;
    int32_t speed_rate_ = 100;
    int32_t fade_in_ = 0;
    int32_t fade_out_ = 0;
    ref_ptr<KestEffectDistortion> sprite_;
    std::function<int()> random_;
};
