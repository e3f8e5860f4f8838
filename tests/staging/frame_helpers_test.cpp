// The frame helpers under a current application whose frame runs the real
// root job with the real scene fader, and the cross-fades driven by them.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "staging/cross_fade.h"
#include "staging/frame_helpers.h"
#include "support/fader_stage.h"

namespace {

// A cross-fade that notes in which frame each call arrives.
class NotingFade final : public SfCrossFade {
public:
    // Both pointers are borrowed, so the application and the log have to outlive the fade.
    NotingFade(stage::FrameApp* app, std::vector<std::string>* log) : SfCrossFade(kCurveSineInOut), app_(app), log_(log) {}
    HRESULT Begin(int d, IGBg* old) override {
        // Noted before the base class runs, so the entry is made whatever the base call returns.
        Note("begin");
        return SfCrossFade::Begin(d, old);
    }
    HRESULT SetNewFrame(int d, IGBg* o, IGBg* n) override {
        Note("new");
        return SfCrossFade::SetNewFrame(d, o, n);
    }
    HRESULT Update(int d, int e, IGBg* f) override {
        Note("update " + std::to_string(e));
        return SfCrossFade::Update(d, e, f);
    }
    HRESULT End() override {
        Note("end");
        return SfCrossFade::End();
    }

private:
    // The frame count is read at the moment of the call, giving entries such as "3 update 16".
    void Note(const std::string& what) { log_->push_back(std::to_string(app_->frames) + " " + what); }
    stage::FrameApp* app_;
    std::vector<std::string>* log_;
};

TEST(FrameHelpers, WaitWithFramesTestsTheTimeBeforeEachFrame) {
    stage::Stage s;
    // The time is tested before a frame is run, so a wait of zero or less runs none.
    WaitWithFrames(0);
    EXPECT_EQ(s.app->frames, 0);
    WaitWithFrames(-5);
    EXPECT_EQ(s.app->frames, 0);
    // After three frames 48 ms have passed, still under 50, so a fourth runs and the wait ends at
    // 64.
    WaitWithFrames(50);  // 16, 32, 48, 64 ms
    EXPECT_EQ(s.app->frames, 4);
}

TEST(FrameHelpers, WithoutAnApplicationNothingWaitsForever) {
    // Only the registry exists here, no stage, so there is no current application to run frames.
    KestInterfaceMng registry;
    WaitWithFrames(100);
    FreezeScene();
    RunSceneFader(new SfCrossFade(kCurveLinear), 100);  // dropped: nobody takes it
    YieldCurrentApp();
    EXPECT_EQ(GetScenarioPlayer(), nullptr);
}

TEST(FrameHelpers, FreezeRunsAFrameEitherSide) {
    stage::Stage s;
    s.Solid(0x2040A0, 0);
    FreezeScene();
    EXPECT_EQ(s.app->frames, 2);
    EXPECT_TRUE(s.Fader()->IsPending());
    s.Solid(0xE0E0E0, 1);
    s.Frame();
    EXPECT_EQ(s.At(5, 5), 0x2040A0u);  // still frozen
}

TEST(FrameHelpers, ZeroDurationShowsTheChangeAtOnce) {
    stage::Stage s;
    s.Solid(0x2040A0, 0);
    FreezeScene();
    s.Solid(0xE0E0E0, 1);
    std::vector<std::string> log;
    // Counted after the freeze, so its two frames stay out of the numbers below.
    const int before = s.app->frames;
    RunSceneFader(new NotingFade(s.app.get(), &log), 0);
    // Frame, Start, then frames until the overlay has left the tree (the
    // frame after its last Update).
    EXPECT_EQ(log, (std::vector<std::string>{std::to_string(before + 2) + " begin",
                                             std::to_string(before + 3) + " update 0",
                                             std::to_string(before + 4) + " end"}));
    EXPECT_EQ(s.app->frames, before + 4);
    EXPECT_FALSE(s.Fader()->IsRunning());
    s.Frame();
    EXPECT_EQ(s.At(5, 5), 0xE0E0E0u);
}

TEST(FrameHelpers, CrossFadeFollowsTheContractOverRealFrames) {
    stage::Stage s;
    s.Solid(0x000000, 0);
    FreezeScene();
    s.Solid(0xFFFFFF, 1);
    std::vector<std::string> log;
    const int f0 = s.app->frames;
    RunSceneFader(new NotingFade(s.app.get(), &log), 64);
    // An assertion that ends the test, since the indexed reads below need these entries.
    ASSERT_GE(log.size(), 5u);
    EXPECT_EQ(log[0], std::to_string(f0 + 2) + " begin");
    EXPECT_EQ(log[1], std::to_string(f0 + 3) + " update 16");
    // The new picture arrives one frame after the first update, and elapsed time restarts: 16,
    // then 0 in the same frame.
    EXPECT_EQ(log[2], std::to_string(f0 + 4) + " new");
    EXPECT_EQ(log[3], std::to_string(f0 + 4) + " update 0");
    // The end falls in the last frame run, so the helper returns without running another.
    EXPECT_EQ(log.back(), std::to_string(s.app->frames) + " end");
    s.Frame();
    EXPECT_EQ(s.At(5, 5), 0xFFFFFFu);
}

TEST(FrameHelpers, ScenarioPlayerIsNullUntilTheApplicationSetsIt) {
    EXPECT_EQ(GetScenarioPlayer(), nullptr);
    // No object lives at this address; the pointer may only be stored and compared, not called
    // through.
    auto* fake = reinterpret_cast<IGScPlayer*>(uintptr_t(0x1000));
    SetScenarioPlayer(fake);
    EXPECT_EQ(GetScenarioPlayer(), fake);
    // The setting outlasts a test, and others expect null at their start, so the fake must not
    // stay behind.
    SetScenarioPlayer(nullptr);
    EXPECT_EQ(GetScenarioPlayer(), nullptr);
}

}  // namespace
