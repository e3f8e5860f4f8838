// The cross-fade and rule fade: the weight table, the per-byte blend, the
// rule's preparation in Begin, the level from Update, and the eight-step
// dissolve.
#include <gtest/gtest.h>

#include <array>
#include <random>
#include <vector>

#include "core/class_ids.h"
#include "core/instance_mng.h"
#include "core/interface_mng.h"
#include "display/bg.h"
#include "staging/cross_fade.h"
#include "staging/cross_fade_rows.h"

namespace {

// Gives the 256-entry weight table for one level and range, indexed by rule byte. Both arguments
// are narrowed to a byte, so callers must stay within 0 to 255.
std::array<uint16_t, 256> Weights(int level, int range) {
    std::array<uint16_t, 256> w{};
    BuildRuleWeights(uint8_t(level), uint8_t(range), w.data());
    return w;
}

// Each case covers rule values 0 to 255 without a gap. For level 128 and range 32 the weight is
// 32640 up to value 111, falls by 1024 per value from 31616 at 112 to 896 at 142, and is 0 from
// 143 on, where another step would give -128.
TEST(RuleWeights, TableOfLevelsAndRanges) {
    struct Span {
        int from, to;      // rule values, inclusive
        // The step is negative inside a falling band and 0 where the weight is flat.
        int first, step;   // weight at `from`, then added per value
    };
    struct Case {
        int level, range;
        std::vector<Span> spans;
    };
    const Case cases[] = {
        {255, 32, {{0, 254, 32640, 0}, {255, 255, 31616, 0}}},
        {255, 255, {{0, 254, 32640, 0}, {255, 255, 32512, 0}}},
        {128, 32, {{0, 111, 32640, 0}, {112, 142, 31616, -1024}, {143, 255, 0, 0}}},
        {0, 32, {{0, 255, 0, 0}}},
        // One value wide: the band's single weight is 0.
        {100, 1, {{0, 99, 32640, 0}, {100, 255, 0, 0}}},
        {0, 1, {{0, 255, 0, 0}}},
    };
    for (const Case& c : cases) {
        const auto w = Weights(c.level, c.range);
        for (const Span& s : c.spans)
            for (int v = s.from; v <= s.to; ++v)
                EXPECT_EQ(w[v], s.first + s.step * (v - s.from)) << "level " << c.level << " range " << c.range
                                                                 << " value " << v;
    }
}

// A byte becomes new + 2 * (((old - new) * weight) >> 16). With weight 32640, 200 over 100 gives
// 49.8, cut to 49, so 198. With 100 over 200 the product is negative and -49.8 goes down to -50,
// so 100. With 0 over 255 it is -128, and 255 - 256 is held at 0.
TEST(CrossFadeBlend, EveryByteRoundsTowardMinusInfinityAndSaturates) {
    struct Case {
        uint8_t old_byte, new_byte, out;
    };
    const Case cases[] = {{255, 0, 254}, {200, 100, 198}, {100, 200, 100}, {0, 255, 0}, {7, 7, 7}};
    for (const Case& c : cases) {
        // The same byte is tried in all four positions of the pixel. The other three are 0 over 0
        // and must stay 0, so a borrow or carry into a neighbour breaks the equality.
        for (int shift = 0; shift < 32; shift += 8) {
            const uint32_t o = uint32_t(c.old_byte) << shift, n = uint32_t(c.new_byte) << shift;
            uint32_t out = 0;
            // 32640 is the highest weight in the rule tables tested above, and even that turns 255
            // over 0 into 254, not 255.
            CrossFadeRow(&o, &n, &out, 1, 32640);
            EXPECT_EQ(out, uint32_t(c.out) << shift) << int(c.old_byte) << " over " << int(c.new_byte);
        }
    }
    // Weight 0 gives the new pixel exactly, from the rule's table too.
    const uint32_t o[3] = {0xFFFFFFFF, 0x12345678, 0};
    const uint32_t n[3] = {0x00000000, 0x87654321, 0xFFFFFFFF};
    const uint8_t rule[3] = {0, 128, 255};
    // At level 0 each entry is 0, so the three different rule bytes must all lead to the new
    // pixel.
    const auto zero = Weights(0, 32);
    uint32_t out[3];
    CrossFadeRow(o, n, out, 3, 0);
    EXPECT_EQ(std::vector<uint32_t>(out, out + 3), std::vector<uint32_t>(n, n + 3));
    RuleFadeRow(o, n, rule, zero.data(), out, 3);
    EXPECT_EQ(std::vector<uint32_t>(out, out + 3), std::vector<uint32_t>(n, n + 3));
}

// Every vector level gives the plain row's bytes, over lengths that leave
// every tail and misalignment, at the extreme weights and with rule bytes
// that pick every weight of a band.
TEST(CrossFadeBlend, VectorRowsGiveThePlainBytes) {
    // A plain statement of the blend for one pixel, kept apart from the row functions so that the
    // scalar row has something independent to be checked against.
    auto byte_rule = [](uint32_t o, uint32_t n, int32_t w) {
        uint32_t out = 0;
        for (int k = 0; k < 32; k += 8) {
            const int32_t ob = (o >> k) & 0xFF, nb = (n >> k) & 0xFF;
            // The shift comes before the doubling, so the change is always even, and a negative
            // product rounds down. Swapping the two would give different low bits.
            const int32_t v = nb + 2 * (((ob - nb) * w) >> 16);
            // With weights up to 32640 only the lower limit can act: rounding down may pass 0 by a
            // little, while the result never exceeds the larger of the two bytes.
            out |= uint32_t(v < 0 ? 0 : v > 255 ? 255 : v) << k;
        }
        return out;
    };
    // The fixed seed makes a failure repeatable with the same pixels.
    std::mt19937 rng(11);
    // Levels above this one are left out because the machine running the test does not support
    // them.
    const SimdLevel top = SupportedSimdLevel();
    const auto band = Weights(128, 64);
    for (int n = 0; n < 44; ++n)
        for (int off = 0; off < 3; ++off)
            for (int32_t w : {0, 1, 128, 16384, 32512, 32640}) {
                // Three spare elements let a row of n pixels start at offset 0, 1 or 2 and still
                // leave at least one element behind it.
                std::vector<uint32_t> o(n + 3), nw(n + 3);
                std::vector<uint8_t> rule(n + 3);
                for (auto& v : o) v = rng();
                // About a third of the new pixels are the complement of the old pixel at the same
                // index, which the pointer difference recovers. Such bytes add up to 255, so 0
                // meets 255 and the extremes of the difference turn up more often than with random
                // bytes alone.
                for (auto& v : nw) v = rng() % 3 == 0 ? ~o[&v - nw.data()] : rng();
                for (auto& v : rule) v = uint8_t(rng());
                // The filler marks elements outside the row. The outputs of the vector levels
                // start from the same filler, so a write before or after the row shows when whole
                // vectors are compared.
                std::vector<uint32_t> plain(n + 3, 0xAB), ruled(n + 3, 0xAB);
                CrossFadeRowAt(SimdLevel::Scalar, o.data() + off, nw.data() + off, plain.data() + off, n, w);
                RuleFadeRowAt(SimdLevel::Scalar, o.data() + off, nw.data() + off, rule.data() + off, band.data(),
                              ruled.data() + off, n);
                // The scalar rows are settled against the formula first. Only then do they serve
                // as the reference for the vector levels below.
                for (int i = 0; i < n; ++i) {
                    ASSERT_EQ(plain[off + i], byte_rule(o[off + i], nw[off + i], w));
                    ASSERT_EQ(ruled[off + i], byte_rule(o[off + i], nw[off + i], band[rule[off + i]]));
                }
                for (int l = 1; l <= int(top); ++l) {
                    std::vector<uint32_t> out(n + 3, 0xAB), out_rule(n + 3, 0xAB);
                    CrossFadeRowAt(SimdLevel(l), o.data() + off, nw.data() + off, out.data() + off, n, w);
                    RuleFadeRowAt(SimdLevel(l), o.data() + off, nw.data() + off, rule.data() + off, band.data(),
                                  out_rule.data() + off, n);
                    // This compares the spare elements too, not only the n pixels of the row.
                    ASSERT_EQ(out, plain) << "level " << l << " n " << n << " w " << w;
                    ASSERT_EQ(out_rule, ruled) << "level " << l << " n " << n;
                }
            }
}

// Builds small pictures and rule maps for the fade tests and reads maps back as packed bytes, so
// that expected values can be written without regard to the pitch.
class CrossFadeTest : public ::testing::Test {
protected:
    KestInterfaceMng registry_;

