// The wait cursor: hidden for its first 600 ms, then 600 ms on and off,
// its picture at the cursor's position; without its picture it is an
// empty sprite.
#include <gtest/gtest.h>

#include "app/wait_cursor.h"
#include "sprite/sprite_bg.h"
#include "support/app_stage.h"

namespace {

using app_test::AppStage;

class WaitCursor : public AppStage {
protected:
    SIZE SceneSize() const override { return {40, 30}; }
};

TEST_F(WaitCursor, BlinksFromItsOwnClock) {
    clock->total_ = 5000;
    ref_ptr<AvgWaitCursor> cursor(new AvgWaitCursor);
    scene->Add(cursor);
    const struct {
        int at;
        bool shown;
    } steps[] = {{5000, false}, {5300, false}, {5601, false}, {5700, true},  {6201, true},
                 {6202, true},  {6300, false}, {6802, false}, {6803, false}, {6900, true}};
    for (const auto& s : steps) {
        FrameAt(s.at);
        EXPECT_EQ(cursor->GetPicture()->IsVisible(), s.shown) << s.at;
    }
}

TEST_F(WaitCursor, PictureAtThePosition) {
    pictures->files[kWaitCursorPicture] = app_test::Solid(6, 4, 0xFFFF0000u);
    ref_ptr<AvgWaitCursor> cursor(new AvgWaitCursor);
    cursor->SetPosition(20, 10, 0);
    scene->Add(cursor);
    ASSERT_EQ(pictures->loads.size(), 1u);
    EXPECT_EQ(pictures->loads[0].tag, 5);
    clock->total_ = 700;
    scene->Frames(2);
    ASSERT_TRUE(cursor->GetPicture()->IsVisible());
    // The centred origin only centres transforms: the picture's corner is
    // at the cursor's position.
    EXPECT_EQ(scene->At(20, 10), 0xFF0000u);
    EXPECT_EQ(scene->At(25, 13), 0xFF0000u);
    EXPECT_EQ(scene->At(19, 10), 0u);
    EXPECT_EQ(scene->At(26, 14), 0u);
}

TEST_F(WaitCursor, WithoutItsPictureDrawsNothing) {
    ref_ptr<AvgWaitCursor> cursor(new AvgWaitCursor);
    cursor->SetPosition(20, 10, 0);
    scene->Add(cursor);
    for (int t = 0; t < 3000; t += 100) {
        FrameAt(t);
    }
    for (int y = 0; y < 30; ++y)
        for (int x = 0; x < 40; ++x) ASSERT_EQ(scene->At(x, y), 0u) << x << "," << y;
}

}  // namespace
