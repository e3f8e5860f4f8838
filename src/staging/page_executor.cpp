// The page run: the page's effects, its planes with their transition, its
// music and voice, its text, the wait for its end and the clean-up after.
#include <string>

#include "core/class_ids.h"
#include "core/diag.h"
#include "core/instance_mng.h"
#include "core/root_job.h"
#include "core/sjis.h"
#include "display/bg.h"
#include "display/scene_fader.h"
#include "sound/music_mng.h"
#include "sprite/string_helpers.h"
#include "staging/cross_fade.h"
#include "staging/director.h"
#include "staging/frame_helpers.h"
#include "scenario/page_values.h"
#include "store/cdb_node.h"

namespace {

// Before a run's first page the previous page is an empty tree: that is
// no previous page at all.
IGCDBNode* PreviousPageOrNull(IGCDBNode* previous) {
    if (!previous) return nullptr;
    bool empty = true;
    // Both iterators are closed in the block that opened them. Direct values are looked at only
    // when there are no child nodes, so a tree that holds nothing but values still counts as a
    // page.
    if (KestCDBIter* it = previous->BeginChildren()) {
        if (previous->NextChild(it)) empty = false;
        previous->EndChildren(it);
    }
    if (empty) {
        if (KestCDBIter* it = previous->BeginData()) {
            if (previous->NextData(it)) empty = false;
            previous->EndData(it);
        }
    }
    return empty ? nullptr : previous;
}

}  // namespace

// Compares the page's music number with the previous page's. The same non-zero number keeps
// playing and at most changes volume; another number with a table entry starts that file; 0 after
// 0 changes nothing; what is left stops the music.
HRESULT KestScDirector::ChangePageMusic(IGCDBNode* page, IGCDBNode* previous) {
    const int32_t no = PageLong(page, "music/no");
    // Without a previous page this is -1, which differs from 0, so a first page with music number
    // 0 reaches the Stop below instead of returning early.
    const int32_t prev = previous ? PageLong(previous, "music/no") : -1;
    IGMusicMng* music = KestIfSingleton<IGMusicMng>::GetSingleton(KEY_MusicMng);
    const int32_t fade_out = PageLong(page, "page_setting/music_fade/fadeout_time");
    if (no != 0 && no == prev) {
        const int32_t from = PageLong(previous, "music/volume");
        const int32_t to = PageLong(page, "music/volume");
        if (from != to && music_mng_) music_mng_->StartFade(from, to, PageLong(page, "page_setting/music_fade/volchange_time"));
        return S_OK;
    }
    if (no != 0) {
        IGCDBNode* table = player_ ? player_->GetTableCDB() : nullptr;
        IGCDBNode* entry = table ? table->FindNode(FormatString("music/%d", no).c_str()) : nullptr;
        if (entry) {
            int32_t start = PageLong(page, "music/from");
            // A position of 0 counts as not given, so a page cannot ask for the very beginning of
            // a piece whose entry has another start_pos.
            if (start == 0) start = PageLong(entry, "start_pos");
            if (music)
                music->PlayFile(("music/" + PageString(entry, "filename")).c_str(), PageLong(entry, "loop") != 0,
                                PageLong(page, "page_setting/music_fade/fadein_time"), fade_out, start);
            const int32_t volume = PageLong(page, "music/volume");
            // Equal ends and no duration: the new piece takes the page's volume at once, not a
            // fade from the last one.
            if (music_mng_) music_mng_->StartFade(volume, volume, 0);
            return S_OK;
        }
        // A number without a table entry stops the music.
    } else if (prev == 0) {
        return S_OK;
    }
    if (music) music->Stop(fade_out);
    return S_OK;
}

