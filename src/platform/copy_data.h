// WM_COPYDATA from another program, carried by a local stand-in: a
// UNIX-domain stream socket. Each connection's bytes, once the sender
// closes it, reach the window's procedure as one WM_COPYDATA whose
// COPYDATASTRUCT holds them.
#pragma once
#include <cstddef>
#include <string>

#include "platform/win_types.h"

namespace platform {

// $BRUME_DEBUG_SOCKET, else "brume_debug-<uid>.sock" in the runtime folder.
std::string CopyDataSocketPath();
// Starts taking data for the window at path (a socket left there by an
// earlier run is replaced; any other file is not). False when it cannot.
bool ListenForCopyData(HWND hwnd, const char* path);
// Stops taking data for the window and removes its socket.
void StopCopyData(HWND hwnd);
// Takes in what senders wrote and delivers every closed connection's
// bytes; the message pump calls it.
void PollCopyData();
// The sender's side: connects, writes the bytes and closes.
bool SendCopyData(const char* path, const void* data, size_t size);

}  // namespace platform
