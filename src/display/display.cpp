/*
 * Runs the program's display: Present advances the job tree by a frame, applies pending changes
 * and brings the frame picture to the window, either straight to its DC or through the scaling
 * presenter. The setters only record requested values; Present compares them with the applied ones
 * and does the work, so a change made during a frame takes effect in the same call. Areas to
 * redraw gather in the invalid_ fields from the setters, window messages and the frame's dirty
 * rects until a Present draws them. Init must come first, as it makes the window link and the
 * first mode set; a mode change pumps messages, so OnWindowMessage can run in the middle of one.
 */
#include "display/display.h"

#include <algorithm>
#include <cstdlib>

#include "core/builtin_factories.h"
#include "core/diag.h"
#include "core/geometry.h"
#include "core/instance_mng.h"
#include "core/root_job.h"
#include "core/sjis.h"
#include "display/bg.h"
#include "display/bg_store.h"
#include "display/draw_target.h"
#include "display/multi_rects.h"
#include "display/scene_fader.h"
#include "platform/clock.h"
#include "platform/input_script.h"
#include "platform/large_block.h"
#include "platform/presenter.h"
#include "platform/window_system.h"

KEST_BUILTIN_FACTORY(KestDisplayDx9);

namespace {

constexpr uint32_t kWhite = 0xFFFFFFFFu;
constexpr uint32_t kBlack = 0xFF000000u;
constexpr DWORD kWindowStyle = 0x12CB0000u;
constexpr DWORD kFullScreenStyle = 0x92000000u;

int Width(const RECT& r) { return r.right - r.left; }
int Height(const RECT& r) { return r.bottom - r.top; }

// A surface over a picture's own pixels.
platform::DrawSurface SurfaceOf(IGBg* bg) {
    platform::DrawSurface s;
    int32_t w = 0, h = 0;
    // With no picture or no size the default surface is returned; Present tests its pixels before
    // drawing.
    if (!bg || FAILED(bg->GetSize(&w, &h))) return s;
    s.pixels = bg->GetBits();
    s.width = w;
    s.height = h;
    s.pitch = bg->GetPitch() / 4;  // the picture keeps its pitch in bytes
    return s;
}

// Fills rect, clipped to the update area, when something is left.
void FillBand(platform::HDC dc, const RECT& band, const RECT& update, uint32_t color) {
    RECT r;
    if (band.left < band.right && band.top < band.bottom && IntersectRect(r, band, update)) platform::FillRect(dc, r, color);
}

// Depth scores of display modes for a requested depth; 0 for a depth that
// is acceptable without preference, -1 for one that is not acceptable.
int DepthScore(int requested, int mode_bits) {
    if (mode_bits <= 8) return -1;
    // Rows are the requested depth and columns the mode's, each in the order 16, 24, 32. An exact
    // match scores 3; a request for 16 prefers 32 (2) to 24 (1).
    static const int table[3][3] = {{3, 1, 2}, {1, 3, 2}, {1, 2, 3}};
    int col = mode_bits == 16 ? 0 : mode_bits == 24 ? 1 : mode_bits == 32 ? 2 : -1;
    int row = requested == 16 ? 0 : requested == 24 ? 1 : requested == 32 ? 2 : -1;
    // The row is tested first, so a request for some other depth accepts every mode above 8 bits
    // with score 0, even a 15-bit one.
    if (row < 0) return 0;
    if (col < 0) return -1;
    return table[row][col];
}

}  // namespace

KestDisplayDx9::~KestDisplayDx9() {
    // The memory warming started for the frames ends with them: its thread
    // is joined, not left running into the program's exit.
    bg_store_pool::StopWarming();
    // The callback leaves the window's chain while both window_ and callback_ are still held;
    // RemoveCallback does nothing once either is gone.
    RemoveCallback();
    presenter_.reset();
    window_.reset();
    scene_fader_.reset();
    root_job_.reset();
    callback_.reset();
}

