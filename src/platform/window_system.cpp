// The window system's state and its start and stop.
#include "platform/window_system_state.h"

#include <dlfcn.h>
#include <link.h>
#include <unistd.h>

#include <algorithm>
#include <string>
#include <vector>

#include "platform/display_probe.h"
#include "platform/outside_wait.h"

namespace platform {

using namespace windowing;

namespace windowing {

State& S() {
    static State* state = new State;  // lives to the very end of the process
    return *state;
}

HWND ToHwnd(Window* w) { return reinterpret_cast<HWND>(w); }
Window* Live(HWND hwnd) {
    auto* w = reinterpret_cast<Window*>(hwnd);
    return (w && S().windows.count(w)) ? w : nullptr;
}

bool Due(uint32_t now, uint32_t due) { return static_cast<int32_t>(now - due) >= 0; }

}  // namespace windowing

// ---- Start and stop

namespace {

// Every library loaded now stays loaded until the process is gone. SDL
// unloads the display's GL driver as it quits, and the blocks the driver
// keeps from its own data would be left with nothing pointing at them.
void KeepLibrariesLoaded() {
    std::vector<std::string> names;
    ::dl_iterate_phdr(
        [](dl_phdr_info* info, size_t, void* out) {
            auto* found = static_cast<std::vector<std::string>*>(out);
            if (info->dlpi_name && *info->dlpi_name) found->push_back(info->dlpi_name);
            return 0;
        },
        &names);
    // Not within the walk, which holds the loader's lock.
    for (const std::string& name : names) ::dlopen(name.c_str(), RTLD_LAZY | RTLD_NOLOAD);
}

}  // namespace

bool InitWindowSystem() {
    State& s = S();
    if (s.sdl_started) return true;
    if (s.sdl_failed) return false;
    SDL_SetHint(SDL_HINT_QUIT_ON_LAST_WINDOW_CLOSE, "0");
    SDL_SetHint(SDL_HINT_MOUSE_FOCUS_CLICKTHROUGH, "1");
    // SDL would minimise a full-screen window that loses the keyboard, after
    // the program was told and had left full screen to stay on the screen as
    // a window: the game vanished. Set over the environment too, as nothing
    // here would bring the window back.
    SDL_SetHintWithPriority(SDL_HINT_VIDEO_MINIMIZE_ON_FOCUS_LOSS, "0", SDL_HINT_OVERRIDE);
    // Window surfaces (the unscaled frame, every message box) are plain
    // window-system images: SDL would put each behind an OpenGL texture,
    // a software GL on many machines, whose start and end alone took most
    // of a second of a box and of the quit after a signal.
    SDL_SetHint(SDL_HINT_FRAMEBUFFER_ACCELERATION, "0");
    if (SDL_InitSubSystem(SDL_INIT_VIDEO) != 0) {
        // No display: carry on without one rather than not at all.
        SDL_SetHint(SDL_HINT_VIDEODRIVER, "dummy");
        if (SDL_InitSubSystem(SDL_INIT_VIDEO) != 0) {
            s.sdl_failed = true;
            return false;
        }
    }
    s.sdl_started = true;
    s.sdl_owner = ::getpid();
    const char* driver = SDL_GetCurrentVideoDriver();
    s.sdl_waits = driver && SDL_strcmp(driver, "dummy") != 0 && SDL_strcmp(driver, "offscreen") != 0;
    return true;
}

void ShutdownWindowSystem() {
    State& s = S();
    while (!s.windows.empty()) {
        Window* w = *s.windows.begin();
        if (!DestroyWindow(ToHwnd(w))) {
            s.windows.erase(w);
            delete w;
        }
    }
    s.queue.clear();
    s.quit_posted = false;
    s.timers.clear();
    s.one_shots.clear();
    for (HANDLE e : s.events) delete e;
    s.events.clear();
    s.capture = nullptr;
    s.foreground = nullptr;
    s.cursor = nullptr;
    s.show_count = 0;
    for (auto& [id, c] : s.system_cursors) {
        if (c->sdl) SDL_FreeCursor(c->sdl);
        delete c;
    }
    s.system_cursors.clear();
    for (auto& k : s.async_keys) k = KeyState{};
    std::fill(std::begin(s.sync_keys), std::end(s.sync_keys), false);
    s.classes.clear();
    s.class_names.clear();
    s.cursor_pos_known = false;
    if (s.sdl_started) {
        SDL_QuitSubSystem(SDL_INIT_VIDEO);
        SDL_Quit();
        s.sdl_started = false;
    }
}

void EndWindowSystemForExit() {
    State& s = S();
    // A forked child has none of SDL's threads to wait for.
    if (!s.sdl_started || s.sdl_owner != ::getpid()) return;
    // Every subsystem: the sound device's thread is ended with the display
    // connection and the threads of its drivers.
    KeepLibrariesLoaded();
    {
        OutsideWait ending("SDL to end (the sound device's and the display's threads)");
        SDL_Quit();
    }
    s.sdl_started = false;
}

bool IsHeadless() {
    if (!InitWindowSystem()) return true;
    return IsOffscreenVideoDriver(SDL_GetCurrentVideoDriver());
}

}  // namespace platform
