// Effect_ShakeLayer: the "shake" command. Shakes the whole screen (target
// "sc", through the display's view rectangle) or named layers ("st" for the
// ten stand slots) around their rest positions, each axis with its own
// amplitude, period and phase, as a sine or an edged wave, optionally
// decaying along an easing curve.
#pragma once
#include <array>
#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "core/counter.h"
#include "staging/sc_effect.h"

class Effect_ShakeLayer : public KestScEffect {
public:
    Effect_ShakeLayer() = default;
    ~Effect_ShakeLayer() override = default;

    void OnUpdate() override;
    void OnDetach() override;
    // A refresh re-reads "time" but restarts nothing; null detaches at once.
    void SetCommand(IGCDBNode* command, IGCDBNode* page) override;

    // The displacement of one axis at clock time t with envelope e.
    // Sine for edge 0, else the edged wave; still for period 0 and, in edge
    // mode, for periods below 4 (their quarter length would be 0).
    static float Displacement(int32_t amplitude, int32_t period, int32_t phase, int32_t edge, int32_t t, float e);

    int32_t GetTotalTime() const { return total_; }
    int32_t GetDecayTime() const { return decay_; }
    int32_t GetDecayCurve() const { return curve_; }
    const std::string& GetTarget() const { return target_; }
    int32_t GetClockState() const { return clock_.GetState(); }
    // The layers' rest positions by name.
    const std::map<std::string, std::array<float, 3>>& GetSavedPositions() const { return saved_; }

private:
    std::vector<std::string> TargetNames() const;
    void ShakeScreen(float dx, float dy);
    void SetViewOffset(int32_t left, int32_t top);

    int32_t total_ = 0;
    int32_t decay_ = 0;
    int32_t curve_ = 0;
    std::string target_;
    // x, y and an unused third component.
    int32_t amplitude_[3] = {0, 0, 0};
    int32_t period_[3] = {0, 0, 0};
    int32_t phase_[3] = {0, 0, 0};
    int32_t edge_ = 0;
    KestTimeCounter clock_;
    std::map<std::string, std::array<float, 3>> saved_;
};