RECT KestDisplayDx9::FitRect(int W, int H, int w, int h) {
    if (w <= 0 || h <= 0) return RECT{0, 0, W, H};
    // The largest rectangle of shape w:h inside W by H, centred. For a 640x480 frame in a 1000x600
    // client, wfit is 800, so the height rules and the result is 100, 0, 900, 600. The products
    // are 64-bit so that large sizes do not overflow.
    int64_t wfit = int64_t(w) * H / h;
    int64_t hfit = int64_t(W) * h / w;
    int64_t width, height;
    if (W > wfit) {
        width = wfit;
        height = H;
    } else {
        width = W;
        height = hfit;
    }
    int left = static_cast<int>((W - width) / 2);
    int top = static_cast<int>((H - height) / 2);
    return RECT{left, top, static_cast<int32_t>(left + width), static_cast<int32_t>(top + height)};
}

HRESULT KestDisplayDx9::Init(IGWindow* window, int width, int height, int bits_per_pixel, bool full_screen,
                             int screen_width, int screen_height, int screen_bits, int presenter) {
    if (window) {
        window_ = ref_ptr<IGWindow>(window);
        window_->GetPosition(&current_.x, &current_.y);
    } else {
        CreateInstanceById(CLSID_KestWindow, window_);
        if (window_) window_->Create("", kWindowStyle, 0, 0, width, height, nullptr, nullptr, nullptr, nullptr);
    }
    HWND hwnd = window_ ? window_->GetHWND() : nullptr;
    // 1 and 2 choose the scaling presenter, and 2 also keeps the desktop's display mode in full
    // screen. Any other value, or a presenter that fails to start, leaves drawing to the window's
    // DC.
    if (presenter == 1 || presenter == 2) {
        presenter_ = make_plain<GD3D9>();
        presenter_->SetKeepDesktopMode(presenter == 2);
        if (!presenter_->Init(hwnd)) presenter_.reset();
        keep_display_mode_ = presenter == 2;
    }
    // The styles are read before the first mode is applied, because ApplyMode replaces them in
    // full screen and puts these back for a window.
    saved_ex_style_ = static_cast<uint32_t>(platform::GetWindowLongPtrA(hwnd, GWL_EXSTYLE));
    saved_style_ = static_cast<uint32_t>(platform::GetWindowLongPtrA(hwnd, GWL_STYLE));
    if (presenter_) {
        // The presenter scales the frame to the client area, so its window gets a border that can
        // be dragged.
        saved_style_ |= WS_THICKFRAME;
        if (window_) window_->SetExStyleAndStyle(saved_ex_style_, saved_style_);
    } else {
        keep_display_mode_ = false;
    }
    callback_ = MakeWindowCallback(this, &KestDisplayDx9::OnWindowMessage);
    if (window_) window_->AddCallback(callback_.get());

    requested_screen_ = ScreenRecord{screen_width, screen_height, screen_bits, RECT{0, 0, screen_width, screen_height}};
    requested_ = DisplayModeRecord{width, height, bits_per_pixel, full_screen, current_.x, current_.y};
    current_.fullScreen = !full_screen;  // so the first Present applies the mode
    requested_view_ = RECT{0, 0, width, height};
    Invalidate(nullptr);
    // This applies the frame size and mode at once without running a frame of the job tree.
    return Present(false);
}

void KestDisplayDx9::RemoveCallback() {
    if (window_ && callback_) window_->RemoveCallback(callback_.get());
}

HRESULT KestDisplayDx9::Term() {
    // Full screen is left before the presenter goes, since ApplyMode uses it to switch back. The
    // window keeps the position it has now.
    if (current_.fullScreen && window_) {
        DisplayModeRecord to{current_.width, current_.height, current_.bitsPerPixel, false, 0, 0};
        RECT wr{};
        platform::GetWindowRect(window_->GetHWND(), &wr);
        to.x = wr.left;
        to.y = wr.top;
        ApplyMode(to, current_);
    }
    presenter_.reset();
    // The window outlives the display in the program; its chain must not
    // call into a display that is going.
    RemoveCallback();
    return S_OK;
}

