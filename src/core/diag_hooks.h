// The channels through which core code reports before the diagnostic
// channels proper are installed; they replace these hooks when they start.
#pragma once
#include <string>

struct KestDiagHooks {
    // Shows a message box (Shift-JIS text and caption); returns the button id.
    int (*message_box)(const char* text, const char* caption, unsigned flags) = nullptr;
    // Writes to the debugger output.
    void (*debug_output)(const char* text) = nullptr;
};

KestDiagHooks& GetDiagHooks();

int KestShowMessageBox(const char* text, const char* caption, unsigned flags = 0);
void KestDebugOutput(const char* text);
// The trace channel does nothing in this build.
inline void KestTrace(const char*, ...) {}
