// Transitions as the reader sees them: two scenes through the real scene
// fader and root job, the frame checked against goldens partway through.
#include <gtest/gtest.h>

#include <cmath>
#include <string>

#include "core/instance_mng.h"
#include "staging/cross_fade.h"
#include "staging/panel_fade.h"
#include "staging/rotate_fade.h"
#include "staging/shading_off_fade.h"
#include "staging/zoom_fade.h"
#include "support/fade_pictures.h"
#include "support/fader_stage.h"

namespace {

using stage::TwoSceneStage;
using stage::Watched;

class TransitionGolden : public ::testing::Test, protected TwoSceneStage {};

TEST_F(TransitionGolden, RadialRuleAtFortyPercent) {
    TwoScenes();
    ref_ptr<IGAlphaMap> rule = NewById<IGAlphaMap>(CLSID_KestAlphaMap);
    ASSERT_EQ(rule->Create(160, 120), S_OK);
    for (int y = 0; y < 120; ++y)
        for (int x = 0; x < 160; ++x) {
            const double r = std::hypot(x - 80.0, y - 60.0) / std::hypot(80.0, 60.0);
            rule->GetBits()[y * rule->GetPitch() + x] = uint8_t(255 - int(r * 255));
        }
    auto* fade = new Watched<SfCrossFade>(rule.get(), uint8_t(32), false, nullptr, kCurveLinear);
    RunTo(fade, 800, 320);
    EXPECT_EQ(fade->GetLevel(), 152);
    // The centre (bright rule values) shows the new scene, the corners the old.
    EXPECT_EQ(s.At(80, 60), 0x208040u);
    EXPECT_EQ(s.At(1, 1), 0x2040A0u & 0xFEFEFE);
    EXPECT_TRUE(s.scene.Matches("rule_fade_radial_40", 2));
}

TEST_F(TransitionGolden, EightStepDissolveAtItsFourthStep) {
    TwoScenes();
    auto* fade = new Watched<SfCrossFade_8>(kCurveLinear);
    RunTo(fade, 800, 352);
    EXPECT_EQ(fade->GetLevel(), 128);
    EXPECT_TRUE(s.scene.Matches("cross_fade_8_step4", 2));
}

// The moving and blurring transitions at a quarter, a half and three
// quarters of 640 ms (frames are 16 ms apart, so each point is a frame's),
// each point on a stage of its own.
class MovingGolden : public ::testing::Test {
protected:
    // make() gives a new Watched plug-in for each point.
    template <class Make>
    void Check(const std::string& name, Make make) {
        for (int percent : {25, 50, 75}) {
            TwoSceneStage t;
            t.TwoScenes();
            auto* fade = make();
            t.RunTo(fade, 640, 640 * percent / 100);
            EXPECT_TRUE(t.s.scene.Matches(name + "_" + std::to_string(percent), 2)) << name << " " << percent;
        }
    }
    stage::QuietDebugOutput quiet_;
};

TEST_F(MovingGolden, PanelPatternOne) {
    Check("panel_1", [] { return new Watched<SfPanelFade>(1); });
}

TEST_F(MovingGolden, RotateHalfATurnOfTheNewScene) {
    Check("rotate_default", [] { return new Watched<SfRotateFade>(0x11, 0.5f); });
}

TEST_F(MovingGolden, RotateTheOldSceneTurnsAndZoomsBack) {
    Check("rotate_old_back", [] { return new Watched<SfRotateFade>(0x26, 0.25f); });
}

TEST_F(MovingGolden, ZoomFromTheWholeSceneIntoACorner) {
    // The fade centres on an 800 x 600 screen: offsets of (-320, -240)
    // bring the centre of this 160 x 120 stage there.
    Check("zoom_glide", [] {
        ZoomRecord from, to;
        from.x = -320;
        from.y = -240;
        from.picture = fades::Picture(160, 120, 0x2040A0);
        const RECT inner{20, 20, 80, 70};
        from.picture->FillRect(0xD02020, 255, &inner, nullptr, 0);
        to.x = -300;
        to.y = -250;
        to.zoomX = to.zoomY = 1.5f;
        to.picture = fades::Picture(16, 12, 0xE8E0C8);
        to.picture->GetRows()[6][8] = 0x208040;
        return new Watched<SfZoomFade>(&from, &to);
    });
}

TEST_F(MovingGolden, ShadingOffEachMode) {
    Check("shadeoff_blur_away", [] { return new Watched<SfShadingOffFade>(0); });
    Check("shadeoff_sharpen", [] { return new Watched<SfShadingOffFade>(1); });
    Check("shadeoff_both", [] { return new Watched<SfShadingOffFade>(2); });
}

}  // namespace
