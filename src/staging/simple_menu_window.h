// The menu window the director falls back on when the application has set
// none: the menu's title over a centred column of its items, one button
// each (a box with the item's text in the default 16-pixel font sets).
// Focus follows the pointer and the up and down buttons; deciding on or
// clicking an item writes its id as "result/id" into the menu node.
// "open" and "close" fade the whole window over 200 ms.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

#include "core/ref_ptr.h"
#include "sprite/sprite_box.h"
#include "sprite/text_sprite.h"
#include "sprite/ui_button.h"
#include "staging/sc_window.h"

class IGCDBNode;
class KestScSimpleMenuWindow;

// One item of the simple menu.
class KestScSimpleMenuItem : public KestUIButton {
public:
    KestScSimpleMenuItem(KestScSimpleMenuWindow* window, int32_t id, const char* text, bool enabled);
    ~KestScSimpleMenuItem() override;

    void UpdateAppearance() override;
    void OnStateChange() override;

    int32_t GetId() const { return id_; }
    KestSpriteBox* GetBox() const { return box_.get(); }
    KestTextSprite* GetText() const { return text_.get(); }

private:
    KestScSimpleMenuWindow* window_;  // the window holds the item
    int32_t id_;
    ref_ptr<KestSpriteBox> box_;
    ref_ptr<KestTextSprite> text_;
};

class KestScSimpleMenuWindow : public KestScMenuWindow {
public:
    static constexpr int kFadeMs = 200;
    static constexpr int kScreenWidth = 800;
    static constexpr int kScreenHeight = 600;
    static constexpr int kItemWidth = 480;
    static constexpr int kItemHeight = 32;
    static constexpr int kItemGap = 10;
    // Longer texts are cut: an item shows one line.
    static constexpr size_t kMaxTextBytes = 256;
    // With the title, more items would not fit the 600-pixel screen.
    static constexpr size_t kMaxItems = 13;

    KestScSimpleMenuWindow();
    ~KestScSimpleMenuWindow() override;

    // Its texts need the published font maker with the default font sets;
    // without them no text sprite can be made, so neither can the window.
    static bool CanBeMade();

    // The items of "menu_info/order" in that order: ids without an item
    // node or with "show" 0 are left out, "show" 2 is shown disabled. Past
    // kMaxItems rows, disabled items make room for the enabled ones after
    // them. The node is held until the next menu.
    void SetMenu(IGCDBNode* menu) override;
    bool IsChosen() override { return chosen_; }
    void UpdateEffect(unsigned elapsed_ms) override;

    // From an item's activation: the first choice of an enabled item is
    // kept; later ones change nothing.
    void Choose(KestScSimpleMenuItem* item);

    const std::vector<ref_ptr<KestScSimpleMenuItem>>& GetItems() const { return items_; }
    KestTextSprite* GetTitle() const { return title_.get(); }

private:
    void Clear();
    // The first enabled item takes the focus when nothing in the window
    // has it.
    void FocusFirstItem();

    ref_ptr<IGCDBNode> menu_;
    std::vector<ref_ptr<KestScSimpleMenuItem>> items_;
    ref_ptr<KestTextSprite> title_;
    bool chosen_ = false;
};
