// An input device whose button states a test sets.
#pragma once
#include <map>

#include "core/input.h"
#include "core/ref_counter.h"

class FakeInput final : public kest_unknown<IGInput> {
public:
    HRESULT AttachWindow(IGWindow*) override { return S_OK; }
    HRESULT ClearBindings() override { return S_OK; }
    HRESULT RemoveButton(int) override { return S_OK; }
    HRESULT SetDefaultBindings() override { return S_OK; }
    HRESULT SetRepeatEnabled(int, bool) override { return S_OK; }
    HRESULT AddKey(int, int) override {
        ++keys_added;
        return S_OK;
    }
    HRESULT SetRepeatTiming(int, int) override { return S_OK; }
    int GetState(int code) override {
        auto it = states.find(code);
        return it == states.end() ? 0 : it->second;
    }
    bool IsTriggered(int code) override { return (GetState(code) & 0x10) != 0; }
    int GetHeldTime(int) override { return 0; }
    bool IsAnyKeyPressed() override { return any_pressed; }
    bool IsAnyKeyActive() override { return any_active; }
    HRESULT SetState(int code, int flags) override {
        states[code] = flags;
        return S_OK;
    }
    const POINT* GetMousePosition() override { return &pos; }
    bool IsMouseMoved() override { return false; }
    void DisableThisFrame() override {}
    bool IsDisabled() override { return false; }
    void Update(bool) override {}

    // One press of a button for the next frame only.
    void Press(int code) {
        states.clear();
        states[code] = 0x11;
    }

    std::map<int, int> states;
    POINT pos{};
    int keys_added = 0;  // bindings installed, to see them installed again
    bool any_pressed = false;
    bool any_active = false;  // some key is down, newly or held
};
