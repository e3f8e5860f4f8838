/*
 * Turns a menu node into a centred column of buttons and sends the player's pick back into that
 * node. SetMenu drops the former rows and builds new ones; UpdateEffect then shows and fades the
 * window and, once it is fully open, gives an item the focus. An item that switches on calls back
 * into its window through Choose, which writes the id and sets the flag that IsChosen reports.
 * That flag stays set until Clear runs, so one menu yields one result.
 */
#include "staging/simple_menu_window.h"

#include <algorithm>

#include "core/class_ids.h"
#include "core/curve.h"
#include "core/instance_mng.h"
#include "core/text_font_sets.h"
#include "sprite/font_maker.h"
#include "staging/menu_items.h"
#include "store/cdb_node.h"

namespace {

// Box colours: resting, focused, disabled; the disabled text is grey.
constexpr KestColorRGBA kBoxColor{24, 32, 64, 200};
constexpr KestColorRGBA kFocusColor{72, 104, 184, 230};
constexpr KestColorRGBA kDisabledColor{40, 40, 40, 160};
constexpr KestColorRGBA kDisabledText{136, 136, 136, 255};
// (32 - 16) / 2 = 8 pixels above the text centre a 16-pixel line in the row.
constexpr int kTextTop = (KestScSimpleMenuWindow::kItemHeight - 16) / 2;

std::string ShortText(const char* text) {
    std::string s = text ? text : "";
    if (s.size() <= KestScSimpleMenuWindow::kMaxTextBytes) return s;
    // Cut at a character boundary.
    size_t end = 0;
    for (size_t i = 0; i < s.size();) {
        const uint8_t c = uint8_t(s[i]);
        // These are the lead byte ranges of Shift-JIS, where a character takes two bytes. With 255
        // bytes taken and a lead byte next, 255 + 2 passes 256, so the cut falls at 255 and no
        // half character is left.
        const size_t width = ((c >= 0x81 && c <= 0x9F) || (c >= 0xE0 && c <= 0xFC)) ? 2 : 1;
        if (i + width > KestScSimpleMenuWindow::kMaxTextBytes) break;
        i += width;
        end = i;
    }
    return s.substr(0, end);
}

// One centred line in the item's width.
ref_ptr<KestTextSprite> NewLine(const char* text, bool grey) {
    ref_ptr<KestTextSprite> sprite(new KestTextSprite());
    sprite->SetSize(KestScSimpleMenuWindow::kItemWidth, KestScSimpleMenuWindow::kItemHeight - kTextTop);
    sprite->GetCurrentAttrib().alignment = kTextAlignCenter;
    if (grey) sprite->SetTextColor(kDisabledText);
    // Plain text: a menu item's text carries no markup.
    sprite->AddText(ShortText(text).c_str(), nullptr);
    return sprite;
}

}  // namespace

KestScSimpleMenuItem::KestScSimpleMenuItem(KestScSimpleMenuWindow* window, int32_t id, const char* text,
                                           bool enabled)
    : KestUIButton(KEST_BUTTON_PUSH, true), window_(window), id_(id) {
    SetSize(KestScSimpleMenuWindow::kItemWidth, KestScSimpleMenuWindow::kItemHeight);
    box_ = ref_ptr<KestSpriteBox>(new KestSpriteBox());
    box_->SetSize(KestScSimpleMenuWindow::kItemWidth, KestScSimpleMenuWindow::kItemHeight);
    AddChild(box_.get(), 0);
    text_ = NewLine(text, !enabled);
    text_->SetPosition(0, kTextTop, 0);
    AddChild(text_.get(), 1);
    const Navigation links{0, 0, kNavNearestUp, kNavNearestDown, 0};
    SetNavigation(&links);
    // The enabled state has to be set before UpdateAppearance, which picks the box colour from it.
    SetEnabled(enabled);
    UpdateAppearance();
}

KestScSimpleMenuItem::~KestScSimpleMenuItem() = default;

void KestScSimpleMenuItem::UpdateAppearance() {
    // A call that arrives before the constructor has made the box has nothing to colour.
    if (!box_) return;
    // Disabled outranks focus: a disabled item that has the focus still gets the disabled colour.
    box_->SetColor(!IsEnabled() ? kDisabledColor : HasFocus() ? kFocusColor : kBoxColor);
}

void KestScSimpleMenuItem::OnStateChange() {
    if (on && window_) window_->Choose(this);
}

// Stays hidden until the first update of an "open" effect makes it visible.
KestScSimpleMenuWindow::KestScSimpleMenuWindow() { SetVisible(false); }

bool KestScSimpleMenuWindow::CanBeMade() {
    ref_ptr<IGFontMaker> maker = FindPublished<IGFontMaker>(KEY_FontMakerText);
    if (!maker) return false;
    for (const GUID& id : {kDefaultTextFontSet, kDefaultRubyFontSet}) {
        ref_ptr<IGFont> font;
        if (FAILED(maker->GetFontInfo(id, font.out_ptr(), nullptr))) return false;
    }
    return true;
}

