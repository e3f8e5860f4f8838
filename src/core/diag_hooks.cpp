#include "core/diag_hooks.h"

#include "core/diag.h"
#include "platform/window_system.h"

KestDiagHooks& GetDiagHooks() {
    static KestDiagHooks hooks;
    return hooks;
}

int KestShowMessageBox(const char* text, const char* caption, unsigned flags) {
    if (GetDiagHooks().message_box) return GetDiagHooks().message_box(text, caption, flags);
    return ShowLoggedMessageBox(nullptr, text, caption, flags);
}

void KestDebugOutput(const char* text) {
    if (GetDiagHooks().debug_output) {
        GetDiagHooks().debug_output(text);
        return;
    }
    platform::OutputDebugStringA(text ? text : "");
}
