/*
 * Checks the size and pixels an image effector produces from a small uniform picture under fill,
 * edge and shadow settings. Each test fills a KestImageEffect, applies it and reads single pixels
 * or the extent of the new picture. The cases cover where source and shadow land, how edge
 * coverage adds up, and how extreme settings or an empty source are handled.
 */
#include "sprite/image_effector.h"

#include "core/class_ids.h"
#include "core/creation.h"
#include "display/bg.h"
#include "sprite/font_maker.h"
#include "support/font_colours.h"
#include "support/font_fixture.h"

namespace {

using sprite_test::kBlue;
using sprite_test::kRed;
const KestColorRGBA kEdge{0, 0xFF, 0, 0xFF};

class ImageEffectorTest : public FontTest {
protected:
    // The grey is none of the effect colours, so source colour showing through a fill would be
    // noticed.
    static ref_ptr<IGBg> Opaque(int32_t w, int32_t h, uint32_t alpha = 255) {
        ref_ptr<IGBg> bg = NewBg(w, h, true, false);
        for (int32_t i = 0; i < w * h; ++i) bg->GetBits()[i] = (alpha << 24) | 0x808080u;
        return bg;
    }
    static uint32_t Pixel(IGBg* bg, int32_t x, int32_t y) {
        // The pitch is in bytes and a pixel takes four, hence the division.
        return bg->GetBits()[static_cast<size_t>(y) * (bg->GetPitch() / 4) + x];
    }
    ref_ptr<IGImageEffector> effector_ = NewById<IGImageEffector>(CLSID_KestImageEffector);
};

TEST_F(ImageEffectorTest, ShadowOffsetsPlaceSourceAndShadow) {
    ASSERT_TRUE(effector_);
    KestImageEffect f;
    f.fill_mode = 1;
    f.fill_color1 = kRed;
    f.shadow_mode = 1;
    // The output grows by the size of each offset, to 13 by 12. Because the shadow goes up by 2,
    // the source moves down to start at (0, 2), and the shadow starts at (3, 0).
    f.shadow_dx = 3;
    f.shadow_dy = -2;
    f.shadow_color1 = kBlue;
    ref_ptr<IGBg> src = Opaque(10, 10), out;
    ASSERT_EQ(effector_->Apply(&f, src.get(), out.out_ptr()), S_OK);
    EXPECT_EQ(out->GetExtent()->cx, 13);
    EXPECT_EQ(out->GetExtent()->cy, 12);
    EXPECT_EQ(Pixel(out.get(), 0, 2), 0xFFFF0000u);  // the source's top-left, filled red
    EXPECT_EQ(Pixel(out.get(), 9, 11), 0xFFFF0000u);
    EXPECT_EQ(Pixel(out.get(), 12, 0), 0xFF0000FFu);  // shadow only
    EXPECT_EQ(Pixel(out.get(), 3, 0), 0xFF0000FFu);
    // This corner and the opposite one lie in neither square, so they stay fully transparent.
    EXPECT_EQ(Pixel(out.get(), 0, 0), 0u);
    EXPECT_EQ(Pixel(out.get(), 12, 11), 0u);
}

TEST_F(ImageEffectorTest, EdgeSumsTheSquareClampedAt255) {
    KestImageEffect f;
    f.edge_mode = 2;
    f.edge_width = 1;
    f.edge_color1 = f.edge_color2 = kEdge;
    f.fill_mode = 1;
    f.fill_color1 = kRed;
    ref_ptr<IGBg> src = Opaque(2, 1, 100), out;
    ASSERT_EQ(effector_->Apply(&f, src.get(), out.out_ptr()), S_OK);
    // An edge of 1 adds a pixel on every side: 2 + 2 by 1 + 2.
    ASSERT_EQ(out->GetExtent()->cx, 4);
    ASSERT_EQ(out->GetExtent()->cy, 3);
    const std::vector<uint8_t> mask = EdgeMask(src.get(), 2, 1, 1, true);
    // The corner's 3 by 3 square meets one source pixel, giving 100; the next one meets both,
    // giving 200. With the denser source the sum is 400, held at 255.
    EXPECT_EQ(mask[0], 100);
    EXPECT_EQ(mask[1], 200);
    ref_ptr<IGBg> dense = Opaque(2, 1, 200);
    EXPECT_EQ(EdgeMask(dense.get(), 2, 1, 1, true)[1], 255);
    // Corner: the edge alone at coverage 100.
    EXPECT_EQ(Pixel(out.get(), 0, 0) >> 24, (256u * 100) >> 8);
    EXPECT_EQ(Pixel(out.get(), 0, 0) & 0xFFFFFFu, 0x00FF00u);
}

TEST_F(ImageEffectorTest, BadSizesAreHeldOrGiveTheOutputError) {
    KestImageEffect f;
    f.edge_mode = 1;
    f.edge_width = 1000000000;
    f.shadow_mode = 1;
    f.shadow_dx = INT32_MIN;
    f.shadow_dy = 4000;
    ref_ptr<IGBg> src = Opaque(2, 2), out;
    // Held as a glyph's decoration is: the edge and offsets at the bound.
    ASSERT_EQ(effector_->Apply(&f, src.get(), out.out_ptr()), S_OK);
    // The edge adds the bound on both sides and the shadow offset adds it once more, whichever its
    // sign, which makes three times the bound.
    EXPECT_EQ(out->GetExtent()->cx, 2 + 3 * kMaxGlyphDecoration);
    EXPECT_EQ(out->GetExtent()->cy, 2 + 3 * kMaxGlyphDecoration);
    // With the shadow off, only the edge could still enlarge the output.
    f.shadow_mode = 0;
    // A negative width counts as none: the output is the source's size.
    f.edge_width = -5;
    ASSERT_EQ(effector_->Apply(&f, src.get(), out.out_ptr()), S_OK);
    EXPECT_EQ(out->GetExtent()->cx, 2);
    // A picture that was never given a size has nothing to apply the effect to, and the call must
    // report that with its own error code.
    ref_ptr<IGBg> empty(new KestBg);
    out.reset();
    EXPECT_EQ(effector_->Apply(&f, empty.get(), out.out_ptr()), KEST_E_EFFECT_OUTPUT);
}

}  // namespace
