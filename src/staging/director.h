// KestScDirector: the engine's director, which stages each page the
// scenario player hands it. This holds the director object with its base
// sprite, its named picture planes (the layer registry) and the factories
// of the sprites that go into the planes.
#pragma once
#include <cstdint>
#include <map>
#include <memory>
#include <string>

#include "core/counter.h"
#include "core/job.h"
#include "core/ref_counter.h"
#include "core/ref_ptr.h"
#include "scenario/sc_director.h"
#include "staging/file_probe.h"
#include "staging/page_wait.h"
#include "staging/sc_effect.h"
#include "staging/sc_layer.h"
#include "staging/sc_music_mng.h"
#include "staging/sc_voice_mng.h"
#include "staging/sc_window.h"
#include "staging/stand_mng.h"

class IGBg;

// One continual effect of the director: touched while the current page's
// reconciliation has seen its node.
struct ContinualEffectEntry {
    bool touched = false;
    ref_ptr<KestScEffect> effect;
};

// Levels (child priorities under the base sprite) of the base planes.
inline constexpr int kPlaneLevelBg = 0;
inline constexpr int kPlaneLevelCg = 12;
inline constexpr int kPlaneLevelOv = 15;

class KestScDirector : public kest_unknown<IGScDirector> {
public:
    using RequestHandler = KEST_SC_SEQ_RESULT (KestScDirector::*)(const char* name, const char* param,
                                                                 IGScPlayer* player);

    // Each frame under the base sprite: posts the skip to the menu from its
    // key and lowers the music while a voice speaks.
    class ManagerJob : public KestJob {
    public:
        // Ducking states of the job's counter.
        enum : int { kIdle = 0, kLowered = 1, kLowering = 2, kRestoring = 3 };
        static constexpr int kDuckMs = 700;
        static constexpr int kDuckDepth = 1000;

        explicit ManagerJob(KestScDirector* director) : director_(director) {}
        void OnUpdate() override;
        int GetDuckState() const { return counter_.GetState(); }
        int GetSavedVolume() const { return saved_volume_; }

    private:
        void UpdateSkipToMenu(IGScPlayer* player);
        void UpdateDucking(IGScPlayer* player);

        KestScDirector* director_;  // outlives the job
        KestTimeCounter counter_;
        int saved_volume_ = 0;
    };

    KestScDirector();
    ~KestScDirector() override;

    HRESULT Open() override;
    HRESULT Close() override;
    bool IsOpen() override { return open_; }
    KestSprite* GetBaseSprite() override { return base_sprite_.get(); }
    HRESULT SetPlayer(IGScPlayer* player) override;
    HRESULT ClearPlayer() override;
    HRESULT WriteSaveInfo(IGCDBNode*) override { return S_OK; }
    // Presents the player's page and waits for its end: 1, or 2 when a
    // request ended the run.
    KEST_SC_SEQ_RESULT RunPage() override;
    HRESULT EnterLabel(const char*) override { return S_OK; }
    // An automatic save, then the menu window under the base sprite until
    // the reader chooses (1) or a request ends the run (2). Without a menu
    // window of the application's, the simple one is made and kept.
    KEST_SC_SEQ_RESULT RunMenu(IGCDBNode* menu) override;
    // Checks what staging the page would need, reporting each problem
    // through the given player, which stands in for the director's own
    // until the call returns; 0. Each picture, character file and voice it
    // names is loaded once for the director's life (one director checks
    // once).
    HRESULT CheckPage(IGScPlayer* player, IGCDBNode* page, IGStream* report) override;
    // Of CheckPage's findings, those of the overlay and the transition rules
    // alone.
    HRESULT CheckMacroBodyPage(IGScPlayer* player, IGCDBNode* page) override;
    // Only a derived director ends a run from a command.
    KEST_SC_SEQ_RESULT ExecCommand(IGCDBNode*) override { return KEST_SC_SEQ_CONTINUE; }
    bool KnowsCommand(const char*, int*) override { return false; }
    // "quit" (OnQuit).
    bool RequestEndsRun(const char* name) override;
    HRESULT RefreshPlanes(IGCDBNode* page) override {
        UpdatePlanes(page, nullptr, 0);
        return S_OK;
    }
    KestScTextWindow* GetTextWindow() override { return text_window_.get(); }
    KestScMenuWindow* GetMenuWindow() override { return menu_window_.get(); }
    IGScLayer* CreateLayer(const char* name, int level) override;
    HRESULT RemoveLayer(const char* name) override;
    // A name beginning with "st" is a stand slot of the stand manager.
    IGScLayer* FindLayer(const char* name) override;
    int GetLayerCount() override { return static_cast<int>(layers_.size()); }
    // In name order; null outside 0..count-1.
    const char* GetLayerName(int index) override;
    IGScLayer* GetLayer(int index) override;
    HRESULT OnConfigChanged() override { return S_OK; }
    HRESULT EndPageWait() override {
        end_wait_ = true;
        return S_OK;
    }

