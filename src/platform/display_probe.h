// Whether the program has a display to open its window on. SDL quietly falls
// back to an off-screen driver when it finds none, and a program started
// over SSH would then play into nothing; the entry asks first and refuses.
#pragma once
#include <string>

namespace platform {

// True for SDL's drivers that show nothing to anyone ("dummy", "offscreen",
// and "evdev", the dummy display with console input).
bool IsOffscreenVideoDriver(const char* driver);

// True when the video driver the user named (SDL_VIDEODRIVER, e.g. "dummy"
// for headless runs) opens, or, with none named, SDL opens a real display.
// Otherwise false, with `why` set to the one line to show: the driver that
// failed or what is missing, and how to run headless. Leaves SDL's video
// stopped either way.
bool ProbeDisplay(std::string* why);

// The video driver in use, else the one SDL_VIDEODRIVER names, else empty.
std::string VideoDriverName();

}  // namespace platform