HRESULT KestDisplayDx9::SetMode(int width, int height, int bits_per_pixel, bool full_screen) {
    requested_.width = width;
    requested_.height = height;
    requested_.bitsPerPixel = bits_per_pixel;
    requested_.fullScreen = full_screen;
    // Raised already here, before Present makes the change, so that WM_MOVE messages arriving in
    // between do not overwrite the stored window position.
    if (width != current_.width || height != current_.height || bits_per_pixel != current_.bitsPerPixel ||
        full_screen != current_.fullScreen)
        mode_changing_ = true;
    return S_OK;
}

HRESULT KestDisplayDx9::SetScreenSize(int width, int height, int bits) {
    requested_screen_.width = width;
    requested_screen_.height = height;
    requested_screen_.bits = bits;
    return S_OK;
}

HRESULT KestDisplayDx9::SetViewRect(const RECT* rect) {
    // Null means the whole requested screen, even if that size has not been applied yet.
    requested_view_ = rect ? *rect : RECT{0, 0, requested_screen_.width, requested_screen_.height};
    return S_OK;
}

HRESULT KestDisplayDx9::GetViewRect(RECT* out) {
    if (out) *out = requested_view_;
    return S_OK;
}

HRESULT KestDisplayDx9::GetMode(int* width, int* height, int* bits_per_pixel, bool* full_screen) {
    // This reports the requested mode, which may still be waiting for the next Present.
    if (width) *width = requested_.width;
    if (height) *height = requested_.height;
    if (bits_per_pixel) *bits_per_pixel = requested_.bitsPerPixel;
    if (full_screen) *full_screen = requested_.fullScreen;
    return S_OK;
}

HRESULT KestDisplayDx9::GetScreenSize(int* width, int* height, int* bits) {
    // Unlike GetMode this reports the applied size, so a SetScreenSize shows here only after the
    // next Present.
    if (width) *width = applied_screen_.width;
    if (height) *height = applied_screen_.height;
    if (bits) *bits = applied_screen_.bits;
    return S_OK;
}

HRESULT KestDisplayDx9::Invalidate(const RECT* rect) {
    // One bounding rectangle is kept, not a list: 0,0,10,10 and 50,50,60,60 merge into 0,0,60,60.
    // A null rect marks everything, and that holds, whatever rects follow, until Present clears
    // it.
    if (!invalid_) {
        invalid_ = true;
        if (rect) {
            invalid_rect_ = *rect;
        } else {
            invalid_all_ = true;
        }
    } else if (!invalid_all_) {
        if (rect) {
            invalid_rect_ = RECT{std::min(invalid_rect_.left, rect->left), std::min(invalid_rect_.top, rect->top),
                                 std::max(invalid_rect_.right, rect->right), std::max(invalid_rect_.bottom, rect->bottom)};
        } else {
            invalid_all_ = true;
        }
    }
    return S_OK;
}

IGSceneFader* KestDisplayDx9::GetSceneFader() { return scene_fader_.get(); }

IGDrawTarget* KestDisplayDx9::GetDrawTarget() { return root_job_ ? root_job_->GetCurrentDrawTarget() : nullptr; }

HRESULT KestDisplayDx9::CopyFrame(IGBg* out) {
    IGDrawTarget* target = GetDrawTarget();
    if (!target || !out) return E_FAIL;
    return out->CopyFrom(target->GetBg());
}

void KestDisplayDx9::Pump() {
    MSG msg;
    // Looking first without removing keeps GetMessageA from waiting on an empty queue. It returns
    // zero for a quit message and has by then taken it off the queue.
    while (platform::PeekMessageA(&msg, nullptr, 0, 0, PM_NOREMOVE)) {
        if (!platform::GetMessageA(&msg, nullptr, 0, 0)) {
            // Leave the quit for the frame step to see.
            platform::PostQuitMessage(static_cast<int>(msg.wParam));
            break;
        }
        platform::TranslateMessage(&msg);
        platform::DispatchMessageA(&msg);
    }
}

