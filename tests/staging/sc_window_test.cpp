// The scenario window's one effect at a time, timed from its first frame.
#include "staging/sc_window.h"

#include <gtest/gtest.h>

#include <vector>

#include "core/sjis.h"
#include "staging/support/director_stage.h"

using namespace director_stage;

namespace {

// Records the elapsed times it is given and never ends an effect itself.
class SlowWindow final : public KestScWindow {
public:
    void UpdateEffect(unsigned elapsed) override {
        seen.push_back(int(elapsed));
        if (IsSkipRequested()) ClearEffect();
    }
    std::vector<int> seen;
};

class ScWindowTest : public DirectorStage {};

TEST_F(ScWindowTest, TheBaseWindowEndsAnEffectAtItsFirstUpdate) {
    ref_ptr<KestScWindow> w(new KestScWindow());
    EXPECT_EQ(w->GetFlags(), 0x5001);
    root_->AddChild(w.get(), 0);
    Frames(1);
    EXPECT_FALSE(w->IsEffectRunning());
    EXPECT_EQ(w->StartEffect("open"), S_OK);
    EXPECT_TRUE(w->IsEffectRunning());
    EXPECT_EQ(w->GetEffect(), "open");
    Frames(1);
    EXPECT_FALSE(w->IsEffectRunning());
    EXPECT_EQ(w->GetEffect(), "");
    EXPECT_TRUE(boxes_.empty());
    w->Detach();
}

TEST_F(ScWindowTest, TimingStartsAtTheFirstFrameAndCarriesOverAReplacedEffect) {
    ref_ptr<SlowWindow> w(new SlowWindow());
    root_->AddChild(w.get(), 0);
    Frames(3);  // idle: the timer keeps restarting
    w->StartEffect("open");
    clock->total_ += 500;  // time before the first frame does not count
    Frames(3);
    EXPECT_EQ(w->seen.back(), 32);
    EXPECT_EQ(w->GetEffectTimerState(), 1);
    w->StartEffect("close");
    ASSERT_EQ(boxes_.size(), 1u);
    EXPECT_EQ(boxes_[0], SJIS("エフェクトの終了を待つ必要があります"));
    EXPECT_EQ(w->GetEffect(), "close");
    Frames(1);
    EXPECT_EQ(w->seen.back(), 48) << "the elapsed time goes on";
    // Skipped: ends at the next update; the timer is back at rest.
    w->SkipEffect(3);
    Frames(1);
    EXPECT_FALSE(w->IsEffectRunning());
    EXPECT_EQ(w->GetEffectTimerState(), 0);
    EXPECT_EQ(boxes_.size(), 1u);
    w->Detach();
}

TEST_F(ScWindowTest, StartingClearsAnEarlierSkip) {
    ref_ptr<SlowWindow> w(new SlowWindow());
    w->SkipEffect(3);
    EXPECT_TRUE(w->IsSkipRequested());
    w->StartEffect("text_effect");
    EXPECT_FALSE(w->IsSkipRequested());
    root_->AddChild(w.get(), 0);
    Frames(2);
    EXPECT_TRUE(w->IsEffectRunning()) << "not skipped";
    w->Detach();
}

}  // namespace
