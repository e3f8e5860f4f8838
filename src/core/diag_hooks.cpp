#include "core/diag_hooks.h"

#include <cstdio>

KestDiagHooks& GetDiagHooks() {
    static KestDiagHooks hooks;
    return hooks;
}

int KestShowMessageBox(const char* text, const char* caption, unsigned flags) {
    if (GetDiagHooks().message_box) return GetDiagHooks().message_box(text, caption, flags);
    std::fprintf(stderr, "[%s] %s\n", caption ? caption : "", text ? text : "");
    return 1;
}

void KestDebugOutput(const char* text) {
    if (GetDiagHooks().debug_output) {
        GetDiagHooks().debug_output(text);
        return;
    }
    std::fputs(text ? text : "", stderr);
}