namespace {

// New memory costs a page fault a page at its first touch, tens of
// microseconds each on some virtual machines: a scene change that takes
// several new frame-sized pictures, or a page whose pictures outgrow the
// heap, would spend a whole frame's time on them. From the first frame on,
// a thread of its own touches this much ahead, off every frame: a stretch
// of this thread's heap first (held until it is touched, it pushes every
// new block of the frames meanwhile onto new pages), then frame-sized
// stores for the first scene changes, which come from the system apart.
constexpr size_t kWarmBytesPerStep = size_t(256) << 10;
constexpr size_t kWarmHeapBytes = size_t(16) << 20;

void WarmMemoryAhead(int32_t width, int32_t height) {
    static bool started = false;
    // Done once for the whole process, with the frame size of the first call; later size changes
    // warm nothing more.
    if (started) return;
    started = true;
    // Four bytes a pixel; a negative side counts as 0.
    const size_t frame = size_t(std::max(width, 0)) * size_t(std::max(height, 0)) * 4;
    // The stretch is taken on the calling thread, whose heap it is meant to warm. It is handed to
    // the warming callback, and freed here only when WarmAhead refuses the work.
    void* heap = platform::TakeHeapStretch(kWarmHeapBytes);
    if (!bg_store_pool::WarmAhead(frame, kWarmBytesPerStep, [heap] { platform::WarmHeapStretch(heap, kWarmHeapBytes); }))
        std::free(heap);
}

}  // namespace

