/*
 * Mixes a held old frame with the new one row by row, using one weight for the whole picture or
 * one per pixel, looked up by a rule map's byte. Begin has to come first: it holds the old frame
 * and turns the source rule into a map of the frame's size. Each Update then sets the level, from
 * which the weights follow, and Draw takes the rule path only if Begin produced a map. The row
 * functions pick a vector body by SIMD level and otherwise run the scalar loop. After End the old
 * frame is gone and drawing leaves the target alone.
 */
#include "staging/cross_fade.h"

#include <algorithm>

#include "core/class_ids.h"
#include "core/instance_mng.h"
#include "display/bg.h"
#include "staging/cross_fade_rows.h"

namespace {

// The old scene's full weight: 255 x 128.
constexpr uint16_t kFullWeight = 32640;

inline uint32_t BlendPixel(uint32_t o, uint32_t n, int32_t w) {
    uint32_t out = 0;
    for (int shift = 0; shift < 32; shift += 8) {
        const int32_t ob = static_cast<int32_t>((o >> shift) & 0xFF);
        const int32_t nb = static_cast<int32_t>((n >> shift) & 0xFF);
        // The high half of the signed product: an arithmetic shift, rounding
        // toward minus infinity.
        const int32_t p = ((ob - nb) * w) >> 16;
        // Doubling after the shift makes w count in 1/32768. Rounding down makes the clamp
        // necessary: old 0, new 255 and w 32640 give p = -128, so 255 - 256 = -1 becomes 0. The
        // other way round, p is 127 and the result 254, so full weight can miss the old byte by
        // one.
        const int32_t v = std::clamp(nb + 2 * p, 0, 255);
        out |= static_cast<uint32_t>(v) << shift;
    }
    return out;
}

void CrossFadeScalar(const uint32_t* old_row, const uint32_t* new_row, uint32_t* out, int32_t count, int32_t weight) {
    for (int32_t x = 0; x < count; ++x) out[x] = BlendPixel(old_row[x], new_row[x], weight);
}

void RuleFadeScalar(const uint32_t* old_row, const uint32_t* new_row, const uint8_t* rule, const uint16_t* weights,
                    uint32_t* out, int32_t count) {
    for (int32_t x = 0; x < count; ++x) out[x] = BlendPixel(old_row[x], new_row[x], weights[rule[x]]);
}

// Null stands for the scalar loops, so a level without a case here still draws.
const CrossFadeRowBodies* RowBodies(SimdLevel level) {
    switch (level) {
    case SimdLevel::Avx2: return &kCrossFadeRowsAvx2;
    case SimdLevel::Sse2: return &kCrossFadeRowsSse2;
    default: return nullptr;
    }
}

ref_ptr<IGAlphaMap> NewAlphaMap() { return NewById<IGAlphaMap>(CLSID_KestAlphaMap); }

// A map usable as a rule: pixels and a non-zero size (the tiling divides
// by both sides).
bool UsableRule(IGAlphaMap* map) {
    if (!map || !map->GetBits()) return false;
    const SIZE* s = map->GetSize();
    return s && s->cx > 0 && s->cy > 0;
}

// The clip rectangle within every picture drawn from and to; false when
// nothing is left.
bool ClipTo(const RECT* clip, std::initializer_list<IGBg*> pictures, RECT& out) {
    // The open right and bottom are cut to the smallest extent by the loop below.
    out = clip ? *clip : RECT{0, 0, INT32_MAX, INT32_MAX};
    out.left = std::max<int32_t>(out.left, 0);
    out.top = std::max<int32_t>(out.top, 0);
    for (IGBg* bg : pictures) {
        // A null picture ends the draw here, which is what happens to the old frame's pointer
        // after End.
        if (!bg || !bg->GetRows()) return false;
        const SIZE* e = bg->GetExtent();
        out.right = std::min<int32_t>(out.right, e->cx);
        out.bottom = std::min<int32_t>(out.bottom, e->cy);
    }
    return out.left < out.right && out.top < out.bottom;
}

inline const uint32_t* Row(IGBg* bg, int32_t y) { return bg->GetRows()[y]; }

}  // namespace

