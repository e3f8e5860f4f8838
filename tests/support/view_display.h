// A display double of a fixed mode that records every view rectangle it is
// asked to show, with a root job and the real scene fader. Free of the test
// framework: the fuzz targets use it too.
#pragma once
#include <vector>

#include "core/root_job.h"
#include "display/scene_fader.h"
#include "display_double.h"

class ViewDisplay final : public DisplayDouble {
public:
    explicit ViewDisplay(KestRootJob* root, int width = 800, int height = 600)
        : root_(root), width_(width), height_(height), fader_(new KestSceneFader(this)) {}
    HRESULT GetMode(int* w, int* h, int* bits, bool* full) override {
        if (w) *w = width_;
        if (h) *h = height_;
        if (bits) *bits = 32;
        if (full) *full = false;
        return S_OK;
    }
    HRESULT SetViewRect(const RECT* rect) override {
        views.push_back(rect ? *rect : RECT{0, 0, width_, height_});
        return S_OK;
    }
    HRESULT GetViewRect(RECT* out) override {
        if (out) *out = views.empty() ? RECT{0, 0, width_, height_} : views.back();
        return S_OK;
    }
    KestRootJob* GetRootJob() override { return root_; }
    IGSceneFader* GetSceneFader() override { return fader_.get(); }

    std::vector<RECT> views;

private:
    KestRootJob* root_;
    int width_, height_;
    ref_ptr<IGSceneFader> fader_;
};
