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

}  // namespace

bool IsOffscreenVideoDriver(const char* driver) {
    return !driver || std::strcmp(driver, "dummy") == 0 || std::strcmp(driver, "offscreen") == 0 ||
           std::strcmp(driver, "evdev") == 0;
}

bool ProbeDisplay(std::string* why) {
    if (NonEmptyEnv("SDL_VIDEODRIVER")) return true;
    std::string driver;
    {
        QuietStandardError quiet;
        if (SDL_InitSubSystem(SDL_INIT_VIDEO) == 0) {
            if (const char* d = SDL_GetCurrentVideoDriver()) driver = d;
            SDL_QuitSubSystem(SDL_INIT_VIDEO);
        }
        // Video start-up also connects to D-Bus; only a full stop lets it go.
        if (SDL_WasInit(SDL_INIT_EVERYTHING) == 0) SDL_Quit();
    }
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
