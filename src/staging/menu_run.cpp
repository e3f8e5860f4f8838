// The director's menu run (an automatic save, then the menu window until
// the reader chooses or a request ends the run).
#include "core/kest_exception.h"
#include "core/sjis.h"
#include "scenario/page_values.h"
#include "staging/director.h"
#include "staging/frame_helpers.h"
#include "staging/menu_items.h"
#include "staging/simple_menu_window.h"
#include "store/cdb_node.h"

namespace {

constexpr int kMenuLevel = 110;

void RunEffect(KestScWindow* window, const char* effect) {
    window->StartEffect(effect);
    while (window->IsEffectRunning()) YieldCurrentApp();
}

}  // namespace

KestScMenuWindow* KestScDirector::GetOrMakeMenuWindow() {
    if (!menu_window_ && KestScSimpleMenuWindow::CanBeMade())
        menu_window_ = ref_ptr<KestScMenuWindow>(new KestScSimpleMenuWindow());
    return menu_window_.get();
}

void KestScDirector::AutoSaveBeforeMenu() {
    IGScPlayer* player = player_.get();
    if (!player) return;
    // A menu reached right after a load at its row is not saved again, nor
    // one replayed in a memory run.
    const int32_t line = PageLong(player->GetPageCDB(), "/exec_ptr/lineno");
    const int32_t loaded = PageLong(player->GetLocalCDB(), "/autosave/lastload_lineno");
    if (line != loaded && PageLong(player->GetSystemCDB(), "avg/memory/ismemory") == 0) player->AutoSave("autosave");
}

KEST_SC_SEQ_RESULT KestScDirector::RunMenu(IGCDBNode* menu) {
    AutoSaveBeforeMenu();
    ref_ptr<KestScMenuWindow> window(GetOrMakeMenuWindow());
    // Without a window, or without the base sprite that runs it, the menu
    // could never end: no choice and no jump.
    if (!window || !base_sprite_) {
        ReportScError("%s", SJIS("メニューウィンドウがありません"));
        return KEST_SC_SEQ_ERROR;
    }
    // Nor could a menu whose items are all hidden or disabled.
    if (!HasChoosableItem(menu)) {
        ReportScError("%s", SJIS("選べる項目がないメニューです"));
        return KEST_SC_SEQ_ERROR;
    }
    KEST_SC_SEQ_RESULT result = KEST_SC_SEQ_CONTINUE;
    try {
        window->SetMenu(menu);
        base_sprite_->AddChild(window.get(), kMenuLevel);
        RunEffect(window.get(), "open");
        for (;;) {
            if (window->IsChosen()) {
                result = KEST_SC_SEQ_CONTINUE;
                break;
            }
            if (player_ && player_->RunPendingRequest() == KEST_SC_SEQ_EXIT) {
                result = KEST_SC_SEQ_EXIT;
                break;
            }
            YieldCurrentApp();
        }
        RunEffect(window.get(), "close");
    } catch (const KestAppQuitException&) {
        // Here and not in a destructor: this frame may throw the quit again.
        window->Detach();
        YieldCurrentApp();
        throw;
    }
    window->Detach();
    YieldCurrentApp();
    return result;
}
