// A director that does nothing and goes on; test directors override what
// they watch.
#pragma once
#include "core/ref_counter.h"
#include "scenario/scenario.h"

// The base class supplies the reference counting, so a director is created with new and held in a
// ref_ptr. An override replaces one answer and leaves the rest neutral: S_OK, CONTINUE, null, zero
// or false, except IsOpen.
class NullDirector : public kest_unknown<IGScDirector> {
public:
    HRESULT Open() override { return S_OK; }
    HRESULT Close() override { return S_OK; }
    // True whether or not Open or Close was called, as neither keeps any state.
    bool IsOpen() override { return true; }
    KestSprite* GetBaseSprite() override { return nullptr; }
    // An override of this method has to store the pointer itself, or the other overrides that read
    // the field find null.
    HRESULT SetPlayer(IGScPlayer* p) override {
        player = p;
        return S_OK;
    }
    HRESULT ClearPlayer() override {
        player = nullptr;
        return S_OK;
    }
    HRESULT WriteSaveInfo(IGCDBNode*) override { return S_OK; }
    KEST_SC_SEQ_RESULT RunPage() override { return KEST_SC_SEQ_CONTINUE; }
    HRESULT EnterLabel(const char*) override { return S_OK; }
    KEST_SC_SEQ_RESULT RunMenu(IGCDBNode*) override { return KEST_SC_SEQ_CONTINUE; }
    HRESULT CheckPage(IGScPlayer*, IGCDBNode*, IGStream*) override { return S_OK; }
    KEST_SC_SEQ_RESULT ExecCommand(IGCDBNode*) override { return KEST_SC_SEQ_CONTINUE; }
    HRESULT RefreshPlanes(IGCDBNode*) override { return S_OK; }
    KestScTextWindow* GetTextWindow() override { return nullptr; }
    KestScMenuWindow* GetMenuWindow() override { return nullptr; }
    IGScLayer* CreateLayer(const char*, int) override { return nullptr; }
    HRESULT RemoveLayer(const char*) override { return S_OK; }
    IGScLayer* FindLayer(const char*) override { return nullptr; }
    int GetLayerCount() override { return 0; }
    const char* GetLayerName(int) override { return nullptr; }
    IGScLayer* GetLayer(int) override { return nullptr; }
    HRESULT OnConfigChanged() override { return S_OK; }
    HRESULT EndPageWait() override { return S_OK; }
    // Gives false for every name and leaves the int behind the pointer unwritten.
    bool KnowsCommand(const char*, int*) override { return false; }
    HRESULT CheckMacroBodyPage(IGScPlayer*, IGCDBNode*) override { return S_OK; }

    // A plain pointer without a reference of its own. It is null before SetPlayer and after
    // ClearPlayer, so overrides may use it only between the two.
    IGScPlayer* player = nullptr;
};
