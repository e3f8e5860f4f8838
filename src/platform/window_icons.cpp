// Window icons made from pixels.
#include "platform/window_system_state.h"

#include <cstring>

namespace platform {

using namespace windowing;

// Expects rows packed without gaps and copies the pixels; the caller frees the icon with
// DestroyIcon. If SDL cannot make the surface, the icon is still returned, without one.
HICON CreateIconFromPixels(int width, int height, const uint32_t* argb) {
    if (width <= 0 || height <= 0 || !argb) return nullptr;
    auto* icon = new HICON__;
    icon->surface = SDL_CreateRGBSurfaceWithFormat(0, width, height, 32, SDL_PIXELFORMAT_ARGB8888);
    if (icon->surface) {
        // Copied row by row, as the surface's pitch may exceed width * 4.
        for (int row = 0; row < height; ++row)
            std::memcpy(static_cast<uint8_t*>(icon->surface->pixels) + row * icon->surface->pitch,
                        argb + static_cast<size_t>(row) * static_cast<size_t>(width), static_cast<size_t>(width) * 4);
    }
    return icon;
}

bool DestroyIcon(HICON icon) {
    if (!icon) return false;
    // Windows drop the icon before it is freed, so none keeps a dangling pointer.
    for (Window* w : S().windows) {
        if (w->icon_big == icon) w->icon_big = nullptr;
        if (w->icon_small == icon) w->icon_small = nullptr;
    }
    if (icon->surface) SDL_FreeSurface(icon->surface);
    delete icon;
    return true;
}

}  // namespace platform
