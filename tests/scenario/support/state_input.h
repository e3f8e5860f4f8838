// An input device whose button states a test sets, counting the keys the
// player binds.
#pragma once
#include <map>

#include "core/input.h"
#include "core/ref_counter.h"

// Only GetState follows the stored states. The trigger, held-time and any-key queries give fixed
// answers, so setting a state does not make them report a press.
class StateInput final : public kest_unknown<IGInput> {
public:
    HRESULT AttachWindow(IGWindow*) override { return S_OK; }
    HRESULT ClearBindings() override { return S_OK; }
    HRESULT RemoveButton(int) override { return S_OK; }
    HRESULT SetDefaultBindings() override { return S_OK; }
    HRESULT SetRepeatEnabled(int, bool) override { return S_OK; }
    // Counts calls and drops both arguments, so binding the same key twice counts as two.
    HRESULT AddKey(int, int) override {
        ++keys_added;
        return S_OK;
    }
    HRESULT SetRepeatTiming(int, int) override { return S_OK; }
    // Looks before it reads, because operator[] would add an entry for a code nobody has set. Such
    // a code reads as 0.
    int GetState(int code) override { return states.count(code) ? states[code] : 0; }
    bool IsTriggered(int) override { return false; }
    int GetHeldTime(int) override { return 0; }
    bool IsAnyKeyPressed() override { return false; }
    bool IsAnyKeyActive() override { return false; }
    // Replaces the earlier flags of the button and does not merge with them.
    HRESULT SetState(int code, int flags) override {
        states[code] = flags;
        return S_OK;
    }
    const POINT* GetMousePosition() override { return &pos; }
    bool IsMouseMoved() override { return false; }
    void DisableThisFrame() override {}
    bool IsDisabled() override { return false; }
    void Update(bool) override {}

    std::map<int, int> states;
    POINT pos{};
    int keys_added = 0;
};