HRESULT KestDisplayDx9::Present(bool run_frame) {
    // 1. Frame size.
    if (!(requested_screen_ == applied_screen_)) {
        applied_screen_ = requested_screen_;
        // The root job is made once and kept across size changes; only its draw target is set up
        // again.
        if (!root_job_) CreateInstanceById(CLSID_KestRootJob, root_job_);
        if (root_job_) {
            SIZE size{applied_screen_.width, applied_screen_.height};
            root_job_->InitDrawTarget(&size);
        }
        // The fader is replaced at each size change, so a pointer obtained earlier from
        // GetSceneFader no longer refers to the current one.
        scene_fader_ = ref_ptr<IGSceneFader>(new KestSceneFader(this));
    }
    // Comes after the size has been applied, as the warmed stores are frame-sized. The Present
    // made by Init runs no frame and so starts no warming.
    if (run_frame) WarmMemoryAhead(applied_screen_.width, applied_screen_.height);
    // 2. The frame of the job tree.
    if (run_frame && root_job_) root_job_->RunFrame();
    // 3. Mode.
    if (requested_.width != current_.width || requested_.height != current_.height ||
        requested_.bitsPerPixel != current_.bitsPerPixel || requested_.fullScreen != current_.fullScreen) {
        // ApplyMode pumps messages; while this is set, WM_MOVE does not take the window's passing
        // positions for the user's.
        mode_changing_ = true;
        if (FAILED(ApplyMode(requested_, current_))) {
            WriteLog(DeviceLog(), SJIS("×画面モードの変更に失敗しました(%d,%d %dbpp %s)"), requested_.width,
                     requested_.height, requested_.bitsPerPixel, requested_.fullScreen ? "full" : "window");
        }
        // Taken over even after a failure, so a mode that cannot be set is tried and logged once
        // and not again at every frame.
        current_ = requested_;
        mode_changing_ = false;
    }
    // 4. View.
    if (!SameRect(requested_view_, applied_view_)) {
        applied_view_ = requested_view_;
        Invalidate(nullptr);
    }
    // 5. Screen rectangles.
    const int w = current_.width, h = current_.height;
    // S is the frame in its own pixels, D its place in the client area. Without the presenter the
    // two are the same and the frame sits at the client's top left.
    const RECT S{0, 0, w, h};
    RECT D = S;
    if (presenter_ && window_) {
        int cw = 0, ch = 0;
        window_->GetClientSize(&cw, &ch);
        D = FitRect(cw, ch, w, h);
    }
    const RECT& shown = presenter_ ? D : S;
    if (run_frame && root_job_) root_job_->SetScreenRects(&shown, &applied_view_);
    // Input is mapped from the rectangle shown on the window to the view, so both must be final by
    // this point.
    platform::GetInputScript().SetMapping(shown.left, shown.top, Width(shown), Height(shown), applied_view_.left,
                                          applied_view_.top, Width(applied_view_), Height(applied_view_));
    // 6. Stretch.
    const bool stretch = !(Width(applied_view_) == w && Height(applied_view_) == h);
    // 7. The frame picture.
    IGDrawTarget* target = root_job_ ? root_job_->GetCurrentDrawTarget() : nullptr;
    IGBg* picture = target ? target->GetBg() : nullptr;
    platform::DrawSurface pic = SurfaceOf(picture);
    struct Counted {
        // The destructor reports the frame at every return below, so a frame that ran is counted
        // even when nothing needed drawing. It goes through a pointer to pic, which is declared
        // earlier and so outlives it.
        bool run;
        platform::DrawSurface* pic;
        ~Counted() {
            if (run && pic->pixels) platform::GetInputScript().FramePresented(pic->pixels, pic->width, pic->height, pic->pitch);
        }
    } count_frame{run_frame, &pic};
    // The invalid_ fields are left alone here, so the pending areas wait for a Present that can
    // draw them.
    if (!target) return S_OK;
    // 8. The frame's dirty areas.
    if (root_job_) {
        if (IGMultiRects* dirty = root_job_->GetDirtyRects()) {
            // Only the bounding box of the frame's dirty rects joins the update area.
            if (const RECT* bounds = dirty->GetBounds()) Invalidate(bounds);
        }
    }
    // 9. Anything to show?
    if (!picture || !pic.pixels) return S_OK;
    // A stretched view is drawn at every Present, since that path redraws the whole view and does
    // not use the update area.
    if (!invalid_ && !stretch && !invalid_all_) return S_OK;
    // 10. Path.
    const bool scaled = presenter_ && presenter_->CheckDevice();
    // 11. Update area.
    RECT U = invalid_all_ ? *picture->GetRect() : invalid_rect_;
    // Cleared before drawing, so that an Invalidate after a failed presentation further down
    // survives into the next call.
    invalid_ = invalid_all_ = false;
    // 12. Destination.
    void* native = window_ ? platform::GetNativeWindow(window_->GetHWND()) : nullptr;
    platform::HDC dest = scaled ? presenter_->GetDC() : platform::GetWindowDC(native);
    // 13. Drawing.
    if (dest) {
        const RECT& view = applied_view_;
        if (!stretch) {
            RECT R;
            // A view lying wholly off the frame leaves nothing to copy, and the area is filled
            // white.
            if (!IntersectRect(R, view, S)) {
                platform::FillRect(dest, S, kWhite);
            } else {
                // The parts of the view beyond the frame become black bands. A view of
                // -10,0,630,480 on a 640x480 frame gives ml 10 and the other three 0, and frame
                // column 0 lands at x 10.
                const int ml = R.left - view.left, mt = R.top - view.top;
                const int mr = view.right - R.right, mb = view.bottom - R.bottom;
                // The dirty union is in frame pixels; the screen shows frame
                // pixel (x, y) at (x - view.left, y - view.top).
                RECT V;
                if (IntersectRect(V, U, R))
                    platform::BitBlt(dest, V.left - view.left, V.top - view.top, Width(V), Height(V), &pic, V.left, V.top);
                // The bands lie outside every frame pixel the view shows, so
                // no dirty area of the frame ever reaches them: always whole.
                if (mt > 0) FillBand(dest, RECT{0, 0, w, mt}, S, kBlack);
                if (mb > 0) FillBand(dest, RECT{0, h - mb, w, h}, S, kBlack);
                if (ml > 0) FillBand(dest, RECT{0, mt, ml, h - mb}, S, kBlack);
                if (mr > 0) FillBand(dest, RECT{w - mr, mt, w, h - mb}, S, kBlack);
            }
        } else {
            const RECT F{0, 0, applied_screen_.width, applied_screen_.height};
            RECT R;
            if (!IntersectRect(R, F, view)) {
                platform::FillRect(dest, S, kWhite);
            } else {
                // The intersection is not empty, so the view has a width and height above zero and
                // neither division meets a zero.
                const float sx = static_cast<float>(w) / static_cast<float>(Width(view));
                const float sy = static_cast<float>(h) / static_cast<float>(Height(view));
                const int left = static_cast<int>(static_cast<float>(R.left - view.left) * sx);
                const int top = static_cast<int>(static_cast<float>(R.top - view.top) * sy);
                // Right and bottom are reckoned back from the far edges, so a view inside the
                // frame ends exactly at w and h whatever the scale rounds to. With w 640 and a
                // view from -40 to 280, sx is 2, left is 80 and right stays 640.
                const int right = w + static_cast<int>(static_cast<float>(R.right - view.right) * sx);
                const int bottom = h + static_cast<int>(static_cast<float>(R.bottom - view.bottom) * sy);
                platform::StretchBlt(dest, left, top, right - left, bottom - top, &pic, R.left, R.top, Width(R), Height(R));
                const RECT all{0, 0, w, h};
                if (top > 0) FillBand(dest, RECT{0, 0, w, top}, all, kBlack);
                if (h - bottom > 0) FillBand(dest, RECT{0, bottom, w, h}, all, kBlack);
                if (left > 0) FillBand(dest, RECT{0, top, left, bottom}, all, kBlack);
                if (w - right > 0) FillBand(dest, RECT{right, top, w, bottom}, all, kBlack);
            }
        }
    }
    // 14. Finish.
    if (scaled) {
        // The DC is given back before the frame is shown. If showing fails, everything is marked
        // so that the next Present draws it again.
        if (dest) presenter_->ReleaseDC();
        if (!presenter_->Present(0, &D)) Invalidate(nullptr);
    } else if (dest) {
        platform::ReleaseWindowDC(native, dest);
    }
    return S_OK;
}