// Rule values below lo keep the old scene, those from hi up show the new one, and a falling ramp
// of r entries lies between. Level 127 with range 64 gives hi = 128 * 319 >> 8 = 159, lo = 95 and
// step = 1020: entries 0 to 94 hold 32640, entry 95 holds 32128, and entry 158 reaches 0.
void BuildRuleWeights(uint8_t level, uint8_t range, uint16_t* weights) {
    const int32_t r = range ? range : 1;
    const int32_t hi = ((level + 1) * (r + 255)) >> 8;
    int32_t lo = hi - r;
    const int32_t step = 65280 / r;
    int32_t acc = 65280;
    if (lo < 0) {
        // The ramp starts below entry 0, so the steps of the entries cut off are taken at once.
        // Level 0 with range 64 gives lo = -63 and acc = 1020; the one step left brings entry 0 to
        // 0, and the whole table shows the new scene.
        acc = step * lo + 65280;
        lo = 0;
    }
    // hi can reach 510 (level 255, range 255), while the table ends at 256 entries.
    const int32_t end = std::min(hi, 256);
    int32_t v = 0;
    for (; v < lo; ++v) weights[v] = kFullWeight;
    for (; v < end; ++v) {
        acc -= step;
        // acc is a level of 0 to 255 with eight fraction bits. Dropping them and multiplying by
        // 128 gives the same scale as kFullWeight, which still fits the signed 16-bit lanes of the
        // vector bodies.
        weights[v] = static_cast<uint16_t>((acc >> 8) << 7);
    }
    for (; v < 256; ++v) weights[v] = 0;
}

void CrossFadeRowAt(SimdLevel level, const uint32_t* old_row, const uint32_t* new_row, uint32_t* out,
                    int32_t count, int32_t weight) {
    const CrossFadeRowBodies* b = RowBodies(level);
    (b ? b->cross : CrossFadeScalar)(old_row, new_row, out, count, weight);
}

void RuleFadeRowAt(SimdLevel level, const uint32_t* old_row, const uint32_t* new_row, const uint8_t* rule,
                   const uint16_t* weights, uint32_t* out, int32_t count) {
    const CrossFadeRowBodies* b = RowBodies(level);
    (b ? b->rule : RuleFadeScalar)(old_row, new_row, rule, weights, out, count);
}

void CrossFadeRow(const uint32_t* old_row, const uint32_t* new_row, uint32_t* out, int32_t count, int32_t weight) {
    CrossFadeRowAt(ActiveSimdLevel(), old_row, new_row, out, count, weight);
}

void RuleFadeRow(const uint32_t* old_row, const uint32_t* new_row, const uint8_t* rule, const uint16_t* weights,
                 uint32_t* out, int32_t count) {
    RuleFadeRowAt(ActiveSimdLevel(), old_row, new_row, rule, weights, out, count);
}

SfCrossFade::SfCrossFade(int curve) : curve_(curve) {}

SfCrossFade::SfCrossFade(IGAlphaMap* rule, uint8_t range, bool invert, const int32_t* offset, int curve)
    : curve_(curve), level_(0), source_rule_(rule), range_(range ? range : 1), invert_(invert) {
    if (offset) {
        offset_x_ = offset[0];
        offset_y_ = offset[1];
    }
}

// The cast selects the map constructor, since a bare nullptr would suit both overloads. With a
// null picture or a failed conversion no source rule is set, and Begin leaves the fade a plain
// one.
SfCrossFade::SfCrossFade(IGBg* rule, uint8_t range, bool invert, const int32_t* offset, int curve)
    : SfCrossFade(static_cast<IGAlphaMap*>(nullptr), range, invert, offset, curve) {
    if (!rule) return;
    ref_ptr<IGAlphaMap> map = NewAlphaMap();
    if (map && SUCCEEDED(map->CreateFromBg(rule))) source_rule_ = map;
}

