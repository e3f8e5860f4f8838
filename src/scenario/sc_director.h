// The director interface that the scenario player drives: it stages each
// page and waits for the reader. The operations keep their fixed slot order.
#pragma once
#include <string>
#include <vector>

#include "platform/win_types.h"
#include "scenario/sc_player.h"

class KestSprite;
class KestScTextWindow;
class KestScMenuWindow;
class IGScLayer;

class IGScDirector : public IUnknown {
public:
    virtual HRESULT Open() = 0;
    virtual HRESULT Close() = 0;
    virtual bool IsOpen() = 0;
    virtual KestSprite* GetBaseSprite() = 0;
    virtual HRESULT SetPlayer(IGScPlayer* player) = 0;
    virtual HRESULT ClearPlayer() = 0;
    virtual HRESULT WriteSaveInfo(IGCDBNode* info) = 0;
    virtual KEST_SC_SEQ_RESULT RunPage() = 0;
    virtual HRESULT EnterLabel(const char* label_key) = 0;
    virtual KEST_SC_SEQ_RESULT RunMenu(IGCDBNode* menu) = 0;
    virtual HRESULT CheckPage(IGScPlayer* player, IGCDBNode* page, IGStream* report) = 0;
    virtual KEST_SC_SEQ_RESULT ExecCommand(IGCDBNode* page) = 0;
    virtual HRESULT RefreshPlanes(IGCDBNode* page) = 0;
    virtual KestScTextWindow* GetTextWindow() = 0;
    virtual KestScMenuWindow* GetMenuWindow() = 0;
    virtual IGScLayer* CreateLayer(const char* name, int level) = 0;
    virtual HRESULT RemoveLayer(const char* name) = 0;
    virtual IGScLayer* FindLayer(const char* name) = 0;
    virtual int GetLayerCount() = 0;
    virtual const char* GetLayerName(int index) = 0;
    virtual IGScLayer* GetLayer(int index) = 0;
    virtual HRESULT OnConfigChanged() = 0;
    virtual HRESULT EndPageWait() = 0;
    // Whether ExecCommand runs the command as one of the director's own:
    // the script check asks before it calls a command undefined. For a
    // command it knows, label_param (when given) receives the index of the
    // parameter naming the label it goes to as IGScPlayer::Go goes, or -1.
    virtual bool KnowsCommand(const char* name, int* label_param) = 0;
    // A page of a macro body's row, which the script check checks for
    // nothing but the overlay and transition rule files it names by
    // themselves (a name made from the macro's arguments names no file
    // yet); reported through player as CheckPage reports.
    virtual HRESULT CheckMacroBodyPage(IGScPlayer* player, IGCDBNode* page) = 0;
    // The variables a command of the director's own reads or writes by
    // name, which the story must define: the script check looks each one
    // up on the command's row. None unless the director says.
    virtual std::vector<std::string> CommandVariables(const char*) { return {}; }
    // Whether the request the director registers under name ends the run
    // when it runs (its callback returns 2), which the script check follows
    // where a script posts it. False unless the director says.
    virtual bool RequestEndsRun(const char*) { return false; }

protected:
    ~IGScDirector() = default;
};
