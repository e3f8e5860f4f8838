// AppClass: the title's application. It mounts the data, makes the fonts,
// the window icons and the scenario player, shows the logo, and then
// alternates the title screen and play until the window closes.
#pragma once
#include <string>

#include "core/app.h"
#include "core/ref_ptr.h"

class AvgDirector;
class IGScPlayer;
class IGStream;
struct HICON__;

class AppClass : public KestApp {
public:
    // The application's name in the player's settings; saves and the global
    // data carry it.
    static constexpr char kAppName[] = "brume";
    static constexpr char kStartLabel[] = "Brume_start";
    // The longest the start-up waits before the title.
    static constexpr int kStartWaitMs = 1600;

    // Title codes Main acts on besides 1 (play).
    enum TitleCode : int {
        kCodePlay = 1,
        kCodeRequests = 9,
        kCodeEnd = 13,
        kCodeScriptCheck = 14,
        kCodeDebugRun = 15,
        kCodeDebugRunKeepNames = 16,
    };

    explicit AppClass(const char* config_name = "config.cfg");
    ~AppClass() override;

    int Main() override;

    // The logo sequence, once at start-up.
    virtual void ShowLogo();
    // The title screen; the argument is not used. Returns 1, a new game.
    virtual int ShowTitle(int previous_code);

    HRESULT StartUp();
    // One game, from the start label or from the save; E_FAIL when the save
    // cannot be restored (the reader is told, and the title comes back).
    HRESULT Play(IGStream* save);
    int EndPlay();
    void RegisterSystemSounds();
    // Before a new game: no chapter title, no last loaded row, names off.
    void ResetPlayState();
    void RunScriptCheck();
    // Runs the debug job pass after pass; never returns.
    [[noreturn]] void DebugRunLoop(bool keep_names);
    virtual HRESULT SetupFonts();

    IGScPlayer* GetPlayer() const { return player_.get(); }
    // False once the start-up failed (the story could not be loaded): the
    // program then ends with a status that says so.
    bool StartedUp() const { return SUCCEEDED(start_result_); }

    // The application of the process, null outside its life.
    static AppClass* Get();

protected:
    // The director of one pass (mode 0 plays, 1 checks and debugs).
    virtual ref_ptr<AvgDirector> MakeDirector(int mode);

private:
    // The large and small icons, from the pictures of the data.
    void SetWindowIcons();

    std::string config_name_;
    ref_ptr<IGScPlayer> player_;
    HRESULT start_result_ = S_OK;
    HICON__* icons_[2] = {nullptr, nullptr};
};