    // The application's fonts.
    virtual HRESULT SetupFonts() = 0;

    // Slides the letterbox bars in or out while the scene transition runs
    // when the zoom mode changes.
    virtual HRESULT ApplyPlaneZoom(IGCDBNode* page, IGCDBNode* previous);
    // A page's transition through the display's scene fader; 0.
    virtual int32_t StartSceneFade(IGCDBNode* page, int32_t changeFlags);
    // One effect command node: its parameters checked and completed, then,
    // unless checkOnly, carried out on page. E_FAIL when a required
    // parameter is missing or an acting "s_fade" cannot read its "param".
    virtual HRESULT ExecEffectCommand(IGCDBNode* command, IGCDBNode* page, bool checkOnly);
    // The page's effect lines, then its continual effects reconciled with
    // the registry; 0.
    virtual HRESULT RunPageEffects(IGCDBNode* page);
    // A new effect for the node's command, not yet initialised; empty for
    // a command without an effect class.
    virtual ref_ptr<KestScEffect> CreateEffect(IGCDBNode* command);

    // Picture sprites for the planes. Each leaves out holding the new
    // sprite (empty when there is nothing to show) and returns it.
    virtual ref_ptr<KestSprite>& CreateBlurredBg(ref_ptr<KestSprite>& out, int32_t number, int32_t zoom);
    virtual ref_ptr<KestSprite>& CreatePictureSprite(ref_ptr<KestSprite>& out, int32_t number, bool markSeen,
                                                     const char* suffix);
    virtual ref_ptr<KestSprite>& CreateStandSprite(ref_ptr<KestSprite>& out, const char* id, const char* cloth,
                                                   int32_t face, int32_t zoom);
    // "bg", "cg" and "ov".
    virtual HRESULT CreateBasePlanes();
    virtual HRESULT RemoveBasePlanes();

    // What changed against the page before (null before the first):
    // kPlaneChange* flags, 0 when no transition is needed.
    int32_t ComputeSceneChange(IGCDBNode* page, IGCDBNode* previous);
    // Rebuilds the planes the page changes (the overlap always); each
    // layer switches at once (0) or cross-fades over changeMs.
    int32_t UpdatePlanes(IGCDBNode* page, IGCDBNode* previous, int32_t changeMs);
    // Plays, fades or stops the music by the page's "music/..." values.
    HRESULT ChangePageMusic(IGCDBNode* page, IGCDBNode* previous);

    // The page wait: its record from the page and the reader's settings,
    // the skip level capped by it, the auto-play time of a text, the text
    // window's fade, and the loop that ends the page.
    void ReadPageWaitMode(IGCDBNode* page);
    int GetEffectiveSkipLevel();
    int AutoPlayWait(const char* text);
    void FadeTextWindow(bool hide, int ms);
    // raised: the text window sits above the scene fader; a request puts
    // it back under the base sprite.
    KEST_SC_SEQ_RESULT RunPageWait(const std::string& text, bool* raised);

    // The system requests. Each returns 1 but "quit" (2).
    virtual KEST_SC_SEQ_RESULT OnWinHide(const char* name, const char* param, IGScPlayer* player);
    virtual KEST_SC_SEQ_RESULT OnQuit(const char* name, const char* param, IGScPlayer* player);
    virtual KEST_SC_SEQ_RESULT OnSkipToMenu(const char* name, const char* param, IGScPlayer* player);
    virtual KEST_SC_SEQ_RESULT OnAutoplayBegin(const char* name, const char* param, IGScPlayer* player);
    virtual KEST_SC_SEQ_RESULT OnAutoplayEnd(const char* name, const char* param, IGScPlayer* player);
    virtual KEST_SC_SEQ_RESULT OnAutoplay(const char* name, const char* param, IGScPlayer* player);
    virtual KEST_SC_SEQ_RESULT OnHistory(const char* name, const char* param, IGScPlayer* player);
    virtual KEST_SC_SEQ_RESULT OnMute(const char* name, const char* param, IGScPlayer* player);
    // Quick save and load on "savetest.dat". No request is bound to them
    // here: a derived director may register them. The save returns 1; the
    // load 1 without the file, else 2 with the file as the load request.
    virtual KEST_SC_SEQ_RESULT OnSaveTest(const char* name, const char* param, IGScPlayer* player);
    virtual KEST_SC_SEQ_RESULT OnLoadTest(const char* name, const char* param, IGScPlayer* player);
    // The quick save was not made (the player has named the file and the
    // reason): tells the reader kQuickSaveFailedText, here in the engine's
    // error box.
    virtual void OnQuickSaveFailed();
    // UTF-8; through SJIS() where shown.
    static constexpr char kQuickSaveFailedText[] = "セーブに失敗しました。\n前のセーブはそのまま残っています";

