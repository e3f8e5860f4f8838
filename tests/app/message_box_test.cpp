// The message box: sized to its text and wrapped at 700 pixels, the frame
// stretched around it, the button kept at its distance from the corner;
// opened, waited on and closed with frames of a current application, by
// the auto-close clock or a press after the opening; a quit unwinds it.
// Drawn as the reader sees it against goldens.
#include <gtest/gtest.h>

#include <functional>

#include "app/message_box.h"
#include "app/pattern_button.h"
#include "core/app_base.h"
#include "core/sjis.h"
#include "sprite/sprite_bg.h"
#include "sprite/text_sprite.h"
#include "support/app_stage.h"
#include "support/fake_input.h"
#include "support/page_fonts.h"

namespace {

// Each frame: the clock moves 16 ms, the test's hook runs, the root job
// runs one frame; a requested quit is thrown.
class BoxApp final : public KestAppBase {
public:
    BoxApp(golden::RootScene* scene, stage::HandCounter* clock) : scene_(scene), clock_(clock) {}
    void Yield() override {
        ++frames;
        clock_->total_ += 16;
        if (hook) hook(frames);
        scene_->Frames(1);
        if (quit_requested_) throw KestAppQuitException();
    }
    int frames = 0;
    std::function<void(int)> hook;

private:
    golden::RootScene* scene_;
    stage::HandCounter* clock_;
};

// A frame picture of 60 x 40 whose "%text" is {10, 8, 50, 30} and whose
// stretched centre is its middle; the button's "%no" at {30, 28, 56, 38}.
ref_ptr<IGBg> FramePicture(bool with_button) {
    ref_ptr<IGBg> bg = NewBg(60, 40, true, false);
    bg->Fill(0xFF102040u, nullptr);
    const RECT inner{3, 3, 57, 37};
    bg->Fill(0xFF304880u, &inner);
    app_test::SetLayer(bg.get(), "%text", 0, {10, 8, 50, 30});
    app_test::SetLayer(bg.get(), "%zoom", 0, {6, 6, 54, 34});
    if (with_button) app_test::SetLayer(bg.get(), "%no", 0, {30, 28, 56, 38});
    return bg;
}

ref_ptr<IGBg> ButtonSheet() {
    ref_ptr<IGBg> bg = NewBg(6 * 24, 12, true, false);
    const uint32_t faces[6] = {0xFF30A030u, 0xFFA03030u, 0xFF3030A0u, 0xFFA0A030u, 0xFF808080u, 0xFF404040u};
    for (int i = 0; i < 6; ++i) {
        const RECT r{i * 24, 0, i * 24 + 24, 12};
        bg->Fill(faces[i], &r);
    }
    app_test::SetStrip(bg.get(), 24, 12, 6);
    for (int i = 0; i < 6; ++i) app_test::SetLayer(bg.get(), "%parts", i, {0, 0, 24, 12});
    return bg;
}

class MessageBox : public app_test::AppStage {
protected:
    SIZE SceneSize() const override { return {800, 600}; }
    void SetUp() override {
        AppStage::SetUp();
        app_test::RegisterPageFonts(maker.get());
        pictures->files[kMessageBoxFrame] = FramePicture(false);
        pictures->files[kMessageBoxFrameWithButton] = FramePicture(true);
        pictures->files[kMessageBoxButtons] = ButtonSheet();
        input = ref_ptr<FakeInput>(new FakeInput);
        GetInterfaceManager()->SetInterface(KEY_Input, input.get());
        GetInterfaceManager()->SetInterface(KEY_RootJob, scene->root.get());
        app = ref_ptr<BoxApp>(new BoxApp(scene.get(), clock.get()));
        RegisterCurrentApp(app.get());
    }
    void TearDown() override {
        RegisterCurrentApp(nullptr);
        for (const GUID& key : {KEY_Input, KEY_RootJob}) GetInterfaceManager()->SetInterface(key, nullptr);
        AppStage::TearDown();
    }
    // Presses a key in frame n only.
    void PressAt(int n) {
        app->hook = [this, n](int frame) {
            input->any_pressed = frame == n;
            if (frame > 2000) app->RequestQuit(0);  // never hang
        };
    }

