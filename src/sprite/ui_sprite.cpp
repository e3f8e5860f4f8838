#include "sprite/ui_sprite.h"

#include "core/root_job.h"

KestUISprite::KestUISprite() { SetFlags(0x1001); }

KestUISprite::~KestUISprite() {
    userObject.reset();
    userText.clear();
}

void KestUISprite::Invalidate(bool reset) {
    if (reset && HasFocus()) KillFocus();
    KestSprite::Invalidate(reset);
}

HRESULT KestUISprite::SetFocus() {
    if (KestRootJob* root = GetRoot()) root->SetFocus(this);
    return S_OK;
}

HRESULT KestUISprite::KillFocus() {
    if (KestRootJob* root = GetRoot())
        if (root->GetFocus() == this) root->SetFocus(nullptr);
    return S_OK;
}

bool KestUISprite::HasFocus() {
    KestRootJob* root = GetRoot();
    return root && root->GetFocus() == this;
}

HRESULT KestUISprite::SetEnabled(bool enabled) {
    if (enabled)
        props.inputBlock &= ~KEST_INPUT_DISABLED;
    else
        props.inputBlock |= KEST_INPUT_DISABLED;
    return S_OK;
}

bool KestUISprite::IsEnabled() { return (props.inputBlock & KEST_INPUT_DISABLED) == 0; }

HRESULT KestUISprite::SetLocked(bool locked) {
    if (locked)
        props.inputBlock |= KEST_INPUT_LOCKED;
    else
        props.inputBlock &= ~KEST_INPUT_LOCKED;
    return S_OK;
}

int32_t KestUISprite::IsLocked() { return props.inputBlock & KEST_INPUT_LOCKED; }

HRESULT KestUISprite::SetNavigation(const Navigation* l) {
    if (!l) {
        navigation = nullptr;
        return S_OK;
    }
    links = *l;
    navigation = &links;
    return S_OK;
}

const KestUISprite::Navigation* KestUISprite::GetNavigation() { return navigation; }

const char* KestUISprite::GetUserText(int32_t level) {
    if (userLevel < level || !hasUserText) return nullptr;
    return userText.c_str();
}

HRESULT KestUISprite::SetUserText(const char* text) {
    hasUserText = text ? 1 : 0;
    userText = text ? text : "";
    return S_OK;
}

IUnknown* KestUISprite::GetUserObject(int32_t level) { return userLevel < level ? nullptr : userObject.get(); }

HRESULT KestUISprite::SetUserObject(IUnknown* object) {
    if (object != userObject.get()) userObject = ref_ptr<IUnknown>(object);
    return S_OK;
}

HRESULT KestUISprite::SetUserLevel(int32_t level) {
    userLevel = level;
    return S_OK;
}

int32_t KestUISprite::GetUserLevel() { return userLevel; }
