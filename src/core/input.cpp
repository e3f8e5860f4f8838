/*
 * Turns raw key and mouse samples into a state per button code. Update does the work: it reads the
 * clock and the mouse, samples the bound keys and compares each button with its previous Update.
 * The getters only report what that Update left behind, so Update has to run once per frame before
 * they are asked. DisableThisFrame masks the button getters until the next Update, while the mouse
 * position and movement stay readable.
 */
#include "core/input.h"

#include "core/builtin_factories.h"
#include "core/counter.h"
#include "core/instance_mng.h"
#include "core/mouse.h"
#include "platform/clock.h"
#include "platform/virtual_key_codes.h"
#include "platform/virtual_keys.h"
#include "platform/window_system.h"

KEST_BUILTIN_FACTORY(KestInput);

namespace {
// Keys read as up until this long after the last inactive Update: with that one at 1000, an Update
// at 1199 is still blocked and one at 1200 samples again.
constexpr int kBlackoutMs = 200;

// Both ends are included and nothing is checked, so callers must stay within 0 to 255.
void AllowRange(bool* allowed, int first, int last) {
    for (int k = first; k <= last; ++k) allowed[k] = true;
}
}  // namespace

KestInput::KestInput() {
    // Only these keys are ever sampled.
    AllowRange(allowed_, 1, 4);
    AllowRange(allowed_, 8, 9);
    AllowRange(allowed_, 12, 13);
    AllowRange(allowed_, 16, 20);
    AllowRange(allowed_, 27, 27);
    AllowRange(allowed_, 32, 41);
    AllowRange(allowed_, 43, 57);
    AllowRange(allowed_, 65, 90);
    AllowRange(allowed_, 96, 137);
    AllowRange(allowed_, 146, 146);
    AllowRange(allowed_, 149, 150);
    AllowRange(allowed_, 186, 192);
    AllowRange(allowed_, 219, 223);
    AllowRange(allowed_, 226, 226);
    // A negative result means no key to add; the mask keeps the index inside the 256-entry table.
    int minus = platform::VirtualKeyForChar('-');
    if (minus >= 0) allowed_[minus & 0xFF] = true;
    SetDefaultBindings();
}

KestInput::~KestInput() = default;

HRESULT KestInput::AttachWindow(IGWindow*) { return S_OK; }

HRESULT KestInput::ClearBindings() {
    buttons_.clear();
    return S_OK;
}

HRESULT KestInput::RemoveButton(int code) {
    buttons_.erase(code);
    return S_OK;
}

// Adds to the existing bindings without clearing them. Codes 0 to 255 are bound even where the key
// is not allowed; Update skips such keys. Running it twice lists keys twice, which does not change
// the result, because a button is pressed if at least one of its keys is.
HRESULT KestInput::SetDefaultBindings() {
    for (int code = 0; code < 256; ++code) {
        SetRepeatEnabled(code, true);
        AddKey(code, code);
    }
    const struct {
        int code, key1, key2;
    } pads[] = {
        {KEST_VB_UP, VK_UP, VK_NUMPAD8},
        {KEST_VB_DOWN, VK_DOWN, VK_NUMPAD2},
        {KEST_VB_LEFT, VK_LEFT, VK_NUMPAD4},
        {KEST_VB_RIGHT, VK_RIGHT, VK_NUMPAD6},
        {KEST_VB_DECIDE, VK_RETURN, 0},
        {KEST_VB_CANCEL, VK_ESCAPE, 0},
    };
    for (const auto& p : pads) {
        SetRepeatEnabled(p.code, true);
        AddKey(p.code, p.key1);
        // A zero key2 means the button has no second key.
        if (p.key2) AddKey(p.code, p.key2);
    }
    return S_OK;
}

HRESULT KestInput::SetRepeatEnabled(int code, bool enabled) {
    // Indexing creates the button if the code is unknown, here and in AddKey, so either call
    // brings back a removed code.
    buttons_[code].repeat_switch = enabled ? 1 : 0;
    return S_OK;
}

HRESULT KestInput::AddKey(int code, int virtual_key) {
    buttons_[code].keys.push_back(virtual_key);
    return S_OK;
}

HRESULT KestInput::SetRepeatTiming(int delay_ms, int interval_ms) {
    repeat_delay_ = delay_ms;
    repeat_interval_ = interval_ms;
    return S_OK;
}

const KestInput::Button* KestInput::Find(int code) const {
    auto it = buttons_.find(code);
    return it == buttons_.end() ? nullptr : &it->second;
}

int KestInput::GetState(int code) {
    const Button* b = Find(code);
    return (!b || disabled_) ? 0 : b->state;
}

bool KestInput::IsTriggered(int code) { return (GetState(code) & KEST_BS_TRIGGERED) != 0; }

int KestInput::GetHeldTime(int code) {
    const Button* b = Find(code);
    // The state is still non-zero in the Update that sees the release, so the full length of the
    // press can be read there: pressed at 1000 and released at 1250 gives 250. One Update later it
    // is 0.
    if (!b || disabled_ || b->state == 0) return 0;
    return now_ - b->press_time;
}

bool KestInput::IsAnyKeyPressed() { return !disabled_ && any_new_press_; }
bool KestInput::IsAnyKeyActive() { return !disabled_ && any_activity_; }

HRESULT KestInput::SetState(int code, int flags) {
    auto it = buttons_.find(code);
    // Lasts until the next Update, which computes the state afresh. previously_pressed is
    // untouched, so a forced state creates no press or release of its own.
    if (it != buttons_.end()) it->second.state = flags;
    return S_OK;
}