    ref_ptr<FakeInput> input;
    ref_ptr<BoxApp> app;
};

TEST_F(MessageBox, SizedToTheTextAndWrappedAt700) {
    ref_ptr<AvgCommonMsgBox> box(new AvgCommonMsgBox);
    box->SetText(SJIS("短い"));
    box->CreateButtons(0);
    int32_t tw = 0, th = 0;
    box->GetTextSprite()->GetSize(&tw, &th);
    EXPECT_LT(tw, 100);
    // The frame's "%text" (40 x 22 of 60 x 40) holds the text exactly.
    EXPECT_EQ(box->GetBoxWidth(), tw + 20);
    EXPECT_EQ(box->GetBoxHeight(), th + 18);
    EXPECT_EQ(box->GetTextSprite()->GetPositionVec()[0], 10);
    EXPECT_EQ(box->GetTextSprite()->GetPositionVec()[1], 8);

    std::string wide;
    for (int i = 0; i < 60; ++i) wide += SJIS("あ");  // 960 pixels at 16
    box->SetText(wide.c_str());
    box->Layout();
    box->GetTextSprite()->GetSize(&tw, &th);
    EXPECT_EQ(tw, 700);
    EXPECT_GT(th, 40);
    EXPECT_GT(box->GetTextSprite()->GetLines().size(), 1u);
    EXPECT_EQ(box->GetBoxWidth(), 720);

    box->CreateButtons(1);
    ASSERT_NE(box->GetButton(), nullptr);
    EXPECT_NE(dynamic_cast<PatternButton*>(box->GetButton()), nullptr);
    // 60 x 40 picture, "%no" at (30, 28): 30 from the right, 12 from the bottom.
    EXPECT_EQ(box->GetButton()->GetPositionVec()[0], box->GetBoxWidth() - 30);
    EXPECT_EQ(box->GetButton()->GetPositionVec()[1], box->GetBoxHeight() - 12);
    box->CreateButtons(0);
    EXPECT_EQ(box->GetButton(), nullptr);
}

TEST_F(MessageBox, ClosesAfterItsTimeOnceOpenNeverAtAPressWhileOpening) {
    PressAt(5);  // during the 300 ms opening
    ShowMessageBox(SJIS("保存しました"), 0, 3000, 300);
    // 300 ms opening, 3000 ms after it, 200 ms closing, a frame or two each.
    EXPECT_GE(clock->total_, 3500);
    EXPECT_LE(clock->total_, 3600);
}

TEST_F(MessageBox, ClosesAtTheFirstPressAfterOpening) {
    PressAt(40);  // 640 ms
    ShowMessageBox(SJIS("保存しました"), 0, 3000, 300);
    EXPECT_GE(clock->total_, 640 + 200);
    EXPECT_LE(clock->total_, 640 + 260);
}

TEST_F(MessageBox, WithoutAutoCloseOnlyInputCloses) {
    PressAt(400);  // 6400 ms
    ShowMessageBox(SJIS("確認"), 0, 0, 300);
    EXPECT_GE(clock->total_, 6400 + 200);
    EXPECT_LE(clock->total_, 6400 + 260);
}

TEST_F(MessageBox, WithItsButtonOnlyTheButtonDismisses) {
    ref_ptr<AvgCommonMsgBox> box(new AvgCommonMsgBox);
    box->SetText(SJIS("確認"));
    box->CreateButtons(1);
    scene->Add(box, 300);
    box->StartEffect("open");
    for (int i = 0; i < 30 && box->IsEffectRunning(); ++i) app->Yield();
    ASSERT_FALSE(box->IsEffectRunning());
    EXPECT_FALSE(box->IsLocked());
    input->any_pressed = true;
    EXPECT_FALSE(box->IsDismissed());
    input->any_pressed = false;
    auto* button = dynamic_cast<KestUIButton*>(box->GetButton());
    ASSERT_NE(button, nullptr);
    button->Activate();
    EXPECT_TRUE(box->IsDismissed());
}

TEST_F(MessageBox, QuitUnwindsTheBox) {
    app->hook = [this](int frame) {
        if (frame == 30) app->RequestQuit(0);
    };
    EXPECT_THROW(ShowMessageBox(SJIS("終了"), 0, 0, 300), KestAppQuitException);
    app->hook = nullptr;
    scene->Frames(2);
    // Released on the way out: the root dropped it.
    for (int y = 0; y < 600; y += 20)
        for (int x = 0; x < 800; x += 20) ASSERT_EQ(scene->At(x, y), 0u);
}

TEST_F(MessageBox, ShortAndWrappedBoxesAgainstGoldens) {
    const struct {
        const char* name;
        std::string text;
        int kind;
    } boxes[] = {
        {"message_box_short", SJIS("セーブデータがありません"), 1},
        {"message_box_wrapped",
         std::string(SJIS("朝の光が窓から差し込み、部屋の中を静かに照らしていた。")) + SJIS("あいうえおかきくけこさしすせそ") +
             SJIS("たちつてとなにぬねのはひふへほまみむめもやゆよらりるれろわをん"),
         0},
    };
    for (const auto& b : boxes) {
        ref_ptr<AvgCommonMsgBox> box(new AvgCommonMsgBox);
        box->SetText(b.text.c_str());
        box->CreateButtons(b.kind);
        box->SetPosition(400 - box->GetBoxWidth() / 2, 260 - box->GetBoxHeight() / 2, 0);
        scene->Add(box, 300);
        scene->Frames(2);
        EXPECT_TRUE(scene->Matches(b.name)) << b.name;
        box->Detach();
        scene->held.clear();
        scene->Frames(1);
    }
}

}  // namespace