    // Held and shown under the base sprite at 100; null takes the window
    // away.
    HRESULT SetTextWindow(KestScTextWindow* window);
    // Held only: the menu run attaches it. Null takes it away.
    HRESULT SetMenuWindow(KestScMenuWindow* window);

    // A scenario error through the player, which adds the position. The
    // format is always the director's own; scenario text goes in as an
    // argument.
    void ReportScError(const char* format, ...) __attribute__((format(printf, 2, 3)));
    // A request handler bound to this director; the handler is virtual, so
    // a derived director's override runs.
    ref_ptr<KestScRequestProc> MakeDirectorRequestProc(RequestHandler handler);

    // Registers layer under name at level (attaching it to the base sprite
    // when it has no parent); null takes the name's layer out.
    HRESULT SetLayer(const char* name, IGScLayer* layer, int level);
    // Over the registered layers only, not the stand layers.
    bool IsAnyLayerChanging();
    void FinishLayerChanges();

    // An event picture by number, "pic/" + its file (with suffix put before
    // the extension), loaded with tag 5; markSeen sets "/cg/%d" of the
    // global data even when the file is missing.
    ref_ptr<IGBg> LoadCgPicture(int32_t number, bool markSeen, const char* suffix);
    ref_ptr<IGBg> LoadBgPicture(int32_t number);
    // The background as the zoom mode shows it: unchanged for zoom 0, else
    // blurred, from the picture cache when it was made before.
    ref_ptr<IGBg> LoadBlurredBgPicture(int32_t number, int32_t zoom);

    // The base sprite becomes a new plain sprite.
    void CreateBaseSprite();

    // The stand manager joins the base sprite at priority 0.
    void AttachStandMng();

    // The page check's parts: name and text fit (skipped without a text
    // window), the planes' numbers and stands against the data tables and
    // their files, and the voice files.
    void CheckPageText(IGCDBNode* page);
    void CheckPagePlanes(IGCDBNode* page);
    void CheckPageVoices(IGCDBNode* page);
    // The page's music, read by the decoder that plays it (a file that is
    // not there is named by the data tables' file check).
    void CheckPageMusic(IGCDBNode* page);
    // A sound effect an effect line names, looked for and read.
    void CheckSoundEffect(const std::string& file);
    // The overlap plane's picture (a file or a tone picture) and the rule
    // file of a transition (relative to "pic/"), looked for and read.
    void CheckPageOverlap(IGCDBNode* page);
    void CheckTransitionRule(const std::string& file);
    // The rule file of an effect line that is a scene transition, with the
    // line's other parameters not checked.
    void CheckEffectLineRule(IGCDBNode* command);
    // The stand a page shows (its file's cloth and face) composes from
    // pictures that load.
    void CheckStandFile(const std::string& stx, const std::string& cloth, int32_t face);

    // The menu window, the simple one made on first use when none is set;
    // null only when it cannot be made.
    KestScMenuWindow* GetOrMakeMenuWindow();
    // "autosave" unless the menu's row was just loaded or a memory run
    // replays it.
    void AutoSaveBeforeMenu();

    IGScPlayer* GetPlayer() { return player_.get(); }
    KestScVoiceMng* GetVoiceMng() { return voice_mng_.get(); }
    KestScMusicMng* GetMusicMng() { return music_mng_.get(); }
    KestStandMng* GetStandMng() { return stand_mng_.get(); }
    ManagerJob* GetManagerJob() { return manager_job_.get(); }
    bool IsEndWaitSet() const { return end_wait_; }
    const PageWaitSpec& GetPageWait() const { return wait_; }
    // The continual effects by id (byte order).
    const std::map<std::string, ContinualEffectEntry>& GetContinualEffects() const { return continual_effects_; }
    // The live effect of id, or null.
    KestScEffect* FindContinualEffect(const std::string& id);

protected:
    bool end_wait_ = false;
    ref_ptr<KestScVoiceMng> voice_mng_;
    ref_ptr<KestScMusicMng> music_mng_;
    ref_ptr<KestStandMng> stand_mng_;
    std::map<std::string, ContinualEffectEntry> continual_effects_;
    bool open_ = false;
    KestTimeCounter page_timer_;
    ref_ptr<KestSprite> base_sprite_;
    ref_ptr<IGScPlayer> player_;
    std::map<std::string, ref_ptr<IGScLayer>> layers_;
    ref_ptr<KestScTextWindow> text_window_;
    ref_ptr<KestScMenuWindow> menu_window_;
    ref_ptr<ManagerJob> manager_job_;
    PageWaitSpec wait_;
    // The page before the one being run (null before a run's first page),
    // for the transition's old framing.
    IGCDBNode* previous_page_ = nullptr;
    // What the page check found of the files pages name.
    std::unique_ptr<KestScFileProbe> file_probe_;
};

// The sprite's matrix builder is replaced by a freshly constructed one.
void ResetSpriteMatrix(KestSprite* sprite);