KestScSimpleMenuWindow::~KestScSimpleMenuWindow() { Clear(); }

void KestScSimpleMenuWindow::Clear() {
    // Rows are detached while the vector still holds them; after the clear this window could no
    // longer reach them.
    for (const auto& item : items_) item->Detach();
    items_.clear();
    if (title_) title_->Detach();
    title_.reset();
    menu_.reset();
    chosen_ = false;
}

void KestScSimpleMenuWindow::SetMenu(IGCDBNode* menu) {
    // Must come before menu_ is set, since Clear resets it. With a null menu the window is left
    // empty and Choose refuses everything.
    Clear();
    menu_ = ref_ptr<IGCDBNode>(menu);
    if (!menu) return;
    IGCDBDataString* title = menu->FindDataString("menu_info/title");
    const bool has_title = title && title->GetValue() && *title->GetValue();
    struct Entry {
        int32_t id;
        std::string text;
        bool enabled;
    };
    const std::vector<KestScMenuItem> items = MenuItems(menu);
    // Past a screenful the disabled items give way to enabled ones: a menu
    // with something to choose always shows it.
    size_t enabled = 0;
    for (const KestScMenuItem& item : items)
        if (item.show != 0 && item.show != 2) ++enabled;
    // With 10 enabled items, 13 - 10 leaves 3 rows for disabled ones; with 13 or more enabled it
    // leaves none. Five disabled items ahead of ten enabled ones thus show as the first three
    // disabled and all ten enabled.
    size_t disabled_rows = kMaxItems - std::min(enabled, kMaxItems);
    std::vector<Entry> entries;
    for (const KestScMenuItem& item : items) {
        if (entries.size() >= kMaxItems) break;
        if (item.show == 0) continue;
        const bool is_enabled = item.show != 2;
        if (!is_enabled) {
            if (disabled_rows == 0) continue;
            --disabled_rows;
        }
        IGCDBDataString* text = item.node->FindDataString("text");
        entries.push_back({item.id, text && text->GetValue() ? text->GetValue() : "", is_enabled});
    }

    const int rows = static_cast<int>(entries.size()) + (has_title ? 1 : 0);
    // The fullest menu has 13 items and a title: 14 * 32 + 13 * 10 = 578 pixels, so y starts at
    // (600 - 578) / 2 = 11. One more row would need 620.
    const int height = rows * kItemHeight + std::max(0, rows - 1) * kItemGap;
    const int x = (kScreenWidth - kItemWidth) / 2;
    int y = (kScreenHeight - height) / 2;
    if (has_title) {
        title_ = NewLine(title->GetValue(), false);
        title_->SetPosition(x, y + kTextTop, 0);
        AddChild(title_.get(), 0);
        y += kItemHeight + kItemGap;
    }
    for (const Entry& e : entries) {
        ref_ptr<KestScSimpleMenuItem> item(new KestScSimpleMenuItem(this, e.id, e.text.c_str(), e.enabled));
        item->SetPosition(x, y, 0);
        AddChild(item.get(), 1);
        items_.push_back(item);
        y += kItemHeight + kItemGap;
    }
}

void KestScSimpleMenuWindow::Choose(KestScSimpleMenuItem* item) {
    if (chosen_ || !item || !item->IsEnabled() || !menu_) return;
    IGCDBDataLong* result = menu_->GetLong("result/id");
    // Without a place for the result nothing counts as chosen, so a later press can still succeed.
    if (!result) return;
    result->SetValue(item->GetId());
    chosen_ = true;
}

void KestScSimpleMenuWindow::FocusFirstItem() {
    // An item that already has the focus, for example from the pointer during the fade, keeps it.
    for (const auto& item : items_)
        if (item->HasFocus()) return;
    for (const auto& item : items_) {
        if (item->IsEnabled() && item->IsAttached()) {
            item->SetFocus();
            return;
        }
    }
}

void KestScSimpleMenuWindow::UpdateEffect(unsigned elapsed_ms) {
    const std::string effect = GetEffect();
    // Clamped while still unsigned, so a huge elapsed time cannot turn negative in the cast: 5000
    // becomes 200 and the fade is done.
    const int t = static_cast<int>(std::min<unsigned>(elapsed_ms, kFadeMs));
    const bool done = IsSkipRequested() || t >= kFadeMs;
    if (effect == "open") {
        SetVisible(true);
        SetAlpha(static_cast<uint8_t>(done ? 255 : InterpolateByCurve(kCurveLinear, kFadeMs, t, 0, 255)));
        if (done) {
            FocusFirstItem();
            ClearEffect();
        }
    } else if (effect == "close") {
        SetAlpha(static_cast<uint8_t>(done ? 0 : InterpolateByCurve(kCurveLinear, kFadeMs, t, 255, 0)));
        if (done) {
            SetVisible(false);
            ClearEffect();
        }
    } else if (!effect.empty()) {
        // An effect of another name is ended at once, as no branch here would ever finish it.
        ClearEffect();
    }
}
