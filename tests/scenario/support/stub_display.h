// A display that only holds a frame picture, published under its key the
// way the application publishes the real one; for what reads the screen.
#pragma once
#include "core/class_ids.h"
#include "core/interface_mng.h"
#include "display/display.h"
#include "display/draw_target.h"

class StubDisplay final : public kest_unknown<IGDisplay> {
public:
    StubDisplay(int32_t width, int32_t height) : target_(new KestDrawTarget2D()) {
        const SIZE size{width, height};
        target_->Create(&size);
    }
    IGBg* Frame() { return target_->GetBg(); }

    HRESULT Init(IGWindow*, int, int, int, bool, int, int, int, int) override { return S_OK; }
    HRESULT Term() override { return S_OK; }
    HRESULT SetMode(int, int, int, bool) override { return S_OK; }
    HRESULT SetScreenSize(int, int, int) override { return S_OK; }
    HRESULT SetViewRect(const RECT*) override { return S_OK; }
    HRESULT GetViewRect(RECT*) override { return S_OK; }
    HRESULT GetMode(int*, int*, int*, bool*) override { return S_OK; }
    HRESULT GetScreenSize(int*, int*, int*) override { return S_OK; }
    HRESULT Invalidate(const RECT*) override { return S_OK; }
    IGWindow* GetWindow() override { return nullptr; }
    HRESULT CopyFrame(IGBg*) override { return S_OK; }
    HRESULT Present(bool) override { return S_OK; }
    KestRootJob* GetRootJob() override { return nullptr; }
    IGDrawTarget* GetDrawTarget() override { return target_.get(); }
    IGSceneFader* GetSceneFader() override { return nullptr; }

private:
    ref_ptr<KestDrawTarget2D> target_;
};

// Publishes a stub display for its lifetime.
class PublishedDisplay {
public:
    PublishedDisplay(int32_t width, int32_t height) : display_(new StubDisplay(width, height)) {
        GetInterfaceManager()->SetInterface(KEY_Display, display_.get());
    }
    ~PublishedDisplay() { GetInterfaceManager()->SetInterface(KEY_Display, nullptr); }
    PublishedDisplay(const PublishedDisplay&) = delete;
    PublishedDisplay& operator=(const PublishedDisplay&) = delete;
    StubDisplay* operator->() { return display_.get(); }

private:
    ref_ptr<StubDisplay> display_;
};