// Runs one page from its effects to the clean-up and returns what RunPageWait decided. It yields
// many times on the way, so input, skip level and pending requests can change between steps.
KEST_SC_SEQ_RESULT KestScDirector::RunPage() {
    IGScPlayer* player = player_.get();
    if (!player) return KEST_SC_SEQ_CONTINUE;
    KestStandMng* stands = stand_mng_.get();
    KestScTextWindow* window = text_window_.get();
    if (stands) stands->ClearMode();
    IGCDBNode* page = player->GetPageCDB();
    player->GetPrevPageCDB();
    ReadPageWaitMode(page);
    RunPageEffects(page);

    // Fetched again after the effects. The second ReadPageWaitMode starts from a fresh record, so
    // nothing the effects left in wait_ survives.
    page = player->GetPageCDB();
    // Decided once, before anything reads (and so fills) the tree.
    IGCDBNode* previous = PreviousPageOrNull(player->GetPrevPageCDB());
    previous_page_ = previous;
    ReadPageWaitMode(page);
    const std::string text = PageString(page, "text/text");
    if (!text.empty()) player->AddHistory(page, wait_.endsPage);
    const bool hide = PageLong(page, "page_setting/window/hide") != 0;
    bool raised = false;
    // A page without this value gets 1 written into its own tree, so a scene change lets the page
    // go on by default. An explicit 0 is kept and selects the waiting branch below.
    if (!page->FindDataLong("page_setting/scene_fade/nonwait"))
        page->GetLong("page_setting/scene_fade/nonwait")->SetValue(1);
    if (stands) stands->CheckStandPresence(page, previous);

    // This tests the player's own level, not the one capped by skipLimit. A "stop" page caps the
    // level at 1, yet at level 2 its planes still switch at once.
    if (wait_.skippable && player->GetSkipLevel() >= 2) {
        // Skipping: the planes switch at once.
        UpdatePlanes(page, previous, 0);
        FadeTextWindow(hide, 0);
        if (stands) {
            stands->BuildAutoMoves();
            stands->FinishMoves(2);
        }
    } else if (PageLong(page, "page_setting/scene_fade/dynamic") != 0) {
        UpdatePlanes(page, previous, 700);
        FadeTextWindow(hide, 700);
    } else {
        // The flags choose between three transitions: a scene fade the page runs on under, a scene
        // fade with the window and stands settled first, or, for 0, a plain cross fade.
        const int32_t flags = ComputeSceneChange(page, previous);
        if (flags != 0 && PageLong(page, "page_setting/scene_fade/nonwait") != 0) {
            // Runs to its end before FreezeScene, so the window has its new visibility by the time
            // the planes change.
            FadeTextWindow(hide, 700);
            DebugPrint(DebugOut(), "%s", SJIS("ウインドウのオーダーを一時的に引き上げる"));
            // Above the scene fader's picture while the page goes on.
            KestRootJob* root = KestIfSingleton<KestRootJob>::GetSingleton(KEY_RootJob);
            if (root && window) {
                root->AddChild(window, 10001);
                // Remembers that the window has left base_sprite_, so that it is put back exactly
                // once, by RunPageWait or by the clean-up.
                raised = true;
            }
            YieldCurrentApp();
            FreezeScene();
            YieldCurrentApp();
            UpdatePlanes(page, previous, 0);
            YieldCurrentApp();
            StartSceneFade(page, flags);
            ApplyPlaneZoom(page, previous);
        } else if (flags != 0) {
            FreezeScene();
            YieldCurrentApp();
            UpdatePlanes(page, previous, 0);
            FadeTextWindow(hide, 0);
            // The moves are built and finished before the fade starts, unlike in the branch above,
            // where they are built after it has started.
            if (stands) {
                stands->BuildAutoMoves();
                stands->FinishMoves(3);
            }
            YieldCurrentApp();
            StartSceneFade(page, flags);
            ApplyPlaneZoom(page, previous);
        } else {
            FreezeScene();
            UpdatePlanes(page, previous, 0);
            RunSceneFader(new SfCrossFade(4), 0);
        }
        if (stands) stands->BuildAutoMoves();
        YieldCurrentApp();
    }

    ChangePageMusic(page, previous);
    // Read after the transition, which may have yielded for a while. With unread text under
    // "readonly" the cap is 2, so a player level of 5 counts as 2 and the voice of a page-ending
    // wait still plays.
    const int level = GetEffectiveSkipLevel();
    const std::string voice = PageString(page, "text/voice");
    // A pending request keeps the voice silent; on a pause level 2 does.
    if (level < 3 && (wait_.endsPage || level < 2) && !voice.empty() && voice_mng_) {
        voice_mng_->PlayVoice(voice.c_str(), PageString(page, "text/true_name").c_str(),
                              PageLong(page, "page_setting/voice_setting/volume"));
        voice_mng_->StartVoice();
    }
    // The page's time runs from here, so it includes the window fade and the reveal below. A wait
    // of 500 is already over when a hidden window has taken its 700 to appear.
    page_timer_.Reset(0, 0);
    // Text brings the window back even if the page asked to hide it. Without text the window is
    // left as it is, and RunPageWait ends as soon as nothing is moving.
    if (!text.empty()) {
        FadeTextWindow(false, 700);
        if (window) {
            window->SetName(PageString(page, "text/name").c_str(), PageString(page, "text/true_name").c_str());
            window->SetText(text.c_str());
            window->StartEffect("text_effect");
        }
        // Replaces the time only for auto-advance; a time given as a number stays. Ten kana at
        // speed 0 give 10 x 70 + 1700 = 2400.
        if (wait_.autoAdvance) wait_.waitMs = AutoPlayWait(text.c_str());
    }

    const KEST_SC_SEQ_RESULT result = RunPageWait(text, &raised);

    if (window) window->ShowWaitCursor(false);
    IGSceneFader* fader = GetSceneFader();
    // A click can end the wait while the fade is still running, so it is ended here before the
    // next page begins.
    if (fader && fader->IsRunning()) {
        YieldCurrentApp();
        fader->End();
        YieldCurrentApp();
    }
    if (window) window->SkipEffect(3);
    if (stands) stands->FinishMoves(1);
    FinishLayerChanges();
    YieldCurrentApp();
    if (voice_mng_) voice_mng_->StopVoice(300);
    if (music_mng_) music_mng_->StopFade();
    // A pause does not end the page, so its text stays in the window.
    if (wait_.endsPage && window) window->ClearText();
    if (raised && base_sprite_ && window) base_sprite_->AddChild(window, 100);
    previous_page_ = nullptr;
    YieldCurrentApp();
    return result;
}
