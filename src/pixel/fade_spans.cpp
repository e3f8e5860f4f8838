/*
 * Blends two rows of 32-bit pixels into an output row, either at one weight for the whole row or
 * at a weight looked up for each pixel. Every entry point runs EachPixel or, in the paired MMX
 * form, PairsFromStart, and hands it a mixer: colour only, four channels, alpha-weighted, or the
 * signed 16-bit ramp. In the rule fades the rule byte indexes the ramp, and the threshold forms
 * first try to copy whole pixels from one row. No state is kept between calls.
 */
#include "pixel/fade_spans.h"

#include <algorithm>

#include "pixel/kernel_tables.h"
#include "pixel/packed_pixel.h"

using namespace px;

namespace {

template <class F>
void EachPixel(uint32_t* out, const uint32_t* first, const uint32_t* second, int32_t count, F f) {
    for (int32_t i = 0; i < count; ++i) out[i] = f(first[i], second[i], i);
}

// f + floor((s - f) * w / 256) on the colour channels (alpha a) or on all four.
uint32_t MixColours(uint32_t f, uint32_t s, uint32_t w, uint32_t a) {
    // With f 10, s 5 and w 128 a channel is 10 + floor(-2.5) = 7: the floor moves falling values
    // one step further.
    return Colours([&](int i) { return Lerp(Byte(f, i), Byte(s, i), w); }, a);
}
uint32_t MixFour(uint32_t f, uint32_t s, uint32_t w) {
    return Bytes([&](int i) { return Lerp(Byte(f, i), Byte(s, i), w); });
}

// The alpha-weighted mix at weight w (0..256): the colour weight is the share
// of the second row's weighted alpha over the first row's.
uint32_t MixWeighted(uint32_t f, uint32_t s, uint32_t w, bool table_alpha) {
    const uint32_t fa = Alpha(f), sa = Alpha(s);
    // w must not pass 256, or 256 - w would wrap as unsigned. Both tables are indexed with the
    // second row's weighted alpha first.
    const uint32_t over = Mul(sa, w), under = Mul(fa, 256 - w);
    const uint32_t a = table_alpha ? uint32_t{OutAlphaTable[over][under]} : Lerp(fa, sa, w);
    return MixColours(f, s, SourceWeightTable[over][under], a);
}

// Clamping while still signed keeps a negative level from turning into a huge weight. At 256 the
// mix gives s exactly.
uint32_t FadeWeight(int32_t level) { return static_cast<uint32_t>(std::clamp(level, 0, 256)); }
// The ramp needs an entry for each of the 256 rule bytes. With the cap at 255 a mix stops just
// short of s: f 0, s 255 gives floor(255 * 255 / 256) = 254.
uint32_t RampAt(const int32_t* ramp, uint8_t rule) { return static_cast<uint32_t>(std::clamp(ramp[rule], 0, 255)); }

// s + 2 * floor((f - s) * T / 65536) on all four channels, T a signed
// 16-bit weight; a result below 0 (only f 0, s 255 at the ramp's top) is 0.
uint32_t MixRamp16(uint32_t f, uint32_t s, uint16_t ramp) {
    const int32_t t = static_cast<int16_t>(ramp);
    return Bytes([&](int i) {
        const int32_t x = static_cast<int32_t>(Byte(s, i)), y = static_cast<int32_t>(Byte(f, i));
        // The weight counts toward f here, the reverse of the 8-bit ramp. f 200, s 100, t 16384
        // gives 100 + 2 * 25 = 150; f 0, s 255, t 32767 gives 255 - 256 = -1, which the clamp
        // lifts to 0.
        return static_cast<uint32_t>(std::clamp(x + 2 * ((y - x) * t >> 16), 0, 255));
    });
}

// The thresholded rule: f past high, else s past low, else mix(t).
template <class Mix>
uint32_t Threshold(uint32_t f, uint32_t s, uint8_t rule, int32_t high, int32_t low, Mix mix) {
    // high is tested first, so it wins where the ranges overlap: high 100, low 200 and rule 150
    // give f. A high above 255 or a low of 0 switches its test off.
    if (rule >= high) return f;
    if (rule < low) return s;
    return mix(f, s);
}

}  // namespace

