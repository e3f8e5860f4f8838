// Plain message-box and debugger output for core code that reports with a
// caption of its own; by default they go to the window system's message box
// and debugger output, and a test may take them over.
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
