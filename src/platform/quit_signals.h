// SIGTERM, SIGINT and SIGHUP (the terminal the program was started from
// closed; left ignored when it was at the start, as under nohup) as a
// request to quit. The handler only counts the signal (a lock-free atomic,
// safe in a handler); the frame loop's pump turns a new count into the
// quit message, and a message box open at the time (or being made, or
// opened later) answers at once, so the normal quit runs within a frame's
// wait, whatever the program was showing. Both loops wait in short
// slices, so no wake-up is needed. On the way out a second signal ends the
// process once the program's data is written (platform/outside_wait.h); a
// third ends it at once, in the handler, with status 1.
#pragma once

namespace platform {

// Installs the handlers (once; later calls do nothing). Before SDL starts:
// SDL then keeps its own off, since the signals are no longer at default.
void CatchQuitSignals();

// Signals caught so far.
int QuitSignalCount();

// Notes a quit signal as the handler does (tests).
void RaiseQuitSignalForTest();

}  // namespace platform
