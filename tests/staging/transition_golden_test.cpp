// Transitions as the reader sees them: two scenes through the real scene
// fader and root job, the frame checked against goldens partway through.
#include <gtest/gtest.h>

#include <cmath>

#include "core/instance_mng.h"
#include "staging/cross_fade.h"
#include "staging/frame_helpers.h"
#include "support/fader_stage.h"

namespace {

// Remembers the elapsed time of its last Update.
template <class Fade>
class Watched final : public Fade {
public:
    using Fade::Fade;
    HRESULT Update(int d, int e, IGBg* f) override {
        elapsed = e;
        return Fade::Update(d, e, f);
    }
    int elapsed = -1;
};

class TransitionGolden : public ::testing::Test {
protected:
    // The old scene frozen, the new one built beneath it.
    void TwoScenes() {
        s.Solid(0x2040A0, 0);
        s.Solid(0xD02020, 1, 20, 20, 60, 50);
        FreezeScene();
        s.Solid(0xE8E0C8, 2);
        s.Solid(0x208040, 3, 70, 40, 70, 60);
    }
    // Frames until the plug-in's Update has seen `elapsed`.
    template <class F>
    void RunTo(F* fade, int duration, int elapsed) {
        s.Frame();
        s.Fader()->Start(fade, duration);
        for (int i = 0; i < 200 && fade->elapsed < elapsed; ++i) s.Frame();
        ASSERT_EQ(fade->elapsed, elapsed);
    }
    stage::Stage s;
};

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

}  // namespace
