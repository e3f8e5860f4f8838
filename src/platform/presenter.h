// Presentation of the software-drawn frame. Two paths stand in for the
// original platform's: a window surface that frames are copied into 1:1
// (the "GDI" path), and a renderer with one linear-filtered streaming
// texture scaled into the client area (the "Direct3D 9" path).
#pragma once
#include <cstdint>
#include <string>
#include <vector>

#include "platform/large_block.h"
#include "platform/win_types.h"

namespace platform {

// A pixel surface that can be drawn into: 32-bit 0xAARRGGBB (or XRGB).
struct DrawSurface {
    uint32_t* pixels = nullptr;
    int width = 0;
    int height = 0;
    int pitch = 0;  // in pixels
    // Union of what was written since the surface was handed out.
    RECT touched{0, 0, 0, 0};
    bool any_touched = false;
};
using HDC = DrawSurface*;

// Copies w x h pixels, clipped to both surfaces.
bool BitBlt(HDC dst, int x, int y, int w, int h, HDC src, int sx, int sy);
// Nearest-pixel stretch of a source rectangle onto a destination one.
bool StretchBlt(HDC dst, int x, int y, int w, int h, HDC src, int sx, int sy, int sw, int sh);
// Fills a rectangle, clipped to the surface.
void FillRect(HDC dst, const RECT& rect, uint32_t color);

// The window's own surface (the 1:1 path); null when it has none.
HDC GetWindowDC(void* native_window);
// Shows what was drawn since GetWindowDC and gives the surface back.
void ReleaseWindowDC(void* native_window, HDC dc);

// Frames shown on screen by either path since the process started.
uint64_t PresentCount();

struct DisplayMode {
    int width = 0;
    int height = 0;
    int bits_per_pixel = 0;
    int refresh_rate = 0;
};
// The display's modes, as the system lists them.
std::vector<DisplayMode> ListDisplayModes();

// Full screen over the unchanged desktop (desktop) or in the display mode
// closest to width x height; and back to a window.
bool EnterFullscreen(void* native_window, bool desktop, int width, int height, int refresh_rate);
bool LeaveFullscreen(void* native_window);

// The scaled path: a renderer with one streaming texture.
class TexturePresenter {
public:
    TexturePresenter() = default;
    ~TexturePresenter();
    TexturePresenter(const TexturePresenter&) = delete;
    TexturePresenter& operator=(const TexturePresenter&) = delete;

    // False when no renderer can be made for the window. The renderer waits
    // for the screen's refresh at each present where the driver can.
    bool Init(void* native_window);
    void Term();
    bool HasRenderer() const { return renderer_ != nullptr; }
    bool VSync() const { return vsync_; }

    // Makes the frame texture, or keeps the one held when it has this size
    // already (its content stays); false with a reason in error().
    bool CreateTexture(int width, int height);
    // Textures made since Init.
    int TexturesMade() const { return textures_made_; }
    void DropTexture();
    bool HasTexture() const { return texture_ != nullptr; }
    int TextureWidth() const { return tex_w_; }
    int TextureHeight() const { return tex_h_; }

    // Full screen over the desktop (keep_mode) or in a display mode of the
    // frame's size.
    bool SetFullscreen(bool fullscreen, bool keep_mode, int width, int height, int refresh_rate);

    // A surface over the texture's pixels; what is drawn into it reaches the
    // texture at ReleaseDC (only the touched part is uploaded).
    HDC GetDC();
    void ReleaseDC();

    // Clears to black and draws the texture into dst (null: the whole
    // output) with linear filtering, then shows it.
    bool Present(const RECT* dst, int frame_width, int frame_height);

    const std::string& error() const { return error_; }

private:
    void* window_ = nullptr;
    void* renderer_ = nullptr;
    void* texture_ = nullptr;
    int tex_w_ = 0;
    int tex_h_ = 0;
    int textures_made_ = 0;
    bool vsync_ = false;
    uint32_t* Shadow() const { return static_cast<uint32_t*>(shadow_.data()); }

    LargeBuffer shadow_;  // the texture's content, kept on our side
    DrawSurface dc_{};
    bool dc_out_ = false;
    std::string error_;
};

}  // namespace platform
