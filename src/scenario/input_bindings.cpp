// The action buttons that the player, the director and the application
// read instead of raw keys.
#include <cstring>

#include "core/class_ids.h"
#include "core/input.h"
#include "core/instance_mng.h"
#include "scenario/scenario.h"
#include "store/cdb_node.h"

namespace {

enum : int {
    kMouseRight = 2,
    kMouseMiddle = 4,
};

// Action buttons named by the mouse-button settings.
struct NamedAction {
    const char* name;
    int code;
};
constexpr NamedAction kNamedActions[] = {
    {"system_menu", 0x10000013}, {"window_hide", 0x10000017}, {"message_skip", 0x10000012},
    {"skip_to_menu", 0x10000018}, {"autoplay", 0x10000019},   {"mute_switch", 0x1000001a},
};

// Adds the mouse button to the action the setting names, beside the keys that action already has.
// A missing setting or an unknown name adds nothing.
void BindMouseButton(IGInput* input, IGCDBNode* global, const char* setting, int key) {
    if (!global) return;
    IGCDBDataString* text = global->FindDataString(setting);
    if (!text) return;
    const char* value = text->GetValue();
    for (const NamedAction& action : kNamedActions) {
        if (std::strcmp(value, action.name) == 0) {
            input->AddKey(action.code, key);
            return;
        }
    }
}

}  // namespace

// The order matters: the old keys are removed first, then the defaults are added, then the mouse
// settings on top, so a changed setting does not leave its former binding behind.
HRESULT KestScenario::BindInputActions() {
    IGInput* input = KestIfSingleton<IGInput>::GetSingleton(KEY_Input);
    if (!input) return S_OK;
    // 0x1000001b is left bound: calling this again appends its keys again.
    for (int code : {0x10000011, 0x10000010, 0x10000020, 0x10000014, 0x10000015, 0x10000016, 0x10000018,
                     0x10000019, 0x10000013, 0x10000012, 0x10000017, 0x1000001a})
        input->RemoveButton(code);
    for (int code : {0x10000010, 0x10000015, 0x10000016}) input->SetRepeatEnabled(code, true);
    for (int code : {0x10000011, 0x10000020, 0x10000014, 0x10000018, 0x10000019, 0x10000013, 0x10000012,
                     0x10000017, 0x1000001a})
        input->SetRepeatEnabled(code, false);

    // Pairs of action and key. An action may have several keys and a key several actions: 27
    // drives both 0x10000020 and 0x1000001b.
    static constexpr int kDefaultKeys[][2] = {
        {0x10000010, 13},  {0x10000010, 1},   {0x10000020, 27},  {0x10000020, 2},
        {0x1000001b, 27},  {0x1000001b, 109}, {0x1000001b, 107}, {0x10000012, 17},
        {0x10000012, 96},  {0x10000017, 32},  {0x10000017, 107}, {0x10000018, 9},
    };
    for (const auto& binding : kDefaultKeys) input->AddKey(binding[0], binding[1]);

    // The right button, key 2, already drives 0x10000020 by default; set to "system_menu" it
    // drives 0x10000013 too. That action, 0x10000019 and 0x1000001a have no default key and get
    // one here only from these settings.
    BindMouseButton(input, global_.get(), "config/key_config/right_button", kMouseRight);
    BindMouseButton(input, global_.get(), "config/key_config/middle_button", kMouseMiddle);
    return S_OK;
}
