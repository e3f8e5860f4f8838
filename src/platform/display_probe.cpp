#include "platform/display_probe.h"

#include <SDL.h>

#include <cstdlib>
#include <cstring>

#include "platform/device_notice.h"

namespace platform {
namespace {

const char* NonEmptyEnv(const char* name) {
    const char* v = std::getenv(name);
    return v && *v ? v : nullptr;
}

// Starts SDL's video with the drivers the environment allows and stops it
// again; the driver that opened, or empty with SDL's reason in `error`.
std::string TryVideo(std::string* error) {
    std::string driver;
    QuietStandardError quiet;
    if (SDL_InitSubSystem(SDL_INIT_VIDEO) == 0) {
        if (const char* d = SDL_GetCurrentVideoDriver()) driver = d;
        SDL_QuitSubSystem(SDL_INIT_VIDEO);
    } else if (error) {
        *error = SDL_GetError();
    }
    // Video start-up also connects to D-Bus; only a full stop lets it go.
    if (SDL_WasInit(SDL_INIT_EVERYTHING) == 0) SDL_Quit();
    return driver;
}

}  // namespace

bool IsOffscreenVideoDriver(const char* driver) {
    return !driver || std::strcmp(driver, "dummy") == 0 || std::strcmp(driver, "offscreen") == 0 ||
           std::strcmp(driver, "evdev") == 0;
}

std::string VideoDriverName() {
    if (SDL_WasInit(SDL_INIT_VIDEO))
        if (const char* d = SDL_GetCurrentVideoDriver()) return d;
    const char* named = NonEmptyEnv("SDL_VIDEODRIVER");
    return named ? named : "";
}

bool ProbeDisplay(std::string* why) {
    if (const char* named = NonEmptyEnv("SDL_VIDEODRIVER")) {
        // The user's choice, but one that opens: otherwise the program would
        // run on with no window, and no quit signal would ever be read.
        std::string error;
        if (!TryVideo(&error).empty()) return true;
        if (why) {
            for (char& c : error)
                if (c == '\n' || c == '\r') c = ' ';
            *why = std::string("brume: the video driver \"") + named + "\" (SDL_VIDEODRIVER) cannot open";
            if (!error.empty()) *why += " (" + error + ")";
            *why += "; to run without a window, set SDL_VIDEODRIVER=dummy";
        }
        return false;
    }
    const std::string driver = TryVideo(nullptr);
    if (!driver.empty() && !IsOffscreenVideoDriver(driver.c_str())) return true;
    if (why) {
        const char* x11 = NonEmptyEnv("DISPLAY");
        const char* wayland = NonEmptyEnv("WAYLAND_DISPLAY");
        std::string missing;
        if (!x11 && !wayland) {
            missing = "no display (neither DISPLAY nor WAYLAND_DISPLAY is set)";
        } else {
            missing = "cannot open the display";
            if (x11) missing += std::string(" DISPLAY=") + x11;
            if (wayland) missing += std::string(" WAYLAND_DISPLAY=") + wayland;
        }
        *why = "brume: " + missing + "; to run without a window, set SDL_VIDEODRIVER=dummy";
    }
    return false;
}

}  // namespace platform
