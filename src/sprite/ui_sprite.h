// The sprite that takes focus and input: its input-blocking bits (locked,
// disabled), its keyboard-navigation links, and a user text, object and
// level kept for its owner. The root job hit-tests it, moves the focus to
// it and calls HandleInput on it once per frame.
#pragma once
#include <cstdint>
#include <string>

#include "core/ref_ptr.h"
#include "sprite/sprite.h"

class IGMouse;
class IGInput;

// Bits of the input-blocking word (DrawState::inputBlock).
enum KestInputBlock : int32_t {
    KEST_INPUT_LOCKED = 0x1,
    KEST_INPUT_DISABLED = 0x2,
};

class KestUISprite : public KestSprite {
public:
    // Where the direction buttons lead. A link is 0 (none), a job, or one of
    // the searches below. Links are pointer-sized: a job is stored as its
    // address, and may outlive the job it names.
    struct Navigation {
        intptr_t left = 0;
        intptr_t right = 0;
        intptr_t up = 0;
        intptr_t down = 0;
        intptr_t extra = 0;
    };
    static constexpr intptr_t kNavNearest = -1;  // nearest in the link's own direction
    static constexpr intptr_t kNavNearestLeft = -2;
    static constexpr intptr_t kNavNearestRight = -3;
    static constexpr intptr_t kNavNearestUp = -4;
    static constexpr intptr_t kNavNearestDown = -5;
    static intptr_t NavLink(KestJob* job) { return reinterpret_cast<intptr_t>(job); }

    KestUISprite();
    ~KestUISprite() override;

    // With reset, a focused sprite gives the focus up first.
    void Invalidate(bool reset) override;

    // Through the root; nothing while detached.
    virtual HRESULT SetFocus();
    virtual HRESULT KillFocus();
    virtual bool HasFocus();
    virtual HRESULT SetEnabled(bool enabled);
    virtual bool IsEnabled();
    virtual HRESULT SetLocked(bool locked);
    virtual int32_t IsLocked();
    // Copies the links and makes the sprite a keyboard target; null only
    // withdraws the record (the links stay stored).
    virtual HRESULT SetNavigation(const Navigation* links);
    // Null: not reachable by the direction buttons.
    virtual const Navigation* GetNavigation();
    // Null below the level, or when no text is set.
    virtual const char* GetUserText(int32_t level);
    virtual HRESULT SetUserText(const char* text);
    virtual IUnknown* GetUserObject(int32_t level);
    virtual HRESULT SetUserObject(IUnknown* object);
    virtual HRESULT SetUserLevel(int32_t level);
    virtual int32_t GetUserLevel();
    // block: the state's input-block bits (plus 1 outside a modal root);
    // input only for keyboard targets.
    virtual bool HandleInput(int32_t block, IGMouse* mouse, IGInput* input) {
        (void)block;
        (void)mouse;
        (void)input;
        return false;
    }
    virtual void OnFocusIn() {}
    virtual void OnFocusOut() {}

protected:
    const Navigation* navigation = nullptr;
    Navigation links{-1, -1, -1, -1, 0};
    int32_t userLevel = 0;
    uint8_t hasUserText = 0;
    std::string userText;
    ref_ptr<IUnknown> userObject;
};
