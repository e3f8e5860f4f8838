// The cross-fade transition: the old scene dissolves into the new one, all
// at once or, with a rule picture, pixel by pixel in the order of the
// rule's values (dark values last unless inverted). SfCrossFade_8 is the
// eight-step dissolve of the logo, title and default page transitions.
#pragma once
#include <array>
#include <cstdint>

#include "core/curve.h"
#include "core/ref_ptr.h"
#include "display/alpha_map.h"
#include "display/scene_fader.h"

class IGBg;

// The effector flags of both cross-fades.
constexpr int32_t kCrossFadeFlags = 0xE001;

class SfCrossFade : public kest_unknown<IGFaderPlugin> {
public:
    // A plain cross-fade.
    explicit SfCrossFade(int curve);
    // A rule fade over a map, referenced; null gives a plain cross-fade, a
    // null offset (0, 0). A range whose low byte is 0 is used as 1.
    SfCrossFade(IGAlphaMap* rule, uint8_t range, bool invert, const int32_t* offset, int curve);
    // A rule fade whose rule is the picture's brightness.
    SfCrossFade(IGBg* rule, uint8_t range, bool invert, const int32_t* offset, int curve);

    int32_t GetFlags() override { return kCrossFadeFlags; }
    HRESULT Begin(int durationMs, IGBg* oldFrame) override;
    HRESULT SetNewFrame(int, IGBg*, IGBg*) override { return S_OK; }
    HRESULT Update(int durationMs, int elapsedMs, IGBg* frame) override;
    HRESULT End() override;
    HRESULT Draw(IGBg* target, const RECT* clip, IGBg* frame) override;
    virtual HRESULT DrawCrossFade(IGBg* target, const RECT* clip, IGBg* frame);
    virtual HRESULT DrawRuleFade(IGBg* target, const RECT* clip, IGBg* frame);

    uint8_t GetLevel() const { return level_; }
    int GetCurve() const { return curve_; }
    uint8_t GetRange() const { return range_; }
    bool IsInverted() const { return invert_; }
    IGAlphaMap* GetRule() { return rule_.get(); }
    IGAlphaMap* GetSourceRule() { return source_rule_.get(); }
    const std::array<uint16_t, 256>& GetWeights() const { return weights_; }

protected:
    // Stores a new level and, with a rule, rebuilds the weights for it.
    void SetLevel(uint8_t level);

private:
    void BuildWeights();

    int curve_;
    uint8_t level_ = 255;
    bool has_level_ = false;
    ref_ptr<IGBg> old_frame_;
    ref_ptr<IGAlphaMap> rule_;
    ref_ptr<IGAlphaMap> source_rule_;
    int32_t offset_x_ = 0;
    int32_t offset_y_ = 0;
    std::array<uint16_t, 256> weights_{};
    uint8_t range_ = 1;
    bool invert_ = false;
};

class SfCrossFade_8 : public SfCrossFade {
public:
    explicit SfCrossFade_8(int curve) : SfCrossFade(curve) {}
    // The level moves in steps of 32: 224, 192, ... 0.
    HRESULT Update(int durationMs, int elapsedMs, IGBg* frame) override;
};

// The weight of the old scene (in 1/32768) for each rule value at a level
// and a range of 1 to 255.
void BuildRuleWeights(uint8_t level, uint8_t range, uint16_t* weights);
// One row of the blend: out = new + 2 x ((old - new) x w >> 16) per byte,
// saturated, the weight per pixel from the rule's table.
void CrossFadeRow(const uint32_t* old_row, const uint32_t* new_row, uint32_t* out, int32_t count, int32_t weight);
void RuleFadeRow(const uint32_t* old_row, const uint32_t* new_row, const uint8_t* rule, const uint16_t* weights,
                 uint32_t* out, int32_t count);
