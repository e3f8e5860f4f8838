// The director's menu run: the automatic save before it, the menu window
// under the base sprite with its "open" and "close", a choice or a request
// ending it, the quit passing through; the simple menu window the director
// falls back on.
#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

#include "core/kest_exception.h"
#include "core/sjis.h"
#include "display/draw_target.h"
#include "sprite/ui_button.h"
#include "staging/simple_menu_window.h"
#include "staging/support/default_fonts.h"
#include "staging/support/director_stage.h"
#include "store/cdb_node.h"
#include "support/fake_mouse.h"

using namespace director_stage;

namespace {

// A menu window that records its effects and where it hangs while asked
// for a choice; it chooses once asked choose_after times.
class RecordingMenuWindow final : public KestScMenuWindow {
public:
    void SetMenu(IGCDBNode* menu) override {
        node = menu;
        log.push_back("menu");
    }
    bool IsChosen() override {
        ++asked;
        parent = GetParent();
        priority = GetPriority();
        if (choose_after < 0 || asked < choose_after) return false;
        node->GetLong("result/id")->SetValue(7);
        return true;
    }
    HRESULT StartEffect(const char* name) override {
        log.push_back(name);
        return KestScMenuWindow::StartEffect(name);
    }
    IGCDBNode* node = nullptr;
    int asked = 0;
    int choose_after = 1;
    KestJob* parent = nullptr;
    int priority = -1;
    std::vector<std::string> log;
};

struct ItemSpec {
    int id;
    const char* text;
    int show;
};

// A menu node as the player builds it.
ref_ptr<IGCDBNode> MenuNode(const char* title, const std::vector<ItemSpec>& items) {
    ref_ptr<IGCDBNode> menu = NewCDBNode();
    menu->GetString("menu_info/title")->SetValue(title);
    menu->GetString("menu_info/param")->SetValue("");
    IGCDBDataLongArray* order = menu->GetLongArray("menu_info/order");
    for (size_t i = 0; i < items.size(); ++i) {
        order->SetValue(items[i].id, int32_t(i));
        const std::string at = "menu_item/" + std::to_string(items[i].id) + "/";
        menu->GetString((at + "text").c_str())->SetValue(items[i].text);
        menu->GetString((at + "jump").c_str())->SetValue("somewhere");
        menu->GetLong((at + "show").c_str())->SetValue(items[i].show);
    }
    return menu;
}

class MenuRun : public DirectorStage {
protected:
    void SetUp() override {
        DirectorStage::SetUp();
        fonts = std::make_unique<DefaultFonts>();
        // The root hands out input only while it draws.
        const SIZE size = {800, 600};
        ASSERT_EQ(root_->InitDrawTarget(&size), S_OK);
        root_->SetDrawEnabled(true);
        mouse = ref_ptr<FakeMouse>(new FakeMouse());
        root_->SetInputDevices(mouse.get(), input.get());
        director = ref_ptr<StageDirector>(new StageDirector());
        director->Open();
        director->SetPlayer(player.get());
        menu = MenuNode("", {{7, "a", 1}});
    }
    void TearDown() override {
        app->before_frame = nullptr;
        director->ClearPlayer();
        director->Close();
        director.reset();
        root_->SetInputDevices(nullptr, nullptr);
        root_->DetachAll();
        fonts.reset();
        DirectorStage::TearDown();
    }
    ref_ptr<RecordingMenuWindow> UseRecordingWindow() {
        ref_ptr<RecordingMenuWindow> w(new RecordingMenuWindow());
        director->SetMenuWindow(w.get());
        return w;
    }
    void Rows(int page_line, int loaded_line, int memory) {
        player->GetPageCDB()->GetLong("exec_ptr/lineno")->SetValue(page_line);
        player->GetLocalCDB()->GetLong("autosave/lastload_lineno")->SetValue(loaded_line);
        System()->GetLong("avg/memory/ismemory")->SetValue(memory);
    }

