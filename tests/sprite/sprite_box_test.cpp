// The box sprite and the colour type: bytes R, G, B, A from text order and
// from pixel-order literals, the fill's opacity, the change report, and
// boxes drawn through the real root job.
#include <gtest/gtest.h>

#include <numbers>

#include "core/creation.h"
#include "display/bg.h"
#include "display/multi_rects.h"
#include "sprite/sprite_box.h"
#include "support/root_scene.h"

namespace {

TEST(Colour, BytesFromTextAndFromPixelLiterals) {
    // Text order puts red in the top byte: 0x11223344 gives R 0x11, G 0x22, B 0x33, A 0x44.
    const KestColorRGBA text = KestColorRGBA::FromText(0x11223344);
    EXPECT_EQ(text, (KestColorRGBA{0x11, 0x22, 0x33, 0x44}));
    // Black at alpha 127, as 0xAARRGGBB literals write it.
    EXPECT_EQ(KestColorRGBA::FromArgb(0x7F000000), (KestColorRGBA{0, 0, 0, 0x7F}));
    // The top byte is alpha here: A 0x80, then R 0xFF, G 0x80, B 0x40. Red and blue differ, so
    // swapping them would fail.
    EXPECT_EQ(KestColorRGBA::FromArgb(0x80FF8040), (KestColorRGBA{0xFF, 0x80, 0x40, 0x80}));
    EXPECT_EQ(text.Rgb(), 0x112233u);
    EXPECT_EQ(text.Argb(), 0x44112233u);
    // In memory: R, G, B, A.
    const uint8_t* bytes = reinterpret_cast<const uint8_t*>(&text);
    EXPECT_EQ(bytes[0], 0x11);
    EXPECT_EQ(bytes[3], 0x44);
    // Four bytes in all means no padding, so the byte view above covers the whole colour.
    static_assert(sizeof(KestColorRGBA) == 4);
}

class Box : public ::testing::Test {
protected:
    // A box of 10 by 10 at (2, 2) drawn into a fresh picture filled with base.
    ref_ptr<IGBg> DrawBox(KestSpriteBox* box, bool alpha_picture, uint32_t base) {
        ref_ptr<IGBg> pic = NewBg(16, 16, alpha_picture, false);
        pic->Fill(base, nullptr);
        box->SetPosition(2, 2, 0);
        box->SetSize(10, 10);
        // Draw below takes the computed state, so the position and size set above must go through
        // an update first. The result is ignored because a box drawn a second time may have
        // nothing new to report.
        box->UpdateDrawState(nullptr, nullptr);
        const RECT all = {0, 0, 16, 16};
        box->Draw(pic.get(), box->GetDrawState(), &all);
        return pic;
    }
    // The same fill made by hand at a known opacity.
    ref_ptr<IGBg> Reference(uint32_t rgb, int opacity, bool alpha_picture, uint32_t base) {
        ref_ptr<IGBg> pic = NewBg(16, 16, alpha_picture, false);
        pic->Fill(base, nullptr);
        // Right and bottom are exclusive: 2 + 10 = 12, the same pixels 2 to 11 that DrawBox
        // covers.
        const RECT r = {2, 2, 12, 12};
        pic->FillRect(rgb, opacity, &r, nullptr, 0);
        return pic;
    }

