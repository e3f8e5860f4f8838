#include "sprite/ui_button.h"

#include "core/diag.h"
#include "core/input.h"
#include "core/mouse.h"
#include "core/root_job.h"
#include "core/sjis.h"
#include "sprite/sprite_parts.h"

KestUIButton::KestUIButton(int32_t t, bool release) : type(t), activateOnRelease(release ? 1 : 0) {}

void KestUIButton::OnAttach() {
    pressed = 0;
    prevEvents = events = 0;
}

void KestUIButton::OnDetach() {
    if (pressed) SetCapture(false);
    pressed = 0;
    prevEvents = events = 0;
}

HRESULT KestUIButton::SetButtonType(int32_t t, bool release) {
    if (t != type) badTypeReported = false;
    type = t;
    activateOnRelease = release ? 1 : 0;
    return S_OK;
}

HRESULT KestUIButton::GetButtonType(int32_t* t, bool* release) {
    if (t) *t = type;
    if (release) *release = activateOnRelease != 0;
    return S_OK;
}

void KestUIButton::ReportBadType() {
    if (badTypeReported) return;
    badTypeReported = true;
    ShowErrorMessage(ErrorBox(), "%s", SJIS("ボタンタイプが異常"));
}

void KestUIButton::SetCapture(bool held) {
    if (KestRootJob* root = GetRoot()) root->SetCapture(held ? this : nullptr);
}

void KestUIButton::Activate() {
    switch (type) {
        case KEST_BUTTON_PUSH:
        case KEST_BUTTON_ONE_SHOT:
            if (on != 1) {
                on = 1;
                OnStateChange();
            }
            break;
        case KEST_BUTTON_TOGGLE:
            on = on ? 0 : 1;
            OnStateChange();
            break;
        default: ReportBadType(); break;
    }
}

void KestUIButton::BeginPress(bool byMouse) {
    pressedByMouse = byMouse ? 1 : 0;
    SetCapture(true);
    pressed = 1;
    OnPress();
    if (!activateOnRelease) Activate();
    events |= KEST_BUTTON_EV_PRESS_BEGAN;
}

void KestUIButton::EndPress(bool cancelled) {
    OnRelease(cancelled);
    pressed = 0;
    if (cancelled) {
        SetCapture(false);
        events |= KEST_BUTTON_EV_PRESS_ENDED | KEST_BUTTON_EV_PRESS_CANCELLED;
        return;
    }
    if (activateOnRelease) Activate();
    events |= KEST_BUTTON_EV_PRESS_ENDED;
    SetCapture(false);
}

bool KestUIButton::HandleInput(int32_t block, IGMouse* mouse, IGInput* input) {
    prevEvents = events;
    events = 0;
    bool result = false;
    if (block & KEST_INPUT_DISABLED) events = KEST_BUTTON_EV_DISABLED;
    if (block & KEST_INPUT_LOCKED) events |= KEST_BUTTON_EV_LOCKED;
    if (HasFocus()) {
        events |= KEST_BUTTON_EV_FOCUSED;
        result = true;
        if (!pressed) {
            if (mouse && HitTest(mouse->GetCursorPosition()) && (mouse->GetButton(0) & 0x1))
                BeginPress(true);
            else if (input && (input->GetState(KEST_BUTTON_DECIDE) & 0x1))
                BeginPress(false);
        } else if (pressedByMouse) {
            if (type == KEST_BUTTON_ONE_SHOT || (mouse && (mouse->GetButton(0) & 0x2)))
                EndPress(!(mouse && HitTest(mouse->GetCursorPosition())));
            else if (mouse && (mouse->GetButton(0) & 0x10))
                EndPress(true);
        } else {
            if (!input || type == KEST_BUTTON_ONE_SHOT || (input->GetState(KEST_BUTTON_DECIDE) & 0x2))
                EndPress(false);
            else if (input->GetState(KEST_BUTTON_CANCEL) & 0x10)
                EndPress(true);
        }
    }
    if (pressed) events |= KEST_BUTTON_EV_PRESSED;
    if (type == KEST_BUTTON_ONE_SHOT && (prevEvents & KEST_BUTTON_EV_ON)) on = 0;
    if (on) events |= KEST_BUTTON_EV_ON;
    switch (type) {
        case KEST_BUTTON_PUSH:
        case KEST_BUTTON_ONE_SHOT:
            if (!(prevEvents & KEST_BUTTON_EV_ON) && (events & KEST_BUTTON_EV_ON)) events |= KEST_BUTTON_EV_SWITCHED;
            break;
        case KEST_BUTTON_TOGGLE:
            if ((prevEvents ^ events) & KEST_BUTTON_EV_ON) events |= KEST_BUTTON_EV_SWITCHED;
            break;
        default: ReportBadType(); break;
    }
    if (!(prevEvents & KEST_BUTTON_EV_FOCUSED) && (events & KEST_BUTTON_EV_FOCUSED)) {
        events |= KEST_BUTTON_EV_FOCUS_GAINED;
        OnFocusEnter();
    } else if ((prevEvents & KEST_BUTTON_EV_FOCUSED) && !(events & KEST_BUTTON_EV_FOCUSED)) {
        events |= KEST_BUTTON_EV_FOCUS_LOST;
        OnFocusLeave();
    }
    UpdateAppearance();
    return result;
}

KestBasicButton::KestBasicButton(KestSpriteParts* p, int32_t t, bool release) : KestUIButton(t, release) {
    if (p) SetParts(p);
    if (parts) SetSizePtr(parts->GetSizePtr());
}

KestBasicButton::~KestBasicButton() { parts.reset(); }

HRESULT KestBasicButton::SetParts(KestSpriteParts* p) {
    if (parts && parts->HasParent()) parts->Detach();
    parts = ref_ptr<KestSpriteParts>(p);
    if (p) {
        p->SetState("off");
        AddChild(p, 0);
        SetSizePtr(p->GetSizePtr());
    }
    return S_OK;
}

KestSpriteParts* KestBasicButton::GetParts() { return parts.get(); }

void KestBasicButton::UpdateAppearance() {
    if (!parts) return;
    std::string state = (events & (KEST_BUTTON_EV_ON | KEST_BUTTON_EV_PRESSED)) ? "on" : "off";
    if (events & KEST_BUTTON_EV_DISABLED)
        state += "|disable";
    else if (events & KEST_BUTTON_EV_FOCUSED)
        state += "|focus";
    parts->SetState(state.c_str());
}
