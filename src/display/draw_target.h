// A surface that sprites draw into: a frame picture, the dirty set that says
// which parts of it must be redrawn, and the colour that wipes them first.
#pragma once
#include <cstdint>

#include "core/ref_counter.h"
#include "core/ref_ptr.h"
#include "display/multi_rects.h"
#include "platform/win_types.h"

class IGBg;

// The colour of boxes, text attributes, font styles and effect records:
// four bytes in memory order red, green, blue, alpha (as a little-endian
// word 0xAABBGGRR); alpha is the opacity with which Clear paints.
struct KestColorRGBA {
    uint8_t red = 0;
    uint8_t green = 0;
    uint8_t blue = 0;
    uint8_t alpha = 0;

    // Text order: "RRGGBBAA" read as one hexadecimal number.
    static constexpr KestColorRGBA FromText(uint32_t rrggbbaa) {
        return {uint8_t(rrggbbaa >> 24), uint8_t(rrggbbaa >> 16), uint8_t(rrggbbaa >> 8), uint8_t(rrggbbaa)};
    }
    // Pixel order 0xAARRGGBB: 0x7F000000 is black at alpha 127.
    static constexpr KestColorRGBA FromArgb(uint32_t aarrggbb) {
        return {uint8_t(aarrggbb >> 16), uint8_t(aarrggbb >> 8), uint8_t(aarrggbb), uint8_t(aarrggbb >> 24)};
    }
    constexpr uint32_t Rgb() const { return uint32_t(red) << 16 | uint32_t(green) << 8 | blue; }
    constexpr uint32_t Argb() const { return uint32_t(alpha) << 24 | Rgb(); }
    constexpr bool operator==(const KestColorRGBA&) const = default;
};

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
