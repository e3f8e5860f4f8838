/*
 * Sends message boxes and debugger text through one shared hook table, read at each call, with the
 * platform as fallback.
 */
#include "core/diag_hooks.h"

#include "core/diag.h"
#include "platform/window_system.h"

KestDiagHooks& GetDiagHooks() {
    static KestDiagHooks hooks;
    return hooks;
}

int KestShowMessageBox(const char* text, const char* caption, unsigned flags) {
    const bool hooked = GetDiagHooks().message_box != nullptr;
    const int answer =
        hooked ? GetDiagHooks().message_box(text, caption, flags) : ShowLoggedMessageBox(nullptr, text, caption, flags);
    // Told after the box is answered; a hooked box skips ShowLoggedMessageBox, so on_stderr is
    // false.
    TellFaultWatches({text ? text : "", !hooked});
    return answer;
}

void KestDebugOutput(const char* text) {
    if (GetDiagHooks().debug_output) {
        GetDiagHooks().debug_output(text);
        return;
    }
    platform::OutputDebugStringA(text ? text : "");
}
