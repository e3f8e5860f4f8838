// The planes as the reader sees them: a cross-fade between two pictures
// part way through, and the tone overlays over a scene, drawn by the root
// job and compared with golden frames.
#include <gtest/gtest.h>

#include "core/creation.h"
#include "core/instance_mng.h"
#include "display/bg_mng.h"
#include "platform/window_system.h"
#include "sprite/sprite_bg.h"
#include "sprite/support/solid_sprite.h"
#include "staging/blurred_bg.h"
#include "staging/sc_layer.h"
#include "staging/sepia_sprite.h"
#include "staging/support/frame_fixture.h"
#include "support/golden_png.h"

namespace {

class PlaneVisual : public FrameFixture {
protected:
    // A small picture: a backdrop with a few coloured blocks.
    ref_ptr<SolidSprite> Picture(uint32_t backdrop, uint32_t block, int x, int y) {
        ref_ptr<SolidSprite> p(new SolidSprite(backdrop));
        p->SetPosition(x, y, 0);
        p->SetSize(90, 70);
        for (int i = 0; i < 3; ++i) AddSolid(p.get(), block + 0x202020u * uint32_t(i), 10 + 25 * i, 10 + 15 * i, 20, 30, i);
        return p;
    }
    void Scene() {
        AddSolid(root_.get(), 0x2060A0, 0, 0, 160, 120, 0);
        AddSolid(root_.get(), 0xE0C040, 10, 70, 60, 40, 1);
        AddSolid(root_.get(), 0xC03020, 100, 10, 50, 90, 2);
        AddSolid(root_.get(), 0xFFFFFF, 70, 20, 20, 20, 3);
        AddSolid(root_.get(), 0x000000, 80, 80, 30, 30, 4);
    }

};

TEST_F(PlaneVisual, CrossFadeAt0_300_550_800Of1000Ms) {
    AddSolid(root_.get(), 0x303030, 0, 0, 160, 120, 0);
    ref_ptr<KestScLayer> layer(new KestScLayer());
    root_->AddChild(layer.get(), 1);
    ref_ptr<SolidSprite> old = Picture(0xD04040, 0x202060, 10, 10);
    ref_ptr<SolidSprite> next = Picture(0x40C060, 0x602020, 55, 40);
    layer->SetSprite(old.get(), 0);
    Frame(16);
    layer->SetSprite(next.get(), 1000);
    struct {
        uint32_t at;
        const char* golden;
    } shots[] = {{0, "cross_fade_0000"}, {300, "cross_fade_0300"}, {550, "cross_fade_0550"}, {800, "cross_fade_0800"}};
    uint32_t now = 0;
    for (auto s : shots) {
        Frame(s.at - now);
        now = s.at;
        EXPECT_TRUE(golden::MatchesGolden(Screen(), s.golden)) << s.at;
    }
    // Old picture gone at 800 ms; the new one fully there from 900 ms.
    EXPECT_EQ(At(12, 12), 0x303030u);
    Frame(200);
    EXPECT_EQ(At(60, 45), 0x40C060u);
}

TEST_F(PlaneVisual, ToneOverlaysFromTheirPicturesOverAScene) {
    std::vector<std::string> boxes;
    platform::SetMessageBoxHandler([&](const platform::MessageBoxRequest& r) {
        boxes.push_back(r.text);
        return 1;
    });
    ASSERT_EQ(GetInterfaceManager()->LoadModule(BRUME_MODULE_DIR "/loader.dll"), S_OK);
    ref_ptr<IGBgMng> mng;
    ASSERT_EQ(GetInterfaceManager()->CreateInstance(CLSID_KestBgMng, mng.out_ptr()), S_OK);
    mng->SetBaseFolder(BRUME_TEST_DATA "/");
    Scene();
    for (const char* name : {"sep", "mono"}) {
        ref_ptr<IGBg> tone;
        ASSERT_EQ(mng->Load((std::string("pic/sys/") + name + ".pgx").c_str(), tone.out_ptr(), 5), S_OK) << name;
        ref_ptr<KestScSepiaSprite> overlay(new KestScSepiaSprite(tone.get()));
        overlay->SetSize(160, 120);
        root_->AddChild(overlay.get(), 3);  // under the black block only
        Frame(16);
        EXPECT_TRUE(golden::MatchesGolden(Screen(), std::string("tone_") + name));
        EXPECT_EQ(At(85, 85), 0u);
        overlay->Detach();
        Frame(16);
    }
    EXPECT_TRUE(boxes.empty());
    platform::SetMessageBoxHandler(nullptr);
}

// The zoom mode's background: the middle of a picture, out of focus and
// enlarged, shown by a picture sprite.
TEST_F(PlaneVisual, BlurredBackground) {
    ref_ptr<IGBg> picture = NewBg(160, 120, false, false);
    picture->Fill(0xFF2060A0, nullptr);
    const RECT blocks[] = {{0, 0, 160, 13}, {30, 30, 70, 70}, {90, 20, 100, 100}, {20, 85, 140, 95}};
    const uint32_t colours[] = {0xFFFF0000, 0xFFF0E0A0, 0xFFFFFFFF, 0xFF102010};
    for (int i = 0; i < 4; ++i) picture->Fill(colours[i], &blocks[i]);
    ref_ptr<IGBg> blurred = MakeBlurredBg(picture.get());
    ASSERT_TRUE(blurred);
    ref_ptr<KestSpriteBg> sprite = NewSpriteBg();
    ASSERT_TRUE(sprite);
    sprite->SetBg(blurred.get());
    root_->AddChild(sprite.get(), 0);
    Frame(16);
    EXPECT_TRUE(golden::MatchesGolden(Screen(), "blurred_bg"));
    EXPECT_LT(At(80, 0) >> 16, At(80, 0) & 0xFF);  // the red band (rows 0-12) is cut away
    sprite->Detach();
    Frame(16);
}

}  // namespace
