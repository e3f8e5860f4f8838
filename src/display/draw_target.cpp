#include "display/draw_target.h"

#include <new>

#include "core/builtin_factories.h"
#include "core/instance_mng.h"
#include "display/bg.h"

KEST_BUILTIN_FACTORY(KestDrawTarget2D);

KestDrawTarget2D::KestDrawTarget2D() {
    dirty_.create();
    ResetGrid(16, 32);
    clear_color_ = {0, 0, 0, 255};
}

// The picture goes before the dirty set.
KestDrawTarget2D::~KestDrawTarget2D() {
    bg_.reset();
    dirty_.reset();
}

HRESULT KestDrawTarget2D::Create(const SIZE* size) {
    size_ = size ? *size : SIZE{0, 0};
    CreateInstanceById(CLSID_KestBg, bg_);
    // A picture that cannot be made or sized is dropped, so GetBg answers
    // null instead of handing out an empty surface, and the grid covers
    // nothing.
    if (IGBg* bg = bg_.get()) {
        HRESULT hr = E_FAIL;
        try {
            hr = bg->Create(size_.cx, size_.cy, false, true);
        } catch (const std::bad_alloc&) {
        }
        if (FAILED(hr)) bg_.reset();
    }
    if (!bg_.get()) {
        const RECT none = {0, 0, 0, 0};
        const int32_t cell[2] = {16, 32};
        dirty_->SetGrid(&none, cell);
    }
    ResetGrid(16, 32);
    return 0;
}

HRESULT KestDrawTarget2D::SetClearColor(KestColorRGBA color) {
    clear_color_ = color;
    return 0;
}

HRESULT KestDrawTarget2D::Clear(const RECT* rect) {
    if (clear_color_.alpha == 0) return 0;
    IGBg* bg = bg_.get();
    if (!bg) return E_FAIL;
    uint32_t rgb = (uint32_t(clear_color_.red) << 16) | (uint32_t(clear_color_.green) << 8) | clear_color_.blue;
    return bg->FillRect(rgb, clear_color_.alpha, rect, nullptr, 0);
}

IGBg* KestDrawTarget2D::GetBg() { return bg_.get(); }

HRESULT KestDrawTarget2D::ResetGrid(int32_t cell_width, int32_t cell_height) {
    IGBg* bg = bg_.get();
    if (!bg) return 0;
    const int32_t cell[2] = {cell_width, cell_height};
    dirty_->SetGrid(bg->GetRect(), cell);
    return 0;
}
