/*
 * Drives the frame counter, and the stopwatch that reads it, with a clock moved by hand, so that
 * every expected time is exact. The clock is not handed to a counter: it has to exist before the
 * counter is updated. Clock time enters a counter's total at Update, and the stopwatch follows the
 * total of the counter published under KEY_Counter. The fixture publishes one before a test makes
 * its stopwatch, while the last test publishes none.
 */
#include "core/counter.h"

#include <gtest/gtest.h>

#include <climits>

#include "core/class_ids.h"
#include "core/interface_mng.h"
#include "core/sjis.h"
#include "platform/clock.h"
#include "platform/window_system.h"

namespace {

TEST(KestCounter, DeltasFollowTheClockAcrossItsWrap) {
    // 8 ms short of the wrap: advancing 16 leaves the clock at 8, and 8 - 0xFFFFFFF8 in unsigned
    // 32-bit arithmetic is 16.
    platform::ManualClock clock(0xFFFFFFF8u);
    KestCounter c;
    EXPECT_EQ(c.Update(), 0xFFFFFFF8u);
    EXPECT_EQ(c.GetDelta(), 0);  // the first update after construction
    clock.Advance(16);           // wraps the 32-bit clock
    c.Update();
    EXPECT_EQ(c.GetDelta(), 16);
    EXPECT_EQ(c.GetTotal(), 16);
    clock.Advance(4);
    c.Update();
    EXPECT_EQ(c.GetTotal(), 20);
}

TEST(KestCounter, PauseCoversTheNextUpdateAndResetRestarts) {
    platform::ManualClock clock(1000);
    KestCounter c;
    c.Update();
    clock.Advance(10);
    c.SetPause(true);
    EXPECT_TRUE(c.IsPaused());
    // This update adds nothing but still takes 1010 as the time last seen, so the next one at 1017
    // gives 7 and not 17.
    c.Update();
    EXPECT_EQ(c.GetDelta(), 0);
    EXPECT_EQ(c.GetTotal(), 0);
    c.SetPause(false);
    clock.Advance(7);
    c.Update();
    EXPECT_EQ(c.GetDelta(), 7);  // the paused stretch stays lost

    c.SetPause(true);
    EXPECT_EQ(c.Reset(500), S_OK);
    EXPECT_FALSE(c.IsPaused());
    EXPECT_EQ(c.GetTotal(), 500);
    EXPECT_EQ(c.GetDelta(), 0);
    clock.Advance(30);
    c.Update();
    // A reset makes the next update a first one again: it takes the clock's time as its start, and
    // the 30 ms before it are not counted.
    EXPECT_EQ(c.GetDelta(), 0);
    EXPECT_EQ(c.GetTotal(), 500);
}

TEST(KestCounter, TotalWrapsAsA32BitCount) {
    platform::ManualClock clock(0);
    KestCounter c;
    c.Reset(INT_MAX - 5);
    c.Update();
    clock.Advance(10);
    c.Update();
    // INT_MAX - 5 + 10 is 5 past INT_MAX; the first step past lands on INT_MIN, the other four on
    // INT_MIN + 4.
    EXPECT_EQ(c.GetTotal(), INT_MIN + 4);
}

class TimeBase : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_EQ(CreateInterfaceManager(), S_OK);
        ASSERT_EQ(GetInterfaceManager()->CreateInstance(CLSID_KestCounter, base_.out_ptr()), S_OK);
        ASSERT_TRUE(base_.get());
        base_->Reset(0);
        GetInterfaceManager()->SetInterface(KEY_Counter, base_.get());
        // The first update after a reset counts nothing. Spending it here lets the first Frame(16)
        // of a test add its full 16.
        base_->Update();
    }
    void TearDown() override {
        base_.reset();
        ReleaseInterfaceManager();
        platform::SetMessageBoxHandler(nullptr);
    }
    // One frame of the given length.
    void Frame(uint32_t ms) {
        clock_.Advance(ms);
        base_->Update();
    }
    platform::ManualClock clock_{100};
    ref_ptr<IGCounter> base_;
};

TEST_F(TimeBase, StopwatchAdvancesOnlyWithTheTimeBase) {
    KestTimeCounter w;
    EXPECT_EQ(w.GetTime(), 0);
    EXPECT_EQ(w.GetState(), 0);
    clock_.Advance(40);  // the clock moves, the frame has not ticked
    EXPECT_EQ(w.GetTime(), 0);
    base_->Update();
    EXPECT_EQ(w.GetTime(), 40);
    EXPECT_EQ(w.GetTime(), 40);  // read twice in one frame
    base_->SetPause(true);
    Frame(16);
    EXPECT_EQ(w.GetTime(), 40);
    base_->SetPause(false);
    Frame(16);
    EXPECT_EQ(w.GetTime(), 56);
}

TEST_F(TimeBase, ResetStartsOverInTheGivenStateOrAheadOfTime) {
    KestTimeCounter w;
    Frame(20);
    // Reset returns the base's total, 20 here, which is the point the stopwatch now measures from.
    EXPECT_EQ(w.Reset(0, 3), base_->GetTotal());
    EXPECT_EQ(w.GetState(), 3);
    EXPECT_EQ(w.GetTime(), 0);  // until the next frame
    Frame(16);
    EXPECT_EQ(w.GetTime(), 16);
    w.SetState(9);
    EXPECT_EQ(w.GetState(), 9);
    w.Reset(1000, 0);
    Frame(5);
    EXPECT_EQ(w.GetTime(), 1005);
}

TEST(KestTimeCounterNoBase, ReportsOnceAndReadsZero) {
    ASSERT_EQ(CreateInterfaceManager(), S_OK);
    std::vector<platform::MessageBoxRequest> boxes;
    platform::SetMessageBoxHandler([&](const platform::MessageBoxRequest& r) {
        boxes.push_back(r);
        return IDOK;
    });
    {
        platform::ManualClock clock(0);
        KestTimeCounter w;
        ASSERT_EQ(boxes.size(), 1u);
        EXPECT_EQ(boxes[0].text, SJIS("KestTimeCounter:ベースとなるカウンターがセットされていません"));
        EXPECT_EQ(boxes[0].caption, SJIS("エラー"));
        clock.Advance(100);
        EXPECT_EQ(w.GetTime(), 0);
        // Without a base the total reads as 0, but the state given is still stored.
        EXPECT_EQ(w.Reset(0, 2), 0);
        EXPECT_EQ(w.GetTime(), 0);
        EXPECT_EQ(w.GetState(), 2);
        EXPECT_EQ(boxes.size(), 1u);  // reading never reports again
    }
    platform::SetMessageBoxHandler(nullptr);
    ReleaseInterfaceManager();
}

}  // namespace