HRESULT KestDisplayDx9::ApplyMode(const DisplayModeRecord& to, const DisplayModeRecord& from) {
    // Any change of mode redraws the whole frame. ApplyMode does not touch current_; that is left
    // to Present.
    Invalidate(nullptr);
    HWND hwnd = window_ ? window_->GetHWND() : nullptr;
    void* native = platform::GetNativeWindow(hwnd);
    // The border is the window rect less the client rect: a 656x519 window with a 640x480 client
    // gives 16 and 39. It depends on the styles, so it has to be measured again after they change.
    auto frame_size = [&](int* fw, int* fh) {
        RECT wr{}, cr{};
        platform::GetWindowRect(hwnd, &wr);
        platform::GetClientRect(hwnd, &cr);
        *fw = Width(wr) - Width(cr);
        *fh = Height(wr) - Height(cr);
    };

    if (to.fullScreen && from.fullScreen && to.bitsPerPixel == from.bitsPerPixel) {
        // Only the styles change.
    } else if (!to.fullScreen && !from.fullScreen) {
        // Window to window: only the styles and the size.
    } else if (!to.fullScreen) {
        // Init starts with current_.fullScreen opposite to the request, so a first start in a
        // window comes through here without full screen ever having been entered.
        if (!screen_switched_) {
            // Nothing to leave: the window styles below are all it takes.
        } else if (presenter_) {
            // Up to five tries, each after a 100 ms pause with the messages pumped, so the window
            // can follow the change. The loop ends at the first success.
            for (int i = 0; i < 5; ++i) {
                platform::Sleep(100);
                Pump();
                if (presenter_->SetWindowMode(to.width, to.height, to.bitsPerPixel)) break;
            }
            platform::Sleep(100);
            Pump();
        } else {
            platform::LeaveFullscreen(native);
            platform::Sleep(100);
            Pump();
        }
        screen_switched_ = false;
    } else if (keep_display_mode_) {
        screen_switched_ = true;
        // The presenter stays in window mode and keeps a frame-sized texture, while the window
        // itself is spread over the unchanged desktop.
        if (presenter_) presenter_->SetWindowMode(to.width, to.height, to.bitsPerPixel);
        platform::EnterFullscreen(native, true, to.width, to.height, 0);
    } else {
        int fw = 0, fh = 0;
        frame_size(&fw, &fh);
        // The border is added so that the client area, not the window, has the mode's size.
        platform::SetWindowPos(hwnd, HWND_TOPMOST, 0, 0, to.width + fw, to.height + fh, SWP_NOMOVE);
        std::vector<platform::DisplayMode> modes = platform::ListDisplayModes();
        if (modes.empty()) return E_FAIL;
        const platform::DisplayMode* best = nullptr;
        int best_score = 0;
        int64_t best_excess = 0;
        for (const platform::DisplayMode& m : modes) {
            int score = DepthScore(to.bitsPerPixel, m.bits_per_pixel);
            // The surplus area over the request: 800x600 for 640x480 is 172800. Modes smaller in
            // either direction are passed over.
            int64_t excess = int64_t(m.width) * m.height - int64_t(to.width) * to.height;
            if (score < 0 || m.width < to.width || m.height < to.height || excess < 0) continue;
            // A later mode replaces the held one only with a higher depth score and no more
            // surplus, so on a tie the first listed stays. For 640x480 at 32 bits, 800x600 at 16
            // (score 1) gives way to 640x480 at 32 (score 3).
            if (!best || (excess <= best_excess && score > best_score)) {
                best = &m;
                best_score = score;
                best_excess = excess;
            }
        }
        if (!best) return E_FAIL;
        if (presenter_) {
            // With a presenter the search only proves that some mode fits; the presenter is given
            // the requested size and depth, not those of best.
            if (!presenter_->SetFullScreenMode(to.width, to.height, to.bitsPerPixel, 0)) return E_FAIL;
        } else {
            if (!platform::EnterFullscreen(native, false, best->width, best->height, best->refresh_rate)) return E_FAIL;
            platform::Sleep(10);
        }
        // Set only once the switch has succeeded, as the failures above return first.
        screen_switched_ = true;
    }

    // 5. Styles.
    if (to.fullScreen) {
        if (window_) window_->SetExStyleAndStyle(WS_EX_TOPMOST, kFullScreenStyle);
        Pump();
        if (keep_display_mode_) {
            platform::ShowWindow(hwnd, SW_MAXIMIZE);
            Pump();
        } else {
            // SWP_FRAMECHANGED makes the system work out the frame again from the new styles;
            // without it the old border could remain.
            platform::SetWindowPos(hwnd, HWND_NOTOPMOST, 0, 0, to.width, to.height, SWP_FRAMECHANGED);
        }
    } else {
        if (window_) window_->SetExStyleAndStyle(saved_ex_style_, saved_style_ | WS_VISIBLE);
        Pump();
        int fw = 0, fh = 0;
        frame_size(&fw, &fh);
        // The size rests on a border that can still change while the new styles settle. After the
        // messages have run it is measured again, and the last SetWindowPos corrects the window so
        // that the client area matches the mode.
        platform::SetWindowPos(hwnd, HWND_NOTOPMOST, to.x, to.y, to.width + fw, to.height + fh,
                               SWP_FRAMECHANGED);
        platform::SetWindowPos(hwnd, HWND_NOTOPMOST, to.x, to.y, to.width + fw, to.height + fh,
                               SWP_FRAMECHANGED);
        Pump();
        frame_size(&fw, &fh);
        platform::SetWindowPos(hwnd, nullptr, to.x, to.y, to.width + fw, to.height + fh, SWP_NOZORDER);
        Pump();
        if (presenter_) {
            RECT cr{};
            platform::GetClientRect(hwnd, &cr);
            WriteLog(DeviceLog(), "(%d,%d,%d,%d)", cr.left, cr.top, cr.right, cr.bottom);
            // The presenter comes last, when the window has its final size.
            if (!presenter_->SetWindowMode(to.width, to.height, to.bitsPerPixel)) return E_FAIL;
        }
    }
    return S_OK;
}

