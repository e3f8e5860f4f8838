// Doubles for running frames without a window: a time base moved by hand
// and a display that has only a root job and a scene fader. Free of the
// test framework, so the fuzz targets use them too.
#pragma once
#include <cstdint>

#include "core/counter.h"
#include "core/ref_counter.h"
#include "core/ref_ptr.h"
#include "display/display.h"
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
class FaderDisplay final : public kest_unknown<IGDisplay> {
public:
    explicit FaderDisplay(KestRootJob* root, IGSceneFader* fader = nullptr)
        : root_(root), fader_(fader ? fader : new KestSceneFader(this)) {}
    HRESULT Init(IGWindow*, int, int, int, bool, int, int, int, int) override { return E_FAIL; }
    HRESULT Term() override { return S_OK; }
    HRESULT SetMode(int, int, int, bool) override { return E_FAIL; }
    HRESULT SetScreenSize(int, int, int) override { return E_FAIL; }
    HRESULT SetViewRect(const RECT*) override { return E_FAIL; }
    HRESULT GetViewRect(RECT*) override { return E_FAIL; }
    HRESULT GetMode(int*, int*, int*, bool*) override { return E_FAIL; }
    HRESULT GetScreenSize(int*, int*, int*) override { return E_FAIL; }
    HRESULT Invalidate(const RECT*) override { return S_OK; }
    IGWindow* GetWindow() override { return nullptr; }
    HRESULT CopyFrame(IGBg*) override { return E_FAIL; }
    HRESULT Present(bool) override { return S_OK; }
    KestRootJob* GetRootJob() override { return root_; }
    IGDrawTarget* GetDrawTarget() override { return nullptr; }
    IGSceneFader* GetSceneFader() override { return fader_.get(); }

private:
    KestRootJob* root_;
    ref_ptr<IGSceneFader> fader_;
};

}  // namespace stage
