// Buttons: a state machine of push, toggle and one-shot buttons pressed
// with the mouse or the decide key, reporting each input pass as event
// bits, and a button shown through a parts sprite whose state names follow
// it (off, on, off|focus, on|focus, off|disable, on|disable).
#pragma once
#include <cstdint>

#include "core/ref_ptr.h"
#include "sprite/ui_sprite.h"

class KestSpriteParts;

enum KestButtonType : int32_t {
    KEST_BUTTON_PUSH = 0,      // on stays 1 once activated
    KEST_BUTTON_TOGGLE = 1,    // each activation flips on
    KEST_BUTTON_ONE_SHOT = 2,  // a press ends at the next pass; on for one pass
};

// Bits of one pass's events.
enum KestButtonEvents : int32_t {
    KEST_BUTTON_EV_ON = 0x1,
    KEST_BUTTON_EV_PRESSED = 0x2,
    KEST_BUTTON_EV_DISABLED = 0x4,
    KEST_BUTTON_EV_LOCKED = 0x8,
    KEST_BUTTON_EV_FOCUSED = 0x10,
    KEST_BUTTON_EV_PRESS_BEGAN = 0x100,
    KEST_BUTTON_EV_PRESS_ENDED = 0x200,
    KEST_BUTTON_EV_PRESS_CANCELLED = 0x400,  // always with PRESS_ENDED
    KEST_BUTTON_EV_FOCUS_GAINED = 0x1000,
    KEST_BUTTON_EV_FOCUS_LOST = 0x2000,
    KEST_BUTTON_EV_SWITCHED = 0x4000,
};

// The virtual buttons a key press uses.
enum : int32_t {
    KEST_BUTTON_DECIDE = 4101,
    KEST_BUTTON_CANCEL = 4102,
};

class KestUIButton : public KestUISprite {
public:
    explicit KestUIButton(int32_t type = KEST_BUTTON_PUSH, bool activateOnRelease = true);

    // Attaching starts a new pass history; detaching ends a press and
    // frees the capture it holds.
    void OnAttach() override;
    void OnDetach() override;
    // One pass: presses and releases by mouse or decide key while focused,
    // then the events of the pass. True while focused.
    bool HandleInput(int32_t block, IGMouse* mouse, IGInput* input) override;

    virtual HRESULT SetButtonType(int32_t type, bool activateOnRelease);
    virtual HRESULT GetButtonType(int32_t* type, bool* activateOnRelease);
    // Hooks for derived buttons; the base does nothing.
    virtual void UpdateAppearance() {}
    virtual void OnFocusEnter() {}
    virtual void OnFocusLeave() {}
    virtual void OnPress() {}
    virtual void OnRelease(bool cancelled) { (void)cancelled; }
    virtual void OnStateChange() {}

    uint8_t IsOn() const { return on; }
    void Activate();
    int32_t GetEvents() const { return events; }
    int32_t GetPrevEvents() const { return prevEvents; }
    bool IsPressed() const { return pressed != 0; }

protected:
    uint8_t on = 0;
    uint8_t pressed = 0;
    uint8_t pressedByMouse = 0;
    int32_t type = KEST_BUTTON_PUSH;
    uint8_t activateOnRelease = 1;
    int32_t prevEvents = 0;
    int32_t events = 0;

private:
    void BeginPress(bool byMouse);
    void EndPress(bool cancelled);
    void SetCapture(bool held);
    // An unknown type is reported once per button, not every pass.
    void ReportBadType();
    bool badTypeReported = false;
};

class KestBasicButton : public KestUIButton {
public:
    KestBasicButton(KestSpriteParts* parts, int32_t type, bool activateOnRelease);
    ~KestBasicButton() override;

    // The state names: "on" or "off", then "|disable" or "|focus".
    void UpdateAppearance() override;

    // The old parts sprite leaves the button; the new one starts at "off",
    // becomes its child and gives it its size.
    virtual HRESULT SetParts(KestSpriteParts* parts);
    virtual KestSpriteParts* GetParts();

protected:
    ref_ptr<KestSpriteParts> parts;
};
