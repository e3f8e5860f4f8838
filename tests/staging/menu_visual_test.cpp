// The simple menu window as a reader sees it: drawn through the root job
// into the 800 x 600 frame once opened, with its title, three items (the
// last disabled) and the focus on the second.
#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "core/sjis.h"
#include "display/draw_target.h"
#include "staging/simple_menu_window.h"
#include "staging/support/default_fonts.h"
#include "staging/support/director_stage.h"
#include "store/cdb_node.h"
#include "support/golden_png.h"

using namespace director_stage;

namespace {

// Fills a data node with a three-item menu, hands it to a window under the root job and compares
// the drawn frame with a golden picture. The fixture readies the draw target and fonts first; the
// body then runs the opening effect to its end and sets the focus before comparing.
class MenuVisual : public DirectorStage {
protected:
    void SetUp() override {
        DirectorStage::SetUp();
        const SIZE size = {800, 600};
        // A failure here leaves fonts null and skips the test body, but TearDown still runs.
        ASSERT_EQ(root_->InitDrawTarget(&size), S_OK);
        root_->SetDrawEnabled(true);
        fonts = std::make_unique<DefaultFonts>();
    }
    void TearDown() override {
        // Also takes off a window left attached when a failed ASSERT skips the Detach at the end
        // of the test.
        root_->DetachAll();
        fonts.reset();
        DirectorStage::TearDown();
    }
    std::unique_ptr<DefaultFonts> fonts;
};

TEST_F(MenuVisual, ThreeItemsOneDisabledOneFocused) {
    ref_ptr<IGCDBNode> menu = NewCDBNode();
    menu->GetString("menu_info/title")->SetValue(SJIS("第一章　始まりの日"));
    IGCDBDataLongArray* order = menu->GetLongArray("menu_info/order");
    const struct {
        int id;
        const char* text;
        int show;
    } items[] = {{1, SJIS("セーブしますか？"), 1}, {2, SJIS("ロードしますか？"), 1}, {3, SJIS("終了してもよろしいですか？"), 2}};
    for (int i = 0; i < 3; ++i) {
        // Slots count from 0 and hold ids: slot 2 holds 3, whose text is at menu_item/3/text.
        order->SetValue(items[i].id, i);
        const std::string at = "menu_item/" + std::to_string(items[i].id) + "/";
        menu->GetString((at + "text").c_str())->SetValue(items[i].text);
        menu->GetLong((at + "show").c_str())->SetValue(items[i].show);
    }
    ref_ptr<KestScSimpleMenuWindow> window(new KestScSimpleMenuWindow());
    window->SetMenu(menu.get());
    root_->AddChild(window.get(), 110);
    window->StartEffect("open");
    // Capped at 20 passes, so an effect that never ends fails the next check instead of hanging.
    for (int i = 0; i < 20 && window->IsEffectRunning(); ++i) Frames(1);
    ASSERT_FALSE(window->IsEffectRunning());
    window->GetItems()[1]->SetFocus();
    Frames(3);
    ASSERT_TRUE(window->GetItems()[1]->HasFocus());
    EXPECT_TRUE(golden::MatchesGolden(root_->GetCurrentDrawTarget()->GetBg(), "simple_menu"));
    window->Detach();
}

}  // namespace