LRESULT KestDisplayDx9::OnWindowMessage(HWND hwnd, UINT message, WPARAM wparam, LPARAM lparam,
                                        KestWindowCallbackInfo& info) {
    switch (message) {
        case WM_MOVE:
            // Positions reported during a mode change, in full screen, or while minimised or
            // maximised are not where the user put the window, and storing them would bring it
            // back in the wrong place.
            if (mode_changing_ || current_.fullScreen || platform::IsIconic(hwnd) || platform::IsZoomed(hwnd)) break;
            // The halves of lparam are signed: 0xFFF6 is -10, as on a monitor left of the main
            // one. Both records are updated so that a later mode change uses the new place.
            current_.x = requested_.x = static_cast<int16_t>(lparam & 0xFFFF);
            current_.y = requested_.y = static_cast<int16_t>((lparam >> 16) & 0xFFFF);
            break;
        case WM_SIZE:
            if (presenter_) {
                presenter_->ReapplyWindowMode();
                Invalidate(nullptr);
            }
            break;
        case WM_PAINT:
            // Nothing is drawn here; the next Present repaints the whole frame.
            Invalidate(nullptr);
            info.handled = true;
            break;
        case WM_ERASEBKGND:
        case WM_GETMINMAXINFO:
            info.handled = true;
            break;
        case WM_ACTIVATEAPP: {
            int mw = 0, mh = 0, mb = 0;
            bool fs = false;
            GetMode(&mw, &mh, &mb, &fs);
            // Losing the focus in full screen only requests the window mode; the next Present
            // carries out the switch.
            if (wparam == 0 && fs) {
                SetMode(mw, mh, mb, false);
                if (!presenter_) {
                    info.handled = true;
                } else {
                    if (platform::IsIconic(hwnd)) platform::ShowWindow(hwnd, SW_RESTORE);
                    invalid_all_ = true;
                    invalid_ = true;
                }
            }
            break;
        }
        case WM_SIZING: {
            info.handled = true;
            auto* r = reinterpret_cast<RECT*>(lparam);
            // The current mode's sides are divisors below, so neither may be zero.
            if (!r || current_.width <= 0 || current_.height <= 0) break;
            RECT wr{}, cr{};
            platform::GetWindowRect(hwnd, &wr);
            platform::GetClientRect(hwnd, &cr);
            const int fw = Width(wr) - Width(cr), fh = Height(wr) - Height(cr);
            const int64_t cwm = current_.width, chm = current_.height;
            int64_t cw = 0, ch = 0;
            // The order matters: the values match the edge codes that WM_SIZING passes in wparam.
            enum { kLeft = 1, kRight, kTop, kTopLeft, kTopRight, kBottom, kBottomLeft, kBottomRight };
            const int edge = static_cast<int>(wparam);
            if (edge == kLeft || edge == kRight || edge == kTopLeft || edge == kTopRight || edge == kBottomLeft ||
                edge == kBottomRight) {
                // Side and corner drags follow the width, which shrinks until the height comes out
                // whole. For a 640x480 mode a client width of 1001 becomes 1000, with a height of
                // 750.
                cw = std::max<int64_t>(Width(*r) - fw, 0);
                while (cw > 0 && (cw * chm) % cwm != 0) --cw;
                ch = cw * chm / cwm;
            } else if (edge == kTop || edge == kBottom) {
                // Top and bottom drags follow the height in the same way: 601 becomes 600, with a
                // width of 800.
                ch = std::max<int64_t>(Height(*r) - fh, 0);
                while (ch > 0 && (ch * cwm) % chm != 0) --ch;
                cw = ch * cwm / chm;
            } else {
                break;
            }
            // The edge opposite the dragged one stays put. A plain side drag also moves the bottom
            // edge, and a top or bottom drag the right one.
            const bool from_left = edge == kLeft || edge == kTopLeft || edge == kBottomLeft;
            const bool from_top = edge == kTop || edge == kTopLeft || edge == kTopRight;
            if (from_left) {
                r->left = static_cast<int32_t>(r->right - cw - fw);
            } else {
                r->right = static_cast<int32_t>(r->left + cw + fw);
            }
            if (from_top) {
                r->top = static_cast<int32_t>(r->bottom - ch - fh);
            } else {
                r->bottom = static_cast<int32_t>(r->top + ch + fh);
            }
            break;
        }
        default:
            break;
    }
    return 0;
}
