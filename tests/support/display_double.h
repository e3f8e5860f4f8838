// A display double with a neutral answer to every call; each test's double
// overrides only what its test looks at. `answer` is what the mode, size
// and view calls (and Init) return.
#pragma once
#include "display/display.h"

class DisplayDouble : public kest_unknown<IGDisplay> {
public:
    explicit DisplayDouble(HRESULT answer = S_OK) : answer_(answer) {}
    HRESULT Init(IGWindow*, int, int, int, bool, int, int, int, int) override { return answer_; }
    HRESULT Term() override { return S_OK; }
    HRESULT SetMode(int, int, int, bool) override { return answer_; }
    HRESULT SetScreenSize(int, int, int) override { return answer_; }
    HRESULT SetViewRect(const RECT*) override { return answer_; }
    HRESULT GetViewRect(RECT*) override { return answer_; }
    HRESULT GetMode(int*, int*, int*, bool*) override { return answer_; }
    HRESULT GetScreenSize(int*, int*, int*) override { return answer_; }
    HRESULT Invalidate(const RECT*) override { return S_OK; }
    IGWindow* GetWindow() override { return nullptr; }
    HRESULT CopyFrame(IGBg*) override { return E_FAIL; }
    HRESULT Present(bool) override { return S_OK; }
    KestRootJob* GetRootJob() override { return nullptr; }
    IGDrawTarget* GetDrawTarget() override { return nullptr; }
    IGSceneFader* GetSceneFader() override { return nullptr; }

private:
    HRESULT answer_;
};
