// A display that only holds a frame picture, published under its key the
// way the application publishes the real one; for what reads the screen.
#pragma once
#include "core/class_ids.h"
#include "core/interface_mng.h"
#include "display/display.h"
#include "support/display_double.h"
#include "display/draw_target.h"

class StubDisplay final : public DisplayDouble {
public:
    StubDisplay(int32_t width, int32_t height) : target_(new KestDrawTarget2D()) {
        const SIZE size{width, height};
        target_->Create(&size);
    }
    IGBg* Frame() { return target_->GetBg(); }

    HRESULT CopyFrame(IGBg*) override { return S_OK; }
    IGDrawTarget* GetDrawTarget() override { return target_.get(); }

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
