// Menu nodes from outside through the simple menu window: orders naming
// missing items or repeating ids, any "show" value, values of the wrong
// type, long and broken Shift-JIS texts and titles; then the window opens,
// takes some direction and decide presses, and closes. No crash, no hang;
// a choice is only ever an id the window showed enabled.
#include <cstdint>
#include <set>
#include <string>

#include "core/input.h"
#include "core/root_job.h"
#include "fuzz_bytes.h"
#include "sprite/ui_button.h"
#include "staging/simple_menu_window.h"
#include "store/cdb_node.h"
#include "text_fonts.h"

namespace {

// Setters that pass over a path the tree cannot hold.
void SetS(IGCDBNode* node, const char* path, const char* value) {
    if (IGCDBDataString* v = node->GetString(path)) v->SetValue(value);
}
void SetL(IGCDBNode* node, const char* path, int32_t value) {
    if (IGCDBDataLong* v = node->GetLong(path)) v->SetValue(value);
}

std::string Text(FuzzBytes& r) {
    std::string s;
    // Now and then far longer than an item shows.
    const int n = (r.U8() & 0x80) ? 300 + r.U8() : r.U8() % 24;
    for (int i = 0; i < n && r.n; ++i) s += char(r.U8());
    return s;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size > 4096 || !FuzzTextFontsReady()) return 0;
    FuzzBytes r{data, size};
    static ref_ptr<KestRootJob> root(new KestRootJob);
    ref_ptr<IGCDBNode> menu = NewCDBNode();
    if (!menu) return 0;
    if (r.U8() & 1) SetS(menu.get(), "menu_info/title", Text(r).c_str());
    const uint8_t kind = r.U8();
    if (kind % 5 == 0)
        SetS(menu.get(), "menu_info/order", "1");  // the wrong type
    else {
        IGCDBDataLongArray* order = menu->GetLongArray("menu_info/order");
        for (int i = 0, n = r.U8() % 24; i < n; ++i) order->SetValue(r.I32Near(8, -1), i);
    }
    while (r.n) {
        const int32_t id = r.I32Near(8, -1);
        const std::string at = "menu_item/" + std::to_string(id);
        switch (r.U8() % 4) {
            case 0: SetS(menu.get(), (at + "/text").c_str(), Text(r).c_str()); break;
            case 1: SetL(menu.get(), (at + "/show").c_str(), r.I32Near(4, -1)); break;
            case 2: SetS(menu.get(), (at + "/show").c_str(), "2"); break;
            default: SetL(menu.get(), at.c_str(), id); break;  // a value where a node belongs
        }
    }
    std::set<int32_t> enabled;
    ref_ptr<KestScSimpleMenuWindow> window(new KestScSimpleMenuWindow());
    window->SetMenu(menu.get());
    if (window->GetItems().size() > KestScSimpleMenuWindow::kMaxItems) __builtin_trap();
    for (const auto& item : window->GetItems())
        if (item->IsEnabled()) enabled.insert(item->GetId());
    root->AddChild(window.get(), 110);
    window->StartEffect("open");
    // The fuzz clock hardly moves: a skip ends the fade at the next frame.
    for (int i = 0; i < 3; ++i) root->RunFrame();
    window->SkipEffect(3);
    root->RunFrame();
    if (window->IsEffectRunning()) __builtin_trap();
    // Every enabled item activated in turn: only the first counts.
    for (const auto& item : window->GetItems()) item->Activate();
    if (window->IsChosen()) {
        IGCDBDataLong* id = menu->FindDataLong("result/id");
        if (!id || !enabled.count(id->GetValue())) __builtin_trap();
    } else if (!enabled.empty()) {
        __builtin_trap();
    }
    window->StartEffect("close");
    window->SkipEffect(3);
    root->RunFrame();
    window->Detach();
    root->RunFrame();
    return 0;
}
