// The name plate on its own: the background's size and clip, the name at
// its offset, the linear fades of "open" (160 ms) and "close" (100 ms), a
// skip that ends either at the next frame, and a visibility that reaches
// the background only.
#include <gtest/gtest.h>

#include "app/name_window.h"
#include "support/app_stage.h"
#include "support/page_fonts.h"

namespace {

// Puts one plate with a 120 x 30 background and a name sprite into the scene, then drives it by
// setting the clock and drawing a frame per listed time. An effect counts from the first frame
// drawn after Open or Close, not from the call, so each test draws offset 0 before it reads a
// later one. The alpha of background and name is then compared with the linear fade.
class NamePlate : public app_test::AppStage {
protected:
    void SetUp() override {
        AppStage::SetUp();
        app_test::RegisterPageFonts(maker.get());
        plate = ref_ptr<AVG_NameWindow>(new AVG_NameWindow);
        ref_ptr<IGBg> bg = app_test::Solid(120, 30, 0xFF606020u);
        plate->SetBackground(bg.get(), 0);
        name = ref_ptr<KestTextSprite>(new KestTextSprite);
        plate->AttachNameSprite(name, 8, 3);
        plate->SetVisible(false);
        scene->Add(plate);
    }
    // Runs the effect's frames at the given times after its start.
    void Run(std::initializer_list<int> times) {
        // Times are offsets from start, so changing start rebases the next effect; each entry
        // draws exactly one frame.
        for (int t : times) FrameAt(start + t);
    }
    uint8_t BgAlpha() { return plate->GetBackground()->GetAlpha(); }

    // Clock time in milliseconds that counts as offset 0; tests raise it between effects so the
    // clock never runs backwards.
    int start = 1000;
    ref_ptr<AVG_NameWindow> plate;
    ref_ptr<KestTextSprite> name;
};

TEST_F(NamePlate, SizeClipAndVisibility) {
    int32_t w = 0, h = 0;
    plate->GetSize(&w, &h);
    EXPECT_EQ(w, 120);
    EXPECT_EQ(h, 30);
    // The name sits at (8, 3), yet its clip still ends at the background's full 120 x 30.
    const int32_t* clip = name->GetClipRect();
    EXPECT_EQ(clip[2], 120);
    EXPECT_EQ(clip[3], 30);
    EXPECT_FALSE(plate->GetBackground()->IsVisible());
    EXPECT_TRUE(plate->IsVisible());  // only the background was hidden
    EXPECT_FALSE(plate->IsOpen());
}

TEST_F(NamePlate, OpensOver160AndClosesOver100Linearly) {
    FrameAt(start);  // idle
    plate->Open();
    Run({0});
    EXPECT_TRUE(plate->IsOpen());
    EXPECT_TRUE(plate->GetBackground()->IsVisible());
    EXPECT_EQ(BgAlpha(), 0);
    Run({40});
    // 255 * 40 / 160 = 63.75; the tolerance of 1 accepts it cut off or rounded.
    EXPECT_NEAR(BgAlpha(), 63, 1);
    Run({80});
    EXPECT_NEAR(BgAlpha(), 127, 1);
    EXPECT_EQ(name->GetAlpha(), BgAlpha());
    EXPECT_TRUE(name->IsVisible());
    EXPECT_EQ(name->GetPositionVec()[0], 8);
    EXPECT_EQ(name->GetPositionVec()[1], 3);
    Run({160});
    // The end is reached only past the duration: 160 ms still runs, 161 ms is finished.
    EXPECT_TRUE(plate->IsEffectRunning());
    Run({161});
    EXPECT_FALSE(plate->IsEffectRunning());
    EXPECT_EQ(BgAlpha(), 255);
    EXPECT_EQ(name->GetAlpha(), 255);

    plate->Open();  // already open: nothing
    EXPECT_FALSE(plate->IsEffectRunning());

    start = 2000;
    plate->Close();
    Run({0});
    EXPECT_FALSE(plate->IsOpen());
    EXPECT_EQ(BgAlpha(), 255);
    Run({50});
    EXPECT_NEAR(BgAlpha(), 127, 1);
    Run({100});
    // The background is hidden by the frame that ends the effect, not by the one that reaches 100
    // ms.
    EXPECT_TRUE(plate->GetBackground()->IsVisible());
    Run({101});
    EXPECT_FALSE(plate->IsEffectRunning());
    EXPECT_FALSE(plate->GetBackground()->IsVisible());
    EXPECT_EQ(BgAlpha(), 0);
    EXPECT_FALSE(name->IsVisible());
}

TEST_F(NamePlate, SkipEndsEitherAtTheNextFrame) {
    FrameAt(start);
    plate->Open();
    Run({0, 16});
    plate->SkipEffect(3);
    Run({32});
    // Unskipped, the fade would stand at 255 * 32 / 160 = 51 here.
    EXPECT_FALSE(plate->IsEffectRunning());
    EXPECT_EQ(BgAlpha(), 255);
    EXPECT_EQ(name->GetAlpha(), 255);

    start = 2000;
    plate->Close();
    Run({0});
    plate->SkipEffect(3);
    Run({16});
    EXPECT_FALSE(plate->IsEffectRunning());
    EXPECT_FALSE(plate->GetBackground()->IsVisible());
}

TEST_F(NamePlate, CloseWhileOpeningEndsTheOpeningFirst) {
    FrameAt(start);
    plate->Open();
    Run({0, 40});
    plate->Close();
    EXPECT_EQ(plate->GetEffect(), "close");
    // Later than the last frame at 1040 but before the opening's own end at 1160, so the close is
    // seen to run at once.
    start = 1100;
    Run({0, 101});
    EXPECT_FALSE(plate->IsEffectRunning());
    EXPECT_FALSE(plate->IsOpen());
}

}  // namespace
