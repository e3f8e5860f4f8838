/*
 * Draws into 32-bit pixel surfaces and brings the result to the screen by one of two routes.
 * BitBlt, StretchBlt and FillRect clip their work and widen the surface's touched rectangle, which
 * the release calls read to send only the changed part onward. On the window route, GetWindowDC
 * lends out SDL's window surface and ReleaseWindowDC shows it. On the texture route the order is
 * Init, CreateTexture, drawing between GetDC and ReleaseDC, then Present; drawing lands in a
 * memory copy until ReleaseDC uploads it. Both routes add to one present counter.
 */
#include "platform/presenter.h"

#include <SDL.h>

#include <algorithm>
#include <cstring>

namespace platform {
namespace {

// Right and bottom are exclusive, and an empty rectangle changes nothing. The first one replaces
// the zero default, which would otherwise stretch the union to the corner 0,0. After
// (10,10,20,20), adding (30,5,40,15) gives (10,5,40,20).
void Touch(HDC dc, int l, int t, int r, int b) {
    if (l >= r || t >= b) return;
    if (!dc->any_touched) {
        dc->touched = RECT{l, t, r, b};
        dc->any_touched = true;
        return;
    }
    dc->touched.left = std::min<int32_t>(dc->touched.left, l);
    dc->touched.top = std::min<int32_t>(dc->touched.top, t);
    dc->touched.right = std::max<int32_t>(dc->touched.right, r);
    dc->touched.bottom = std::max<int32_t>(dc->touched.bottom, b);
}

}  // namespace

// False means a missing surface or an empty size; a copy clipped away entirely still returns true
// and touches nothing.
bool BitBlt(HDC dst, int x, int y, int w, int h, HDC src, int sx, int sy) {
    if (!dst || !src || !dst->pixels || !src->pixels || w <= 0 || h <= 0) return false;
    // Clip against the source, then the destination, moving both origins.
    int64_t x0 = x, y0 = y, sx0 = sx, sy0 = sy, ww = w, hh = h;
    // A negative source start shifts the destination by the same amount and shortens the copy:
    // x=5, w=10, sx=-3 becomes x0=8, ww=7, sx0=0. The destination step can only raise sx0, so
    // neither origin is negative afterwards.
    if (sx0 < 0) { x0 -= sx0; ww += sx0; sx0 = 0; }
    if (sy0 < 0) { y0 -= sy0; hh += sy0; sy0 = 0; }
    if (x0 < 0) { sx0 -= x0; ww += x0; x0 = 0; }
    if (y0 < 0) { sy0 -= y0; hh += y0; y0 = 0; }
    // The far edges are cut last because the room left depends on the final origins.
    ww = std::min<int64_t>({ww, src->width - sx0, dst->width - x0});
    hh = std::min<int64_t>({hh, src->height - sy0, dst->height - y0});
    if (ww <= 0 || hh <= 0) return true;
    for (int64_t row = 0; row < hh; ++row) {
        std::memmove(dst->pixels + (y0 + row) * dst->pitch + x0, src->pixels + (sy0 + row) * src->pitch + sx0,
                     static_cast<size_t>(ww) * 4);
    }
    Touch(dst, static_cast<int>(x0), static_cast<int>(y0), static_cast<int>(x0 + ww), static_cast<int>(y0 + hh));
    return true;
}

bool StretchBlt(HDC dst, int x, int y, int w, int h, HDC src, int sx, int sy, int sw, int sh) {
    if (!dst || !src || !dst->pixels || !src->pixels || w <= 0 || h <= 0 || sw <= 0 || sh <= 0) return false;
    int x_begin = std::max(x, 0), x_end = std::min<int64_t>(int64_t(x) + w, dst->width);
    int y_begin = std::max(y, 0), y_end = std::min<int64_t>(int64_t(y) + h, dst->height);
    for (int dy = y_begin; dy < y_end; ++dy) {
        // The offset counts from the unclipped y, so clipping at the top doesn't shift the
        // scaling. With sh=2 and h=4, offsets 0,1,2,3 read source rows 0,0,1,1. Rows and columns
        // outside the source are skipped, leaving the old pixels there.
        int64_t syy = sy + (int64_t(dy - y) * sh) / h;
        if (syy < 0 || syy >= src->height) continue;
        uint32_t* out = dst->pixels + int64_t(dy) * dst->pitch;
        const uint32_t* in = src->pixels + syy * src->pitch;
        for (int dx = x_begin; dx < x_end; ++dx) {
            int64_t sxx = sx + (int64_t(dx - x) * sw) / w;
            if (sxx < 0 || sxx >= src->width) continue;
            out[dx] = in[sxx];
        }
    }
    Touch(dst, x_begin, y_begin, x_end, y_end);
    return true;
}

void FillRect(HDC dst, const RECT& r, uint32_t color) {
    if (!dst || !dst->pixels) return;
    int l = std::max<int32_t>(r.left, 0), t = std::max<int32_t>(r.top, 0);
    int rr = std::min<int32_t>(r.right, dst->width), b = std::min<int32_t>(r.bottom, dst->height);
    if (l >= rr || t >= b) return;
    for (int yy = t; yy < b; ++yy) std::fill_n(dst->pixels + int64_t(yy) * dst->pitch + l, rr - l, color);
    Touch(dst, l, t, rr, b);
}

namespace {
// Raised by ReleaseWindowDC when something was drawn, and by each Present that has a renderer.
uint64_t g_presents = 0;

struct WindowDC {
    SDL_Window* window = nullptr;
    DrawSurface dc;
};
// The one surface object behind GetWindowDC: each successful call overwrites it, so only one
// window surface can be out at a time.
WindowDC g_window_dc;
}  // namespace

HDC GetWindowDC(void* native_window) {
    auto* w = static_cast<SDL_Window*>(native_window);
    if (!w) return nullptr;
    SDL_Surface* s = SDL_GetWindowSurface(w);
    // The drawing functions write whole uint32_t pixels, so any other pixel size is refused.
    if (!s || s->format->BytesPerPixel != 4) return nullptr;
    // The lock is held until ReleaseWindowDC, so each successful call needs its release.
    if (SDL_MUSTLOCK(s)) SDL_LockSurface(s);
    g_window_dc.window = w;
    g_window_dc.dc = DrawSurface{};
    g_window_dc.dc.pixels = static_cast<uint32_t*>(s->pixels);
    g_window_dc.dc.width = s->w;
    g_window_dc.dc.height = s->h;
    // SDL gives the pitch in bytes, DrawSurface in pixels: 2560 becomes 640.
    g_window_dc.dc.pitch = s->pitch / 4;
    return &g_window_dc.dc;
}

void ReleaseWindowDC(void* native_window, HDC dc) {
    auto* w = static_cast<SDL_Window*>(native_window);
    if (!w || dc != &g_window_dc.dc) return;
    SDL_Surface* s = SDL_GetWindowSurface(w);
    // Unlocked before the update, since SDL surfaces must not be locked while they are being
    // copied.
    if (s && SDL_MUSTLOCK(s)) SDL_UnlockSurface(s);
    if (dc->any_touched) {
        SDL_Rect r{dc->touched.left, dc->touched.top, dc->touched.right - dc->touched.left,
                   dc->touched.bottom - dc->touched.top};
        SDL_UpdateWindowSurfaceRects(w, &r, 1);
        ++g_presents;
    }
    // Clears the pixel pointer too, so a handle kept after release draws nothing.
    g_window_dc = WindowDC{};
}

uint64_t PresentCount() { return g_presents; }

std::vector<DisplayMode> ListDisplayModes() {
    std::vector<DisplayMode> modes;
    // On failure SDL returns a negative count, the loop doesn't run and the list is empty.
    int n = SDL_GetNumDisplayModes(0);
    for (int i = 0; i < n; ++i) {
        SDL_DisplayMode m;
        if (SDL_GetDisplayMode(0, i, &m) != 0) continue;
        int bpp = SDL_BITSPERPIXEL(m.format);
        if (bpp == 24 && SDL_BYTESPERPIXEL(m.format) == 4) bpp = 32;  // XRGB8888 reports 24
        modes.push_back(DisplayMode{m.w, m.h, bpp, m.refresh_rate});
    }
    return modes;
}

TexturePresenter::~TexturePresenter() { Term(); }

bool TexturePresenter::Init(void* native_window) {
    Term();
    window_ = native_window;
    if (!window_) {
        error_ = "no window";
        return false;
    }
    auto* w = static_cast<SDL_Window*>(window_);
    SDL_Renderer* r = SDL_GetRenderer(w);
    // Paced by the screen: a frame is never shown faster than the screen
    // refreshes. Drivers without vertical sync (the headless one) present
    // at once.
    if (!r) r = SDL_CreateRenderer(w, -1, SDL_RENDERER_PRESENTVSYNC);
    if (!r) r = SDL_CreateRenderer(w, -1, 0);
    if (!r) r = SDL_CreateRenderer(w, -1, SDL_RENDERER_SOFTWARE);
    if (!r) {
        error_ = SDL_GetError();
        return false;
    }
    renderer_ = r;
    SDL_RendererInfo info{};
    // Asked of the renderer itself, since it may be one the window already had or one made without
    // the flag.
    vsync_ = SDL_GetRendererInfo(r, &info) == 0 && (info.flags & SDL_RENDERER_PRESENTVSYNC) != 0;
    textures_made_ = 0;
    return true;
}

// The order matters: ReleaseDC may still upload to the texture, and destroying the renderer first
// would free the texture before DropTexture does. Null checks make repeated calls harmless.
void TexturePresenter::Term() {
    ReleaseDC();
    DropTexture();
    if (renderer_) SDL_DestroyRenderer(static_cast<SDL_Renderer*>(renderer_));
    renderer_ = nullptr;
}

bool TexturePresenter::CreateTexture(int width, int height) {
    // A resize or a return to the window keeps the frame size: the renderer
    // scales the same texture into the new client area.
    if (texture_ && renderer_ && tex_w_ == width && tex_h_ == height) return true;
    DropTexture();
    if (!renderer_ || width <= 0 || height <= 0) {
        error_ = "no renderer";
        return false;
    }
    SDL_Texture* t = SDL_CreateTexture(static_cast<SDL_Renderer*>(renderer_), SDL_PIXELFORMAT_ARGB8888,
                                       SDL_TEXTUREACCESS_STREAMING, width, height);
    if (!t) {
        error_ = SDL_GetError();
        return false;
    }
    SDL_SetTextureScaleMode(t, SDL_ScaleModeLinear);
    texture_ = t;
    const size_t pixels = static_cast<size_t>(width) * static_cast<size_t>(height);
    if (!shadow_.Reset(pixels * 4)) {
        DropTexture();
        error_ = "no memory for the frame";
        return false;
    }
    ++textures_made_;
    tex_w_ = width;
    tex_h_ = height;
    // Opaque black, uploaded at once, because a new texture's content is undefined and Present may
    // run before any drawing.
    std::fill_n(Shadow(), pixels, 0xFF000000u);
    SDL_UpdateTexture(t, nullptr, Shadow(), width * 4);
    return true;
}

void TexturePresenter::DropTexture() {
    if (texture_) SDL_DestroyTexture(static_cast<SDL_Texture*>(texture_));
    texture_ = nullptr;
    tex_w_ = tex_h_ = 0;
    shadow_.Reset(0);
}

bool EnterFullscreen(void* native_window, bool desktop, int width, int height, int refresh_rate) {
    auto* w = static_cast<SDL_Window*>(native_window);
    if (!w) return false;
    if (desktop) return SDL_SetWindowFullscreen(w, SDL_WINDOW_FULLSCREEN_DESKTOP) == 0;
    SDL_DisplayMode want{};
    want.w = width;
    want.h = height;
    want.refresh_rate = refresh_rate;
    SDL_DisplayMode got{};
    // When no mode fits, the window's present mode stays set and full screen is still tried.
    if (SDL_GetClosestDisplayMode(0, &want, &got)) SDL_SetWindowDisplayMode(w, &got);
    return SDL_SetWindowFullscreen(w, SDL_WINDOW_FULLSCREEN) == 0;
}

bool LeaveFullscreen(void* native_window) {
    auto* w = static_cast<SDL_Window*>(native_window);
    return w && SDL_SetWindowFullscreen(w, 0) == 0;
}

bool TexturePresenter::SetFullscreen(bool fullscreen, bool keep_mode, int width, int height, int refresh_rate) {
    if (!fullscreen) return LeaveFullscreen(window_);
    return EnterFullscreen(window_, keep_mode, width, height, refresh_rate);
}

HDC TexturePresenter::GetDC() {
    // One surface at a time: a second GetDC before ReleaseDC gets null.
    if (!texture_ || dc_out_) return nullptr;
    dc_ = DrawSurface{};
    dc_.pixels = Shadow();
    dc_.width = tex_w_;
    dc_.height = tex_h_;
    dc_.pitch = tex_w_;
    dc_out_ = true;
    return &dc_;
}

void TexturePresenter::ReleaseDC() {
    if (!dc_out_) return;
    dc_out_ = false;
    if (!texture_ || !dc_.any_touched) return;
    const RECT& t = dc_.touched;
    SDL_Rect r{t.left, t.top, t.right - t.left, t.bottom - t.top};
    // The source starts at the first touched pixel but keeps the full row pitch. For a 640-wide
    // texture touched from (10,2), that is pixel 1290 with 2560 bytes per row.
    SDL_UpdateTexture(static_cast<SDL_Texture*>(texture_), &r, Shadow() + int64_t(t.top) * tex_w_ + t.left,
                      tex_w_ * 4);
}

bool TexturePresenter::Present(const RECT* dst, int frame_width, int frame_height) {
    auto* r = static_cast<SDL_Renderer*>(renderer_);
    if (!r) return false;
    SDL_SetRenderDrawColor(r, 0, 0, 0, 255);
    SDL_RenderClear(r);
    // Without a texture the cleared black screen is still shown and counted.
    if (texture_) {
        // A frame smaller than the texture uses only its top-left part; a larger one is limited to
        // the texture's size.
        SDL_Rect src{0, 0, std::min(frame_width, tex_w_), std::min(frame_height, tex_h_)};
        SDL_Rect d;
        SDL_Rect* dp = nullptr;
        if (dst) {
            d = SDL_Rect{dst->left, dst->top, dst->right - dst->left, dst->bottom - dst->top};
            dp = &d;
        }
        SDL_RenderCopy(r, static_cast<SDL_Texture*>(texture_), &src, dp);
    }
    SDL_RenderPresent(r);
    ++g_presents;
    return true;
}

}  // namespace platform