const POINT* KestInput::GetMousePosition() { return &mouse_pos_; }
bool KestInput::IsMouseMoved() { return mouse_moved_; }
void KestInput::DisableThisFrame() { disabled_ = true; }
bool KestInput::IsDisabled() { return disabled_; }

bool KestInput::IsKeyAllowed(int virtual_key) const {
    // AddKey accepts any int, so this range test is also what keeps Update inside its 256-entry
    // arrays.
    return virtual_key >= 0 && virtual_key < 256 && allowed_[virtual_key];
}

int KestInput::SampleKey(int key, bool allowed, int wheel, const int* mouse_buttons) {
    if (!allowed) {
        // Presses made during the blackout are consumed, not kept.
        platform::GetAsyncKeyState(key);
        return 0;
    }
    switch (key) {
        // The wheel codes 136 and 137 lie inside the allowed range 96 to 137; otherwise Update
        // would never ask for them.
        case KEST_VB_WHEEL_UP: return wheel > 0 ? 0x8000 : 0;
        case KEST_VB_WHEEL_DOWN: return wheel < 0 ? 0x8000 : 0;
        case VK_LBUTTON:
        case VK_RBUTTON:
        case VK_MBUTTON: {
            int flags = mouse_buttons[key == VK_LBUTTON ? 0 : key == VK_RBUTTON ? 1 : 2];
            int sample = 0;
            if (flags & (0x1 | 0x8)) sample = 0x8000;
            if (flags & 0x2) sample = 1;  // a release this frame still counts once
            return sample;
        }
        default:
            // The extra high bits do no harm, as Update tests only 0x8000 and 0x1.
            return int(platform::GetAsyncKeyState(key));  // sign-extended
    }
}

void KestInput::Update(bool active) {
    int t;
    if (IGCounter* clock = KestIfSingleton<IGCounter>::GetSingleton(KEY_InputCounter)) {
        t = clock->GetTotal();
    } else {
        // No time base installed: the same clock it would read.
        t = int(platform::TimeGetTime());
    }
    any_new_press_ = false;
    any_activity_ = false;
    disabled_ = false;
    if (!active) last_inactive_ = t;
    // The unsigned difference stays right when the clock wraps: from 0xFFFFFFF0 to 0x10 is 32 ms.
    // In an inactive Update it is 0, so that Update is blocked too.
    const bool allowed = uint32_t(t) - uint32_t(last_inactive_) >= uint32_t(kBlackoutMs);
    now_ = t;

    IGMouse* mouse = KestIfSingleton<IGMouse>::GetSingleton(KEY_Mouse);
    prev_mouse_pos_ = mouse_pos_;
    if (mouse) {
        // Without a mouse or a position the old one is kept, which then reads as not moved.
        if (const POINT* p = mouse->GetCursorPosition()) mouse_pos_ = *p;
    }
    mouse_moved_ = mouse_pos_.x != prev_mouse_pos_.x || mouse_pos_.y != prev_mouse_pos_.y;

    int wheel = 0;
    int mouse_buttons[3] = {0, 0, 0};
    if (mouse) {
        wheel = mouse->GetWheel();
        for (int i = 0; i < 3; ++i) mouse_buttons[i] = mouse->GetButton(i);
    }

    // Each key is sampled once per Update and shared by its buttons.
    int samples[256];
    // Reading a key can consume its press mark, so a second read for another button, such as code
    // VK_UP after KEST_VB_UP, could miss a short tap. An entry of samples is valid only once its
    // flag here is set.
    bool sampled[256] = {};
    for (auto& [code, b] : buttons_) {
        bool pressed = false;
        for (int key : b.keys) {
            if (!IsKeyAllowed(key)) continue;
            if (!sampled[key]) {
                samples[key] = SampleKey(key, allowed, wheel, mouse_buttons);
                sampled[key] = true;
            }
            if (samples[key] & (0x8000 | 0x1)) pressed = true;
        }

        const int p = b.previously_pressed;
        const int n = pressed ? 1 : 0;
        if (n) any_activity_ = true;
        if (p && n) {
            b.state = KEST_BS_HELD;
            if (b.repeat_switch == 1) {
                const int held = now_ - b.press_time;
                const int c = b.repeat_count;
                // With delay 400 and interval 150, the first repeat comes at a held time above 400
                // and the next above 550. If a slow frame jumps to 1000, one step fires and the
                // count becomes 600 / 150 + 1 = 5, so the next needs more than 1150. An interval
                // of zero or less must not reach the division and just adds one.
                if (c <= 0 && held > repeat_delay_) {
                    b.state = KEST_BS_HELD | KEST_BS_TRIGGERED;
                    b.repeat_count = 1;
                } else if (c > 0 && held > repeat_delay_ + repeat_interval_ * c) {
                    b.state = KEST_BS_HELD | KEST_BS_TRIGGERED;
                    // Missed steps are skipped, not queued.
                    b.repeat_count = repeat_interval_ > 0
                                         ? int(uint32_t(held - repeat_delay_) / uint32_t(repeat_interval_)) + 1
                                         : c + 1;
                }
            }
        } else if (p && !n) {
            // A blackout ends up here as well, since held keys then sample as 0. A key still down
            // when it ends counts as a new press.
            b.state = KEST_BS_RELEASED;
            b.repeat_count = 0;
            any_activity_ = true;
        } else if (!p && n) {
            b.state = KEST_BS_HELD | KEST_BS_TRIGGERED | KEST_BS_PRESSED;
            b.press_time = now_;
            b.repeat_count = 0;
            any_new_press_ = true;
        } else {
            b.state = 0;
        }
        b.previously_pressed = n;
    }
}