void CrossFadeSpanColour(uint32_t* out, const uint32_t* first, const uint32_t* second, int32_t count, int32_t level) {
    const uint32_t w = FadeWeight(level);
    EachPixel(out, first, second, count, [&](uint32_t f, uint32_t s, int32_t) { return MixColours(f, s, w, 0); });
}
void CrossFadeSpanFour(uint32_t* out, const uint32_t* first, const uint32_t* second, int32_t count, int32_t level) {
    const uint32_t w = FadeWeight(level);
    EachPixel(out, first, second, count, [&](uint32_t f, uint32_t s, int32_t) { return MixFour(f, s, w); });
}
void CrossFadeSpanAlpha(uint32_t* out, const uint32_t* first, const uint32_t* second, int32_t count, int32_t level) {
    // Levels above 127 gain one so that 0..255 spreads over 0..256: 127 stays 127, 128 becomes 129
    // and 255 becomes 256, the full second row. The min holds level 256 at 256.
    const uint32_t w = std::min(FadeWeight(level) + (level > 127 ? 1u : 0u), 256u);
    EachPixel(out, first, second, count, [&](uint32_t f, uint32_t s, int32_t) { return MixWeighted(f, s, w, false); });
}

void RuleFadeSpanColour(uint32_t* out, const uint32_t* first, const uint32_t* second, const uint8_t* rule,
                        const int32_t* ramp, int32_t count) {
    EachPixel(out, first, second, count,
              [&](uint32_t f, uint32_t s, int32_t i) { return MixColours(f, s, RampAt(ramp, rule[i]), 0); });
}
void RuleFadeSpanColourThresholds(uint32_t* out, const uint32_t* first, const uint32_t* second, const uint8_t* rule,
                                  const int32_t* ramp, int32_t count, int32_t high, int32_t low) {
    EachPixel(out, first, second, count, [&](uint32_t f, uint32_t s, int32_t i) {
        // A copied pixel keeps its own alpha while a mixed one gets alpha 0. The ramp is read only
        // for pixels between the thresholds.
        return Threshold(f, s, rule[i], high, low,
                         [&](uint32_t a, uint32_t b) { return MixColours(a, b, RampAt(ramp, rule[i]), 0); });
    });
}
void RuleFadeSpanAlpha(uint32_t* out, const uint32_t* first, const uint32_t* second, const uint8_t* rule,
                       const int32_t* ramp, int32_t count) {
    EachPixel(out, first, second, count,
              [&](uint32_t f, uint32_t s, int32_t i) { return MixWeighted(f, s, RampAt(ramp, rule[i]), false); });
}
void RuleFadeSpanAlphaThresholds(uint32_t* out, const uint32_t* first, const uint32_t* second, const uint8_t* rule,
                                 const int32_t* ramp, int32_t count, int32_t high, int32_t low) {
    EachPixel(out, first, second, count, [&](uint32_t f, uint32_t s, int32_t i) {
        // Passing true takes the mixed alpha from OutAlphaTable; the form without thresholds
        // interpolates it.
        return Threshold(f, s, rule[i], high, low,
                         [&](uint32_t a, uint32_t b) { return MixWeighted(a, b, RampAt(ramp, rule[i]), true); });
    });
}
void RuleFadeSpanFour(uint32_t* out, const uint32_t* first, const uint32_t* second, const uint8_t* rule,
                      const int32_t* ramp, int32_t count) {
    EachPixel(out, first, second, count,
              [&](uint32_t f, uint32_t s, int32_t i) { return MixFour(f, s, RampAt(ramp, rule[i])); });
}
void RuleFadeSpanFourThresholds(uint32_t* out, const uint32_t* first, const uint32_t* second, const uint8_t* rule,
                                const int32_t* ramp, int32_t count, int32_t high, int32_t low) {
    EachPixel(out, first, second, count, [&](uint32_t f, uint32_t s, int32_t i) {
        return Threshold(f, s, rule[i], high, low,
                         [&](uint32_t a, uint32_t b) { return MixFour(a, b, RampAt(ramp, rule[i])); });
    });
}

void RuleFadeSpanColourMmx(uint32_t* out, const uint32_t* first, const uint32_t* second, const uint8_t* rule,
                           const uint16_t* ramp, int32_t count) {
    EachPixel(out, first, second, count, [&](uint32_t f, uint32_t s, int32_t i) { return MixRamp16(f, s, ramp[rule[i]]); });
}
void RuleFadeSpanColourThresholdsMmx(uint32_t* out, const uint32_t* first, const uint32_t* second, const uint8_t* rule,
                                     const uint16_t* ramp, int32_t count, int32_t high, int32_t low) {
    auto mix = [&](int32_t i) { out[i] = MixRamp16(first[i], second[i], ramp[rule[i]]); };
    PairsFromStart(
        count,
        [&](int32_t i) {
            // One pixel past a threshold is not enough: with high 200, rule bytes 210 and 190 send
            // both pixels through mix.
            const uint32_t* from = rule[i] >= high && rule[i + 1] >= high ? first
                                   : rule[i] < low && rule[i + 1] < low   ? second
                                                                          : nullptr;
            if (from) {
                out[i] = from[i], out[i + 1] = from[i + 1];
            } else {
                mix(i), mix(i + 1);
            }
        },
        mix);
}