    std::unique_ptr<DefaultFonts> fonts;
    ref_ptr<FakeMouse> mouse;
    ref_ptr<StageDirector> director;
    ref_ptr<IGCDBNode> menu;
};

TEST_F(MenuRun, AnAutomaticSaveUnlessTheRowWasJustLoadedOrAMemoryRunReplaysIt) {
    ref_ptr<RecordingMenuWindow> w = UseRecordingWindow();
    const struct {
        int line, loaded, memory;
        bool saves;
    } cases[] = {{12, 0, 0, true}, {12, 12, 0, false}, {12, 3, 1, false}, {12, 3, -1, false}, {0, 0, 0, false}};
    for (const auto& c : cases) {
        Rows(c.line, c.loaded, c.memory);
        player->saves.clear();
        w->asked = 0;
        EXPECT_EQ(director->RunMenu(menu.get()), KEST_SC_SEQ_CONTINUE);
        EXPECT_EQ(player->saves, c.saves ? std::vector<std::string>{"auto:autosave"} : std::vector<std::string>{})
            << c.line << "," << c.loaded << "," << c.memory;
    }
}

TEST_F(MenuRun, AChoiceOpensWaitsClosesAndDetaches) {
    ref_ptr<RecordingMenuWindow> w = UseRecordingWindow();
    w->choose_after = 3;
    const int before = app->frames;
    EXPECT_EQ(director->RunMenu(menu.get()), KEST_SC_SEQ_CONTINUE);
    EXPECT_EQ(w->log, (std::vector<std::string>{"menu", "open", "close"}));
    EXPECT_EQ(w->node, menu.get());
    EXPECT_EQ(w->parent, director->GetBaseSprite());
    EXPECT_EQ(w->priority, 110);
    EXPECT_EQ(menu->GetLong("result/id")->GetValue(), 7);
    // open: 1 frame; two turns without a choice: 2; close: 1; after: 1.
    EXPECT_EQ(app->frames - before, 5);
    EXPECT_FALSE(w->HasParent());
    EXPECT_EQ(director->GetMenuWindow(), w.get()) << "the window is kept";
}

TEST_F(MenuRun, AQuitRequestClosesTheMenuAndEndsTheRun) {
    ref_ptr<RecordingMenuWindow> w = UseRecordingWindow();
    w->choose_after = -1;
    app->before_frame = [this](int frame) {
        if (frame == 3) player->PostRequest("quit", nullptr);
    };
    EXPECT_EQ(director->RunMenu(menu.get()), KEST_SC_SEQ_EXIT);
    EXPECT_EQ(player->ran, std::vector<std::string>{"quit"});
    EXPECT_EQ(w->log, (std::vector<std::string>{"menu", "open", "close"}));
    EXPECT_FALSE(w->HasParent());
    EXPECT_EQ(menu->FindDataLong("result/id"), nullptr);
}

TEST_F(MenuRun, TheQuitExceptionDetachesTheWindowRunsOneFrameAndGoesOn) {
    ref_ptr<RecordingMenuWindow> w = UseRecordingWindow();
    w->choose_after = -1;
    int thrown_at = 0;
    app->before_frame = [&thrown_at](int frame) {
        if (frame == 5 && !thrown_at) {
            thrown_at = frame;
            throw KestAppQuitException();
        }
    };
    const int before = app->frames;
    EXPECT_THROW(director->RunMenu(menu.get()), KestAppQuitException);
    EXPECT_EQ(app->frames, thrown_at + 1) << "one frame after the throw";
    EXPECT_GT(thrown_at, before);
    EXPECT_FALSE(w->HasParent());
    Frames(1);
    EXPECT_EQ(w->GetParent(), nullptr);
}

TEST_F(MenuRun, WithoutAWindowTheSimpleOneIsMadeAndKept) {
    EXPECT_EQ(director->GetMenuWindow(), nullptr);
    app->before_frame = [this](int frame) {
        // A menu that never ends fails instead of hanging.
        if (frame > 200) throw KestAppQuitException();
        // Decide on the first item as soon as it has the focus.
        input->states.clear();
        auto* w = dynamic_cast<KestScSimpleMenuWindow*>(director->GetMenuWindow());
        if (w && !w->GetItems().empty() && w->GetItems()[0]->HasFocus())
            input->states[KEST_BUTTON_DECIDE] = w->GetItems()[0]->IsPressed() ? 0x2 : 0x1;
    };
    EXPECT_EQ(director->RunMenu(menu.get()), KEST_SC_SEQ_CONTINUE);
    auto* made = dynamic_cast<KestScSimpleMenuWindow*>(director->GetMenuWindow());
    ASSERT_NE(made, nullptr);
    EXPECT_EQ(menu->GetLong("result/id")->GetValue(), 7);
    EXPECT_FALSE(made->HasParent());
    EXPECT_TRUE(player->errors.empty());
}

TEST_F(MenuRun, ADirectorNeverOpenedReportsAndDoesNotWait) {
    ref_ptr<StageDirector> closed(new StageDirector());
    closed->SetPlayer(player.get());
    const int before = app->frames;
    EXPECT_EQ(closed->RunMenu(menu.get()), KEST_SC_SEQ_ERROR);
    EXPECT_EQ(app->frames, before);
    EXPECT_EQ(player->errors, std::vector<std::string>{SJIS("メニューウィンドウがありません")});
    EXPECT_EQ(menu->FindDataLong("result/id"), nullptr);
    closed->ClearPlayer();
}

// A menu whose items are all hidden or disabled offers nothing to choose:
// it is reported and ends with no choice instead of waiting for ever.
TEST_F(MenuRun, AMenuWithNothingToChooseIsReportedAndDoesNotWait) {
    app->before_frame = [](int frame) {
        if (frame > 500) throw KestAppQuitException();  // a menu that never ends fails
    };
    const std::vector<ItemSpec> menus[] = {{{7, "a", 0}}, {{7, "a", 2}, {8, "b", 0}}};
    for (const auto& items : menus) {
        player->errors.clear();
        menu = MenuNode("", items);
        EXPECT_EQ(director->RunMenu(menu.get()), KEST_SC_SEQ_ERROR);
        EXPECT_EQ(player->errors, std::vector<std::string>{SJIS("選べる項目がないメニューです")});
        EXPECT_EQ(menu->FindDataLong("result/id"), nullptr);
    }
    // An item shown without a "show" value can be chosen.
    ref_ptr<RecordingMenuWindow> w = UseRecordingWindow();
    menu = MenuNode("", {{7, "a", 2}});
    menu->RemoveData("menu_item/7/show");
    player->errors.clear();
    EXPECT_EQ(director->RunMenu(menu.get()), KEST_SC_SEQ_CONTINUE);
    EXPECT_TRUE(player->errors.empty());
}

// The simple window shows no more rows than fit the screen; an item the
// reader can choose must be among them, or a menu that the director lets
// through (it has such an item) would wait for ever.
TEST_F(MenuRun, AnEnabledItemAfterAScreenOfDisabledOnesCanBeChosen) {
    std::vector<ItemSpec> items;
    for (int id = 1; id <= int(KestScSimpleMenuWindow::kMaxItems) + 1; ++id) items.push_back({id, "x", 2});
    items.back().show = 1;
    menu = MenuNode("title", items);
    app->before_frame = [this](int frame) {
        if (frame > 200) throw KestAppQuitException();  // a menu that never ends fails
        // Decide on whichever item has the focus.
        input->states.clear();
        auto* w = dynamic_cast<KestScSimpleMenuWindow*>(director->GetMenuWindow());
        if (!w) return;
        for (const auto& item : w->GetItems())
            if (item->HasFocus()) input->states[KEST_BUTTON_DECIDE] = item->IsPressed() ? 0x2 : 0x1;
    };
    EXPECT_EQ(director->RunMenu(menu.get()), KEST_SC_SEQ_CONTINUE);
    EXPECT_EQ(menu->GetLong("result/id")->GetValue(), items.back().id);
    EXPECT_TRUE(player->errors.empty());
}

// Without the font maker's default sets the simple window cannot show its
// texts: the menu is reported instead of ending the process.
TEST_F(MenuRun, WithoutFontsNoWindowIsMadeAndTheMenuIsReported) {
    fonts.reset();
    EXPECT_FALSE(KestScSimpleMenuWindow::CanBeMade());
    EXPECT_EQ(director->RunMenu(menu.get()), KEST_SC_SEQ_ERROR);
    EXPECT_EQ(director->GetMenuWindow(), nullptr);
    EXPECT_EQ(player->errors, std::vector<std::string>{SJIS("メニューウィンドウがありません")});
}

// The simple window under the root, driven by the input doubles.
class SimpleMenu : public MenuRun {
protected:
    void SetUp() override {
        MenuRun::SetUp();
        window = ref_ptr<KestScSimpleMenuWindow>(new KestScSimpleMenuWindow());
        menu = MenuNode(SJIS("どうする？"), {{5, SJIS("行く"), 1}, {6, "hidden", 0}, {9, SJIS("待つ"), 1},
                                              {11, SJIS("逃げる"), 2}});
        window->SetMenu(menu.get());
        root_->AddChild(window.get(), 110);
    }
    void TearDown() override {
        window->Detach();
        window.reset();
        MenuRun::TearDown();
    }
    void Open() {
        window->StartEffect("open");
        for (int i = 0; i < 20 && window->IsEffectRunning(); ++i) Frames(1);
        ASSERT_FALSE(window->IsEffectRunning());
    }
    KestScSimpleMenuItem* Item(size_t i) { return window->GetItems().at(i).get(); }
    // A press and a release of the decide key over two frames.
    void Decide() {
        input->states = {{KEST_BUTTON_DECIDE, 0x11}};
        Frames(1);
        input->states = {{KEST_BUTTON_DECIDE, 0x2}};
        Frames(1);
        input->states.clear();
    }
    void ClickAt(const KestScSimpleMenuItem* item) {
        const float* at = const_cast<KestScSimpleMenuItem*>(item)->GetPositionVec();
        mouse->MoveTo(int(at[0]) + 20, int(at[1]) + 10);
        mouse->buttons = 0x1;
        Frames(1);
        mouse->moved = false;
        mouse->buttons = 0x2;
        Frames(1);
        mouse->buttons = 0;
    }
    ref_ptr<KestScSimpleMenuWindow> window;
};

TEST_F(SimpleMenu, ShownItemsInOrderWithTheTitleAboveInACentredColumn) {
    ASSERT_EQ(window->GetItems().size(), 3u);
    EXPECT_EQ(Item(0)->GetId(), 5);
    EXPECT_EQ(Item(1)->GetId(), 9);
    EXPECT_EQ(Item(2)->GetId(), 11);
    EXPECT_TRUE(Item(0)->IsEnabled());
    EXPECT_FALSE(Item(2)->IsEnabled());
    ASSERT_NE(window->GetTitle(), nullptr);
    const int step = KestScSimpleMenuWindow::kItemHeight + KestScSimpleMenuWindow::kItemGap;
    // Four rows (title and three items) centred in 600.
    const int top = (600 - (4 * KestScSimpleMenuWindow::kItemHeight + 3 * KestScSimpleMenuWindow::kItemGap)) / 2;
    for (size_t i = 0; i < 3; ++i) {
        EXPECT_EQ(Item(i)->GetPositionVec()[0], 160.f);
        EXPECT_EQ(Item(i)->GetPositionVec()[1], float(top + step * int(i + 1))) << i;
    }
    // No title: the items alone are centred.
    window->SetMenu(MenuNode("", {{1, "x", 1}}).get());
    EXPECT_EQ(window->GetTitle(), nullptr);
    EXPECT_EQ(window->GetItems()[0]->GetPositionVec()[1], float((600 - KestScSimpleMenuWindow::kItemHeight) / 2));
}

// A menu longer than the screen shows as many items as fit, all on it.
TEST_F(SimpleMenu, ALongMenuStaysOnTheScreen) {
    std::vector<ItemSpec> many;
    for (int id = 1; id <= 20; ++id) many.push_back({id, "x", 1});
    ref_ptr<IGCDBNode> long_menu = MenuNode("title", many);
    window->SetMenu(long_menu.get());
    ASSERT_EQ(window->GetItems().size(), KestScSimpleMenuWindow::kMaxItems);
    EXPECT_GE(window->GetTitle()->GetPositionVec()[1], 0.f);
    EXPECT_LE(window->GetItems().back()->GetPositionVec()[1] + KestScSimpleMenuWindow::kItemHeight, 600.f);
}

// Past a screenful, disabled items give way to the enabled ones after
// them, which stay in their order; hidden items take no row.
TEST_F(SimpleMenu, ALongMenuKeepsEveryEnabledItemItHasRoomFor) {
    const size_t rows = KestScSimpleMenuWindow::kMaxItems;
    struct Case {
        const char* what;
        std::vector<int> enabled;   // ids 1..count shown enabled
        std::vector<int> hidden;    // ids left out
        int count;
        std::vector<int> expected;  // ids on screen, in order
    };
    auto range = [](int from, int to) {
        std::vector<int> ids;
        for (int id = from; id <= to; ++id) ids.push_back(id);
        return ids;
    };
    auto join = [](std::vector<int> a, const std::vector<int>& b) {
        a.insert(a.end(), b.begin(), b.end());
        return a;
    };
    const Case cases[] = {
        {"one after a screenful", {int(rows) + 1}, {}, int(rows) + 1, join(range(1, int(rows) - 1), {int(rows) + 1})},
        {"three late ones", {14, 17, 20}, {}, 20, join(range(1, int(rows) - 3), {14, 17, 20})},
        {"hidden ones take no row", {20}, {1, 2, 3, 4, 5, 6, 7}, 20, join(range(8, 19), {20})},
        {"more enabled than rows", range(1, 20), {}, 20, range(1, int(rows))},
        {"enabled first", {1, 2}, {}, 20, range(1, int(rows))},
    };
    for (const Case& c : cases) {
        std::vector<ItemSpec> items;
        for (int id = 1; id <= c.count; ++id) {
            int show = 2;
            if (std::find(c.enabled.begin(), c.enabled.end(), id) != c.enabled.end()) show = 1;
            if (std::find(c.hidden.begin(), c.hidden.end(), id) != c.hidden.end()) show = 0;
            items.push_back({id, "x", show});
        }
        ref_ptr<IGCDBNode> long_menu = MenuNode("", items);
        window->SetMenu(long_menu.get());
        std::vector<int> shown;
        for (const auto& item : window->GetItems()) {
            shown.push_back(item->GetId());
            const bool enabled = std::find(c.enabled.begin(), c.enabled.end(), item->GetId()) != c.enabled.end();
            EXPECT_EQ(item->IsEnabled(), enabled) << c.what << ": " << item->GetId();
        }
        EXPECT_EQ(shown, c.expected) << c.what;
        EXPECT_LE(window->GetItems().back()->GetPositionVec()[1] + KestScSimpleMenuWindow::kItemHeight, 600.f);
    }
}

TEST_F(SimpleMenu, OpenAndCloseFadeOver200MsAndASkipEndsThem) {
    EXPECT_FALSE(window->IsVisible());
    window->StartEffect("open");
    Frames(7);  // 96 ms after the first frame
    EXPECT_TRUE(window->IsEffectRunning());
    EXPECT_TRUE(window->IsVisible());
    EXPECT_NEAR(window->GetAlpha(), 96 * 255 / 200, 2);
    Frames(7);
    EXPECT_FALSE(window->IsEffectRunning());
    EXPECT_EQ(window->GetAlpha(), 255);
    EXPECT_TRUE(Item(0)->HasFocus()) << "the first enabled item is focused once open";

    window->StartEffect("close");
    Frames(2);
    EXPECT_TRUE(window->IsEffectRunning());
    window->SkipEffect(3);
    Frames(1);
    EXPECT_FALSE(window->IsEffectRunning());
    EXPECT_EQ(window->GetAlpha(), 0);
    EXPECT_FALSE(window->IsVisible());
}

TEST_F(SimpleMenu, DownThenDecideChoosesTheSecondShownItem) {
    Open();
    input->states = {{KEST_BUTTON_DOWN, 0x11}};
    Frames(1);
    input->states.clear();
    EXPECT_TRUE(Item(1)->HasFocus());
    EXPECT_FALSE(window->IsChosen());
    Decide();
    EXPECT_TRUE(window->IsChosen());
    EXPECT_EQ(menu->GetLong("result/id")->GetValue(), 9);
    // Down again: the disabled item is passed over; nothing else changes.
    input->states = {{KEST_BUTTON_DOWN, 0x11}};
    Frames(1);
    input->states.clear();
    EXPECT_FALSE(Item(2)->HasFocus());
    EXPECT_EQ(menu->GetLong("result/id")->GetValue(), 9);
}

TEST_F(SimpleMenu, AClickOnADisabledItemChoosesNothingOnAnEnabledOneChoosesIt) {
    Open();
    ClickAt(Item(2));
    EXPECT_FALSE(window->IsChosen());
    EXPECT_EQ(menu->FindDataLong("result/id"), nullptr);
    ClickAt(Item(1));
    EXPECT_TRUE(Item(1)->HasFocus()) << "hover gives the focus";
    EXPECT_TRUE(window->IsChosen());
    EXPECT_EQ(menu->GetLong("result/id")->GetValue(), 9);
    // A later click does not change the choice.
    ClickAt(Item(0));
    EXPECT_EQ(menu->GetLong("result/id")->GetValue(), 9);
}

TEST_F(SimpleMenu, ANewMenuStartsUnchosen) {
    Open();
    ClickAt(Item(0));
    ASSERT_TRUE(window->IsChosen());
    ref_ptr<IGCDBNode> next = MenuNode("", {{3, "y", 1}});
    window->SetMenu(next.get());
    EXPECT_FALSE(window->IsChosen());
    EXPECT_EQ(window->GetItems().size(), 1u);
}

}  // namespace