    // As a fixture member it exists before the test body starts and outlives the sprites the body
    // holds.
    KestInterfaceMng registry;
};

TEST_F(Box, DefaultsAndOpaqueBlack) {
    ref_ptr<KestSpriteBox> box = NewSpriteBox();
    ASSERT_TRUE(box);
    EXPECT_EQ(box->GetFlags(), 0x3);
    KestColorRGBA c;
    box->GetColor(&c);
    EXPECT_EQ(c, (KestColorRGBA{255, 255, 255, 255}));
    EXPECT_EQ(box->GetBlendMode(), 0);
    EXPECT_EQ(DrawBox(box.get(), false, 0)->GetRows()[5][5] & 0xFFFFFF, 0xFFFFFFu);

    box->SetColor(KestColorRGBA::FromArgb(0xFF000000));
    // The base is half-transparent white, so this shows that an opaque fill replaces the picture's
    // alpha as well as its colour.
    EXPECT_EQ(DrawBox(box.get(), true, 0x80FFFFFF)->GetRows()[5][5], 0xFF000000u);
    EXPECT_EQ(DrawBox(box.get(), false, 0xFFFFFF)->GetRows()[5][5], 0x00000000u);
    // (1, 1) lies just outside the box's corner at (2, 2) and must keep the base.
    EXPECT_EQ(DrawBox(box.get(), false, 0xFFFFFF)->GetRows()[1][1], 0xFFFFFFu);
}

// opacity = ((a + (a >> 7)) * ca) >> 8 of the state's alpha a and the
// colour's alpha ca.
TEST_F(Box, OpacityOfColourAndState) {
    // State alphas 127 and 128 sit on either side of the a >> 7 step: 127 * 255 >> 8 = 126, but
    // (128 + 1) * 255 >> 8 = 128. With both at 255, 256 * 255 >> 8 = 255, so full opacity loses
    // nothing.
    const struct {
        uint8_t state_alpha;
        uint8_t colour_alpha;
        int opacity;
    } cases[] = {{255, 128, 128}, {128, 255, 128}, {127, 255, 126}, {255, 255, 255}, {128, 128, 64}, {255, 0, 0}};
    for (const auto& c : cases) {
        for (bool alpha_picture : {false, true}) {
            ref_ptr<KestSpriteBox> box = NewSpriteBox();
            box->SetColor({0xFF, 0x80, 0x00, c.colour_alpha});
            box->SetAlpha(c.state_alpha);
            ref_ptr<IGBg> got = DrawBox(box.get(), alpha_picture, 0xFF204060);
            ref_ptr<IGBg> want = Reference(0xFF8000, c.opacity, alpha_picture, 0xFF204060);
            // The whole picture is compared, so a fill that strays outside the box fails too.
            for (int y = 0; y < 16; ++y)
                for (int x = 0; x < 16; ++x)
                    ASSERT_EQ(got->GetRows()[y][x], want->GetRows()[y][x])
                        << int(c.state_alpha) << "/" << int(c.colour_alpha) << " at " << x << "," << y;
        }
    }
}

TEST_F(Box, ColourOrBlendAloneIsAChange) {
    ref_ptr<KestSpriteBox> box = NewSpriteBox();
    box->SetSize(10, 10);
    EXPECT_TRUE(box->UpdateDrawState(nullptr, nullptr));
    EXPECT_FALSE(box->UpdateDrawState(nullptr, nullptr));
    // Each colour differs from the one before in a single channel, starting from the default
    // white: alpha, blue, red, then green by just 1. A comparison that skips a channel would miss
    // its step.
    const KestColorRGBA colours[] = {{255, 255, 255, 254}, {255, 255, 0, 254}, {0, 255, 0, 254}, {0, 254, 0, 254}};
    for (const auto& c : colours) {
        box->SetColor(c);
        EXPECT_TRUE(box->UpdateDrawState(nullptr, nullptr));
        // Setting an equal colour again must not count as a change.
        box->SetColor(c);
        EXPECT_FALSE(box->UpdateDrawState(nullptr, nullptr));
    }
    box->SetBlendMode(1);
    EXPECT_TRUE(box->UpdateDrawState(nullptr, nullptr));
    EXPECT_FALSE(box->UpdateDrawState(nullptr, nullptr));
    // A colour alpha of 0 hides the fill, not the sprite.
    box->SetColor({0, 0, 0, 0});
    EXPECT_TRUE(box->UpdateDrawState(nullptr, nullptr));
    EXPECT_TRUE(box->GetDrawState()->visible);
}

// Scaled by a matrix, a box fills its corners: the area its dirty
// rectangle covers, and nothing beyond.
TEST_F(Box, ScaledBoxFillsItsDirtyArea) {
    golden::RootScene scene(64, 48);
    ref_ptr<KestSpriteBox> back = NewSpriteBox();
    back->SetColor(KestColorRGBA::FromArgb(0xFF000000));
    back->SetSize(64, 48);
    scene.Add(back);
    ref_ptr<KestSpriteBox> box = NewSpriteBox();
    box->SetPosition(10, 8, 0);
    box->SetSize(10, 6);
    box->SetOriginMode(0x11);
    // 10 * 2.5 = 25 and 6 * 3 = 18, so the box covers x 10 to 34 and y 8 to 25, the bounds tested
    // below.
    box->builder.SetScale(2.5f, 3.0f);
    // The scale reaches the box through Build, so it has to follow SetScale.
    box->builder.Build(box.get());
    scene.Add(box, 1);
    scene.Frames(2);
    RECT area{};
    ASSERT_TRUE(KestMultiRects::DrawAreaOf(*box->GetDrawState(), &area));
    for (int y = 0; y < 48; ++y)
        for (int x = 0; x < 64; ++x) {
            const bool inside = x >= 10 && x < 35 && y >= 8 && y < 26;
            ASSERT_EQ(scene.At(x, y), inside ? 0xFFFFFFu : 0u) << x << "," << y;
            if (inside) {
                // The area may be larger than the box but must contain each pixel drawn.
                ASSERT_TRUE(x >= area.left && x < area.right && y >= area.top && y < area.bottom);
            }
        }
}

TEST(BoxScene, OpaqueHalfAndRotatedBoxes) {
    golden::RootScene scene(160, 120);
    auto add = [&](KestColorRGBA colour, int x, int y, int w, int h, int priority) {
        ref_ptr<KestSpriteBox> b = NewSpriteBox();
        b->SetColor(colour);
        b->SetPosition(x, y, 0);
        b->SetSize(w, h);
        return scene.Add(b, priority);
    };
    add(KestColorRGBA::FromArgb(0xFF203040), 0, 0, 160, 120, 0);
    add(KestColorRGBA::FromText(0xE04040FF), 10, 10, 60, 40, 1);
    add(KestColorRGBA::FromText(0x40E04080), 40, 30, 60, 40, 2);  // colour alpha 128
    KestSpriteBox* faded = add(KestColorRGBA::FromText(0xFFFFFFFF), 10, 80, 50, 30, 3);
    faded->SetAlpha(128);
    KestSpriteBox* turned = add(KestColorRGBA::FromText(0xF0C040FF), 125, 70, 40, 24, 4);
    // The pivot is half of 40 by 24, so the box's centre lands on its position (125, 70) and stays
    // there when turned. That is why the pixel sampled there below is the plain colour.
    turned->SetPivot(20, 12);
    turned->builder.params.angles[2] = std::numbers::pi_v<float> / 6;
    turned->builder.Build(turned);
    scene.Frames(2);
    EXPECT_EQ(scene.At(15, 15), 0xE04040u);
    // (50, 40) is where the two boxes overlap: green at 128 over red gives about half of each,
    // (0xE0 + 0x40) / 2 = 0x90. The tolerance of 2 allows for rounding in the blend.
    EXPECT_LE(golden::ChannelDistance(scene.At(50, 40), 0x909040u), 2);
    // White at state alpha 128 over the 0x203040 background: red is about (255 + 32) / 2 = 143, or
    // 0x8F.
    EXPECT_LE(golden::ChannelDistance(scene.At(20, 90), 0x8F979Fu), 2);
    EXPECT_EQ(scene.At(125, 70), 0xF0C040u);
    EXPECT_TRUE(scene.Matches("boxes", 2, 4));
}

}  // namespace
