// A story with a menu, played by the real player and the title's director:
// the director falls back on the simple menu window, the reader moves down
// and decides, and the run goes on at the chosen item's label.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>

#include "core/diag.h"
#include "core/input.h"
#include "core/sjis.h"
#include "core/text_font_sets.h"
#include "scenario/support/scenario_fixture.h"
#include "staging/simple_menu_window.h"
#include "support/avg_stage.h"
#include "support/fake_mouse.h"

namespace {

class MenuStory : public app_test::AvgStage {
protected:
    // The reader's decide action, as the page wait reads it.
    static constexpr int kPageDecide = 0x10000010;
    void SetUp() override {
        AvgStage::SetUp();
        // The engine's default font sets, which the simple menu draws with.
        const KestFontStyle style = DefaultFontStyle();
        ref_ptr<KestFont> font = app_test::TestFont("ipag16.gfnt");
        for (const GUID& id : {kDefaultTextFontSet, kDefaultRubyFontSet}) maker->RegisterFont(id, font.get(), &style);
        // The root hands its input devices to the focused buttons.
        mouse = ref_ptr<FakeMouse>(new FakeMouse());
        root_->SetInputDevices(mouse.get(), input.get());
        CaptureSystemLog();
        // A page waiting for the reader is clicked on; once the menu is open
        // and still: down, then decide (pressed and let go).
        app->before_frame = [this](int frame) {
            if (frame > kFrameLimit) throw std::runtime_error("the story never ended");
            KestScMenuWindow* menu = director->GetMenuWindow();
            AVG_TextWindow* text = director->GetAvgTextWindow();
            const bool was_pressed = input->states.count(kPageDecide) && input->states[kPageDecide] == 0x11;
            input->states.clear();
            if (!menu && text && text->IsWaitCursorShown()) {
                input->states = {{kPageDecide, was_pressed ? 0x2 : 0x11}};
                if (!was_pressed) ++clicks;
                return;
            }
            if (!menu || !menu->GetParent() || !menu->IsVisible() || menu->IsEffectRunning()) return;
            switch (step++) {
            case 0: input->states = {{KEST_BUTTON_DOWN, 0x11}}; break;
            case 2: input->states = {{KEST_BUTTON_DECIDE, 0x11}}; break;
            case 3: input->states = {{KEST_BUTTON_DECIDE, 0x2}}; break;
            default: break;
            }
        };
    }
    void TearDown() override {
        root_->SetInputDevices(nullptr, nullptr);
        AvgStage::TearDown();
    }

    int step = 0;
    int clicks = 0;
    ref_ptr<FakeMouse> mouse;
};

TEST_F(MenuStory, DownAndDecideJumpToTheSecondItemsLabel) {
    const std::string down = SJIS("↓");
    // Each branch names itself through a command the director does not
    // know, which it writes to the program's log.
    const std::vector<std::string> rows = {
        "%line%,%seq%,%text%",
        "1,@A,",
        std::string("2,,") + SJIS("どちらへ行く？"),
        "3,$menu_begin,",
        down + ",\"$menu_item 1,left,L\",",
        down + ",\"$menu_item 2,right,R\",",
        down + ",$menu_end,",
        ",,",
        "10,@L,",
        "11,$went_left,",
        "12,$request return,",
        ",,",
        "20,@R,",
        "21,$went_right,",
        "22,$request return,",
        ",,",
    };
    UseScreen();  // transitions run on drawn frames
    OpenDirector();
    ASSERT_EQ(player->AppendFile(TableStream(rows).get(), "t"), S_OK);
    player->Reset("A");
    ASSERT_EQ(player->Run(director.get()), S_OK);

    EXPECT_EQ(clicks, 1) << "one click on the page before the menu";
    EXPECT_TRUE(player->errors.empty());
    EXPECT_GE(step, 4) << "the menu never took the keys";
    ASSERT_NE(dynamic_cast<KestScSimpleMenuWindow*>(director->GetMenuWindow()), nullptr);
    EXPECT_EQ(director->GetMenuWindow()->GetParent(), nullptr) << "the menu is detached once chosen";
    const std::string log = Logged();
    EXPECT_NE(log.find("$went_right"), std::string::npos) << log;
    EXPECT_EQ(log.find("$went_left"), std::string::npos) << log;
}

}  // namespace
