// A surface that sprites draw into: a frame picture, the dirty set that says
// which parts of it must be redrawn, and the colour that wipes them first.
#pragma once
#include <cstdint>

#include "core/color_rgba.h"
#include "core/ref_counter.h"
#include "core/ref_ptr.h"
#include "display/multi_rects.h"
#include "platform/win_types.h"

class IGBg;

class IGDrawTarget : public IUnknown {
public:
    virtual int32_t GetKind() = 0;
    virtual HRESULT Create(const SIZE* size) = 0;
    virtual const SIZE* GetSize() = 0;
    virtual HRESULT SetClearColor(KestColorRGBA color) = 0;
    // Null clears the whole picture.
    virtual HRESULT Clear(const RECT* rect) = 0;
    virtual IGMultiRects* GetDirtyRects() = 0;
    virtual IGBg* GetBg() = 0;
    virtual ~IGDrawTarget() = default;
};

class KestDrawTarget2D final : public kest_unknown<IGDrawTarget> {
public:
    KestDrawTarget2D();
    ~KestDrawTarget2D() override;

    int32_t GetKind() override { return 1; }
    HRESULT Create(const SIZE* size) override;
    const SIZE* GetSize() override { return &size_; }
    HRESULT SetClearColor(KestColorRGBA color) override;
    HRESULT Clear(const RECT* rect) override;
    IGMultiRects* GetDirtyRects() override { return dirty_.get(); }
    IGBg* GetBg() override;

    KestColorRGBA GetClearColor() const { return clear_color_; }

private:
    HRESULT ResetGrid(int32_t cell_width, int32_t cell_height);

    SIZE size_{0, 0};
    KestColorRGBA clear_color_{};
    ref_ptr<KestMultiRects> dirty_;
    ref_ptr<IGBg> bg_;
};
