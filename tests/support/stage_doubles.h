// Doubles for running frames without a window: a time base moved by hand
// and a display that has only a root job and a scene fader. Free of the
// test framework, so the fuzz targets use them too.
#pragma once
#include <cstdint>

#include "core/counter.h"
#include "core/ref_counter.h"
#include "core/ref_ptr.h"
#include "display/display.h"
#include "display_double.h"
#include "display/scene_fader.h"

namespace stage {

class HandCounter final : public kest_unknown<IGCounter> {
public:
    HRESULT Reset(int total) override {
        total_ = total;
        return S_OK;
    }
    int GetTotal() override { return total_; }
    int GetDelta() override { return 0; }
    void SetPause(bool) override {}
    bool IsPaused() override { return false; }
    uint32_t Update() override { return uint32_t(total_); }
    int total_ = 0;
};

// A root job (or none) and a scene fader: the real one unless one is given.
class FaderDisplay final : public DisplayDouble {
public:
    explicit FaderDisplay(KestRootJob* root, IGSceneFader* fader = nullptr)
        : DisplayDouble(E_FAIL), root_(root), fader_(fader ? fader : new KestSceneFader(this)) {}
    KestRootJob* GetRootJob() override { return root_; }
    IGSceneFader* GetSceneFader() override { return fader_.get(); }

private:
    KestRootJob* root_;
    ref_ptr<IGSceneFader> fader_;
};

}  // namespace stage
