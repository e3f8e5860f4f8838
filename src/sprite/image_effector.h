// Decorating a whole picture like a glyph: a fill, an outline edge and a
// drop shadow, each off, one colour or a vertical gradient.
#pragma once
#include <cstdint>

#include "core/ref_counter.h"
#include "display/draw_target.h"

class IGBg;

// The output picture could not be made.
constexpr HRESULT KEST_E_EFFECT_OUTPUT = static_cast<HRESULT>(0x80010004u);

// Modes: 0 none, 1 one colour, 2 gradient; anything else draws nothing.
struct KestImageEffect {
    int32_t fill_mode = 0;
    KestColorRGBA fill_color1;
    KestColorRGBA fill_color2;
    int32_t edge_mode = 0;
    int32_t edge_width = 0;
    KestColorRGBA edge_color1;
    KestColorRGBA edge_color2;
    int32_t shadow_mode = 0;
    int32_t shadow_dx = 0;
    int32_t shadow_dy = 0;
    KestColorRGBA shadow_color1;
    KestColorRGBA shadow_color2;
};

class IGImageEffector : public IUnknown {
public:
    virtual HRESULT Apply(const KestImageEffect* effect, IGBg* source, IGBg** out) = 0;
    virtual ~IGImageEffector() = default;
};

class KestImageEffector final : public kest_unknown<IGImageEffector> {
public:
    HRESULT Apply(const KestImageEffect* effect, IGBg* source, IGBg** out) override;
};