    // Makes a picture with every pixel set to one value; the null rectangle stands for the whole
    // picture.
    ref_ptr<IGBg> Picture(int w, int h, uint32_t fill) {
        ref_ptr<IGBg> bg = NewById<IGBg>(CLSID_KestBg);
        bg->Create(w, h, true, false);
        bg->Fill(fill, nullptr);
        return bg;
    }
    // Fills a map from packed rows, so bytes must hold at least w * h values. Rows in the map are
    // GetPitch() apart, which is why the copy goes pixel by pixel. With a width of 0 nothing is
    // read, and an empty vector will do.
    ref_ptr<IGAlphaMap> Map(int w, int h, const std::vector<uint8_t>& bytes) {
        ref_ptr<IGAlphaMap> map = NewById<IGAlphaMap>(CLSID_KestAlphaMap);
        map->Create(w, h);
        for (int y = 0; y < h; ++y)
            for (int x = 0; x < w; ++x) map->GetBits()[y * map->GetPitch() + x] = bytes[size_t(y * w + x)];
        return map;
    }
    // The reverse of Map: the visible bytes row by row, without whatever lies between the width
    // and the pitch.
    static std::vector<uint8_t> Bytes(IGAlphaMap* map) {
        std::vector<uint8_t> out;
        const SIZE s = *map->GetSize();
        for (int y = 0; y < s.cy; ++y)
            for (int x = 0; x < s.cx; ++x) out.push_back(map->GetBits()[y * map->GetPitch() + x]);
        return out;
    }
};

TEST_F(CrossFadeTest, RuleOfTheFrameSizeIsUsedAsItIs) {
    auto old = Picture(3, 2, 0);
    auto map = Map(3, 2, {1, 2, 3, 4, 5, 6});
    ref_ptr<SfCrossFade> fade(new SfCrossFade(map.get(), 32, false, nullptr, 0));
    EXPECT_EQ(fade->GetFlags(), 0xE001);
    fade->Begin(100, old.get());
    // The same object, not an equal copy: with matching size and no inversion there is nothing to
    // prepare.
    EXPECT_EQ(fade->GetRule(), map.get());
    // Once Begin has settled the rule, the fade no longer keeps the source map.
    EXPECT_EQ(fade->GetSourceRule(), nullptr);
}

TEST_F(CrossFadeTest, SmallerRuleIsTiledFromTheReducedOffsetThenInverted) {
    auto old = Picture(8, 4, 0);
    auto map = Map(3, 2, {0, 1, 2, 10, 11, 12});
    // 4 % 3 is 1. For -1 the reduction must wrap upward to 1, since the plain C++ remainder would
    // be -1 and index before the map.
    const int32_t offset[2] = {4, -1};  // reduced to (1, 1)
    ref_ptr<SfCrossFade> fade(new SfCrossFade(map.get(), 32, true, offset, 0));
    fade->Begin(100, old.get());
    ASSERT_NE(fade->GetRule(), nullptr);
    EXPECT_NE(fade->GetRule(), map.get());
    std::vector<uint8_t> want;
    for (int y = 0; y < 4; ++y)
        for (int x = 0; x < 8; ++x) {
            // Source bytes are sy * 10 + sx, so a wrong row or column can be read off the value.
            // Pixel (0, 0) takes source (1, 1), which is 11, and inverts to 244; at x = 2 the
            // column wraps to 0.
            const int sx = (x + 1) % 3, sy = (y + 1) % 2;
            want.push_back(uint8_t(255 - (sy * 10 + sx)));
        }
    EXPECT_EQ(Bytes(fade->GetRule()), want);
    EXPECT_EQ(Bytes(map.get()), (std::vector<uint8_t>{0, 1, 2, 10, 11, 12}));  // the source is not touched
}

// Three ways to have no rule: a map of width 0, which offers nothing to tile from, a null map and
// a null picture. Begin must accept each and leave no rule.
TEST_F(CrossFadeTest, EmptyRulesGivePlainCrossFades) {
    auto old = Picture(4, 4, 0);
    auto empty = Map(0, 3, {});
    ref_ptr<SfCrossFade> a(new SfCrossFade(empty.get(), 32, false, nullptr, 0));
    a->Begin(100, old.get());
    EXPECT_EQ(a->GetRule(), nullptr);
    // The cast picks the constructor, as a bare nullptr would fit both the map and the picture
    // version.
    ref_ptr<SfCrossFade> b(new SfCrossFade(static_cast<IGAlphaMap*>(nullptr), 32, false, nullptr, 0));
    b->Begin(100, old.get());
    EXPECT_EQ(b->GetRule(), nullptr);
    ref_ptr<SfCrossFade> c(new SfCrossFade(static_cast<IGBg*>(nullptr), 32, false, nullptr, 0));
    c->Begin(100, old.get());
    EXPECT_EQ(c->GetRule(), nullptr);
}

TEST_F(CrossFadeTest, PictureRuleIsItsBrightness) {
    auto old = Picture(2, 2, 0);
    auto pic = Picture(2, 2, 0xFFFFFFFF);
    // One black pixel in a white picture, at packed index 1 * 2 + 1 = 3, which the last check
    // looks up.
    pic->GetRows()[1][1] = 0xFF000000;
    ref_ptr<IGAlphaMap> brightness = NewById<IGAlphaMap>(CLSID_KestAlphaMap);
    ASSERT_EQ(brightness->CreateFromBg(pic.get()), S_OK);
    ref_ptr<SfCrossFade> fade(new SfCrossFade(pic.get(), 32, false, nullptr, 0));
    // The picture is already turned into a map by the constructor, before Begin is called.
    ASSERT_NE(fade->GetSourceRule(), nullptr);
    fade->Begin(100, old.get());
    ASSERT_NE(fade->GetRule(), nullptr);
    EXPECT_EQ(Bytes(fade->GetRule()), Bytes(brightness.get()));
    EXPECT_EQ(Bytes(fade->GetRule())[3], 0);
}

// A range of 0 is raised to 1, and 1 itself is kept, so GetRange does not return 0 for either.
TEST_F(CrossFadeTest, RangeWithoutALowByteIsOne) {
    auto map = Map(1, 1, {0});
    for (uint8_t range : {uint8_t(0), uint8_t(1)}) {
        ref_ptr<SfCrossFade> fade(new SfCrossFade(map.get(), range, false, nullptr, 0));
        EXPECT_EQ(fade->GetRange(), 1);
    }
}

// The level is the share of the old scene and falls from 255 to 0. Update takes the duration and
// then the elapsed time; halfway along the linear curve the level is 127.5, cut to 127. No Begin
// is needed for the level alone.
TEST_F(CrossFadeTest, LevelFollowsTheCurve) {
    ref_ptr<SfCrossFade> fade(new SfCrossFade(kCurveLinear));
    fade->Update(0, 0, nullptr);
    EXPECT_EQ(fade->GetLevel(), 0);  // a duration of 0 ends at once
    fade->Update(1000, 0, nullptr);
    EXPECT_EQ(fade->GetLevel(), 255);
    fade->Update(1000, 500, nullptr);
    EXPECT_EQ(fade->GetLevel(), 127);
    // An unknown curve holds the old scene to the end.
    ref_ptr<SfCrossFade> odd(new SfCrossFade(7));
    for (int t : {0, 500, 999}) {
        odd->Update(1000, t, nullptr);
        EXPECT_EQ(odd->GetLevel(), 255);
    }
    // Reaching the duration gives level 0 whatever the curve, so even this fade finishes on the
    // new scene.
    odd->Update(1000, 1000, nullptr);
    EXPECT_EQ(odd->GetLevel(), 0);
}

// Each Update must rebuild the whole table from its own level and the fade's range. The tables are
// compared entry by entry with ones built directly for levels 255, 127 and 0.
TEST_F(CrossFadeTest, RuleWeightsFollowTheLevel) {
    auto old = Picture(2, 1, 0);
    auto map = Map(2, 1, {0, 255});
    ref_ptr<SfCrossFade> fade(new SfCrossFade(map.get(), 32, false, nullptr, kCurveLinear));
    EXPECT_EQ(fade->GetLevel(), 0);
    fade->Begin(1000, old.get());
    fade->Update(1000, 0, nullptr);
    EXPECT_EQ(fade->GetWeights(), Weights(255, 32));
    fade->Update(1000, 500, nullptr);
    EXPECT_EQ(fade->GetWeights(), Weights(127, 32));
    fade->Update(1000, 1000, nullptr);
    EXPECT_EQ(fade->GetWeights(), Weights(0, 32));
}

TEST_F(CrossFadeTest, EightStepLevelsOnly) {
    ref_ptr<SfCrossFade_8> fade(new SfCrossFade_8(kCurveLinear));
    EXPECT_EQ(fade->GetFlags(), 0xE001);
    std::vector<int> levels;
    // On the linear curve a step of 32 levels lasts about 100 ms of the 800, so sampling every 4
    // ms cannot jump over one. Only changes are recorded, and a level that came back would appear
    // twice.
    for (int t = 0; t <= 800; t += 4) {
        fade->Update(800, t, nullptr);
        if (levels.empty() || levels.back() != fade->GetLevel()) levels.push_back(fade->GetLevel());
    }
    // The first level is 224, so the new scene already shows through at time 0.
    EXPECT_EQ(levels, (std::vector<int>{224, 192, 160, 128, 96, 64, 32, 0}));
}

TEST_F(CrossFadeTest, DrawBlendsTheClipOnly) {
    auto old = Picture(4, 2, 0xFFFFFFFF);
    auto now = Picture(4, 2, 0x00000000);
    auto target = Picture(4, 2, 0x11111111);
    ref_ptr<SfCrossFade> fade(new SfCrossFade(kCurveLinear));
    fade->Begin(100, old.get());
    fade->Update(100, 0, now.get());
    // Right and bottom are exclusive: this clip covers just columns 1 and 2 of row 0.
    const RECT clip = {1, 0, 3, 1};
    fade->Draw(target.get(), &clip, now.get());
    EXPECT_EQ(target->GetRows()[0][0], 0x11111111u);
    // Level 255 still blends with weight 32640, so 0xFF over 0 comes out as 0xFE in each byte.
    EXPECT_EQ(target->GetRows()[0][1], 0xFEFEFEFEu);
    EXPECT_EQ(target->GetRows()[0][2], 0xFEFEFEFEu);
    EXPECT_EQ(target->GetRows()[0][3], 0x11111111u);
    EXPECT_EQ(target->GetRows()[1][1], 0x11111111u);
    // A clip past the pictures stays inside them.
    const RECT wide = {-5, -5, 50, 50};
    fade->Update(100, 100, now.get());
    fade->Draw(target.get(), &wide, now.get());
    EXPECT_EQ(target->GetRows()[1][3], 0u);
    // End lets go of the old frame, and a Draw that arrives afterwards must cope with that.
    fade->End();
    fade->Draw(target.get(), &wide, now.get());  // without an old frame: nothing
}

// A pixel whose rule value is below the level keeps the old scene, so as the level falls the high
// rule values change first. Range 1 leaves no partial weights in between.
TEST_F(CrossFadeTest, RuleDecidesWhichPixelsChangeFirst) {
    auto old = Picture(3, 1, 0xFFFFFFFF);
    auto now = Picture(3, 1, 0x00000000);
    auto target = Picture(3, 1, 0);
    for (bool invert : {false, true}) {
        auto map = Map(3, 1, {0, 128, 255});
        ref_ptr<SfCrossFade> fade(new SfCrossFade(map.get(), 1, invert, nullptr, kCurveLinear));
        fade->Begin(1000, old.get());
        // At level 127 the rule bytes 0, 128, 255 keep only the first pixel. Inverted they are
        // 255, 127, 0; 127 is not below the level, so only the last pixel is kept.
        fade->Update(1000, 500, now.get());  // level 127
        fade->Draw(target.get(), nullptr, now.get());
        const uint32_t kept = 0xFEFEFEFE;
        if (!invert)
            EXPECT_EQ(std::vector<uint32_t>(target->GetRows()[0], target->GetRows()[0] + 3),
                      (std::vector<uint32_t>{kept, 0, 0}));
        else
            EXPECT_EQ(std::vector<uint32_t>(target->GetRows()[0], target->GetRows()[0] + 3),
                      (std::vector<uint32_t>{0, 0, kept}));
    }
}

}  // namespace
