// Preloaded into the program an end-to-end run starts: a SIGTERM comes
// while the program makes its first message box, as the box's window (the
// one window it makes without a taskbar entry) is asked for: after the
// box's look at the signals that came before it, before the box's loop
// looks for any.
#include <SDL2/SDL_video.h>
#include <dlfcn.h>
#include <signal.h>

extern "C" SDL_Window* SDL_CreateWindow(const char* title, int x, int y, int w, int h, Uint32 flags) {
    using Create = SDL_Window* (*)(const char*, int, int, int, int, Uint32);
    static const Create real = reinterpret_cast<Create>(::dlsym(RTLD_NEXT, "SDL_CreateWindow"));
    static bool raised = false;
    if ((flags & SDL_WINDOW_SKIP_TASKBAR) && !raised) {
        raised = true;
        ::raise(SIGTERM);
    }
    return real(title, x, y, w, h, flags);
}