HRESULT SfCrossFade::Begin(int, IGBg* oldFrame) {
    old_frame_ = ref_ptr<IGBg>(oldFrame);
    ref_ptr<IGAlphaMap> source = source_rule_;
    // The source is used up by the first Begin. A later one finds none and returns early, so an
    // existing rule_ is neither tiled nor inverted a second time.
    source_rule_.reset();
    if (!UsableRule(source.get()) || !oldFrame) return S_OK;
    const SIZE frame = *oldFrame->GetExtent();
    const SIZE ss = *source->GetSize();
    if (ss.cx == frame.cx && ss.cy == frame.cy) {
        rule_ = source;
    } else {
        ref_ptr<IGAlphaMap> tiled = NewAlphaMap();
        // Failure still returns S_OK: rule_ stays empty and Draw falls back to the plain
        // cross-fade.
        if (!tiled || FAILED(tiled->Create(frame.cx, frame.cy)) || !tiled->GetBits()) return S_OK;
        // The remainder keeps the sign of a negative offset, so the size is added and the
        // remainder taken again: -10 on a width of 64 becomes 54. Both starts then lie inside the
        // source.
        const int32_t ox = ((offset_x_ % ss.cx) + ss.cx) % ss.cx;
        const int32_t oy = ((offset_y_ % ss.cy) + ss.cy) % ss.cy;
        const uint8_t* src = source->GetBits();
        uint8_t* dst = tiled->GetBits();
        for (int32_t y = 0; y < frame.cy; ++y) {
            const uint8_t* srow = src + static_cast<size_t>((y + oy) % ss.cy) * source->GetPitch();
            uint8_t* drow = dst + static_cast<size_t>(y) * tiled->GetPitch();
            int32_t sx = ox;
            for (int32_t x = 0; x < frame.cx; ++x) {
                drow[x] = srow[sx];
                if (++sx == ss.cx) sx = 0;
            }
        }
        rule_ = tiled;
    }
    if (invert_) {
        const SIZE rs = *rule_->GetSize();
        uint8_t* bits = rule_->GetBits();
        for (int32_t y = 0; y < rs.cy; ++y) {
            uint8_t* row = bits + static_cast<size_t>(y) * rule_->GetPitch();
            // Reverses the order of the fade, as BuildRuleWeights lets high values change first:
            // 40 becomes 215.
            for (int32_t x = 0; x < rs.cx; ++x) row[x] = static_cast<uint8_t>(255 - row[x]);
        }
    }
    return S_OK;
}

void SfCrossFade::SetLevel(uint8_t level) {
    // has_level_ lets the first call through even if its level equals the initial one; otherwise
    // the weights would not be built for it. Later repeats skip the rebuild.
    if (has_level_ && level == level_) return;
    has_level_ = true;
    level_ = level;
    if (rule_) BuildRuleWeights(level_, range_, weights_.data());
}

HRESULT SfCrossFade::Update(int durationMs, int elapsedMs, IGBg*) {
    // The level is the old scene's share, so it runs from 255 down to 0.
    SetLevel(static_cast<uint8_t>(InterpolateByCurve(curve_, durationMs, elapsedMs, 255, 0)));
    return S_OK;
}

HRESULT SfCrossFade::End() {
    old_frame_.reset();
    return S_OK;
}

HRESULT SfCrossFade::Draw(IGBg* target, const RECT* clip, IGBg* frame) {
    return rule_ ? DrawRuleFade(target, clip, frame) : DrawCrossFade(target, clip, frame);
}

HRESULT SfCrossFade::DrawCrossFade(IGBg* target, const RECT* clip, IGBg* frame) {
    RECT r;
    if (!ClipTo(clip, {target, frame, old_frame_.get()}, r)) return S_OK;
    // Level 255 gives 32640, the same full weight the rule table uses.
    const int32_t weight = level_ * 128;
    for (int32_t y = r.top; y < r.bottom; ++y)
        CrossFadeRow(Row(old_frame_.get(), y) + r.left, Row(frame, y) + r.left, target->GetRows()[y] + r.left,
                     r.right - r.left, weight);
    return S_OK;
}

HRESULT SfCrossFade::DrawRuleFade(IGBg* target, const RECT* clip, IGBg* frame) {
    RECT r;
    if (!ClipTo(clip, {target, frame, old_frame_.get()}, r)) return S_OK;
    const SIZE rs = *rule_->GetSize();
    // Rule bytes are read up to r.right in each row, so the rectangle must also fit the map.
    r.right = std::min<int32_t>(r.right, rs.cx);
    r.bottom = std::min<int32_t>(r.bottom, rs.cy);
    const uint8_t* bits = rule_->GetBits();
    if (!bits) return S_OK;
    for (int32_t y = r.top; y < r.bottom; ++y)
        RuleFadeRow(Row(old_frame_.get(), y) + r.left, Row(frame, y) + r.left,
                    bits + static_cast<size_t>(y) * rule_->GetPitch() + r.left, weights_.data(),
                    target->GetRows()[y] + r.left, r.right - r.left);
    return S_OK;
}

HRESULT SfCrossFade_8::Update(int durationMs, int elapsedMs, IGBg*) {
    // Keeps the top three bits: 255 becomes 224, 200 becomes 192, and anything under 32 becomes 0.
    // Updates within one step repeat the level, and SetLevel returns early.
    SetLevel(static_cast<uint8_t>(InterpolateByCurve(GetCurve(), durationMs, elapsedMs, 255, 0) & 0xE0));
    return S_OK;
}
