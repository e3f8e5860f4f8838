// Keyboard and mouse buttons as virtual buttons: each button has a code and
// a list of virtual keys; once per frame every button's keys are sampled
// and the button steps through its states with auto-repeat.
#pragma once
#include <unordered_map>
#include <vector>

#include "core/ref_counter.h"
#include "platform/win_types.h"

class IGWindow;

// Codes shared by input, the root job and every UI element. 0-255 are the
// virtual keys themselves.
enum KestVirtualButton : int {
    KEST_VB_WHEEL_UP = 136,
    KEST_VB_WHEEL_DOWN = 137,
    KEST_VB_UP = 4096,
    KEST_VB_DOWN = 4097,
    KEST_VB_LEFT = 4098,
    KEST_VB_RIGHT = 4099,
    KEST_VB_DECIDE = 4101,
    KEST_VB_CANCEL = 4102,
};

// Button state bits.
enum KestButtonState : int {
    KEST_BS_PRESSED = 0x1,     // new press, this Update only
    KEST_BS_RELEASED = 0x2,    // the Update after the release only
    KEST_BS_TRIGGERED = 0x10,  // a new press or an auto-repeat step
    KEST_BS_HELD = 0x100,
};

class IGInput : public IUnknown {
public:
    virtual HRESULT AttachWindow(IGWindow* window) = 0;
    virtual HRESULT ClearBindings() = 0;
    virtual HRESULT RemoveButton(int code) = 0;
    virtual HRESULT SetDefaultBindings() = 0;
    virtual HRESULT SetRepeatEnabled(int code, bool enabled) = 0;
    virtual HRESULT AddKey(int code, int virtual_key) = 0;
    virtual HRESULT SetRepeatTiming(int delay_ms, int interval_ms) = 0;
    virtual int GetState(int code) = 0;
    virtual bool IsTriggered(int code) = 0;
    virtual int GetHeldTime(int code) = 0;
    virtual bool IsAnyKeyPressed() = 0;
    virtual bool IsAnyKeyActive() = 0;
    virtual HRESULT SetState(int code, int flags) = 0;
    virtual const POINT* GetMousePosition() = 0;
    virtual bool IsMouseMoved() = 0;
    virtual void DisableThisFrame() = 0;
    virtual bool IsDisabled() = 0;
    virtual void Update(bool active) = 0;

protected:
    ~IGInput() = default;
};

class KestInput : public kest_unknown<IGInput> {
public:
    struct Button {
        std::vector<int> keys;  // in binding order; duplicates allowed
        int press_time = 0;
        int previously_pressed = 0;
        int state = 0;
        int repeat_switch = 0;  // auto-repeat runs only when exactly 1
        int repeat_count = 0;
    };

    KestInput();
    ~KestInput() override;

    HRESULT AttachWindow(IGWindow* window) override;
    HRESULT ClearBindings() override;
    HRESULT RemoveButton(int code) override;
    HRESULT SetDefaultBindings() override;
    HRESULT SetRepeatEnabled(int code, bool enabled) override;
    HRESULT AddKey(int code, int virtual_key) override;
    HRESULT SetRepeatTiming(int delay_ms, int interval_ms) override;
    int GetState(int code) override;
    bool IsTriggered(int code) override;
    int GetHeldTime(int code) override;
    bool IsAnyKeyPressed() override;
    bool IsAnyKeyActive() override;
    HRESULT SetState(int code, int flags) override;
    const POINT* GetMousePosition() override;
    bool IsMouseMoved() override;
    void DisableThisFrame() override;
    bool IsDisabled() override;
    void Update(bool active) override;

    bool IsKeyAllowed(int virtual_key) const;

private:
    const Button* Find(int code) const;
    int SampleKey(int key, bool allowed, int wheel, const int* mouse_buttons);

    std::unordered_map<int, Button> buttons_;
    int repeat_delay_ = 400;
    int repeat_interval_ = 150;
    bool allowed_[256] = {};
    int now_ = 0;
    bool disabled_ = false;
    bool mouse_moved_ = false;
    POINT mouse_pos_ = {0, 0};
    POINT prev_mouse_pos_ = {0, 0};
    bool any_new_press_ = false;
    bool any_activity_ = false;
    int last_inactive_ = 0;
};
