// The display: owns the link to the main window, creates the root job and
// its frame picture, keeps the requested and current screen modes, switches
// between them and shows each finished frame in the window.
#pragma once
#include "core/ref_counter.h"
#include "core/ref_ptr.h"
#include "core/window.h"
#include "display/d3d9_presenter.h"
#include "platform/win_types.h"

class IGBg;
class IGDrawTarget;
class IGSceneFader;
class KestRootJob;

class IGDisplay : public IUnknown {
public:
    virtual HRESULT Init(IGWindow* window, int width, int height, int bits_per_pixel, bool full_screen,
                         int screen_width, int screen_height, int screen_bits, int presenter) = 0;
    virtual HRESULT Term() = 0;
    virtual HRESULT SetMode(int width, int height, int bits_per_pixel, bool full_screen) = 0;
    virtual HRESULT SetScreenSize(int width, int height, int bits) = 0;
    virtual HRESULT SetViewRect(const RECT* rect) = 0;
    virtual HRESULT GetViewRect(RECT* out) = 0;
    virtual HRESULT GetMode(int* width, int* height, int* bits_per_pixel, bool* full_screen) = 0;
    virtual HRESULT GetScreenSize(int* width, int* height, int* bits) = 0;
    virtual HRESULT Invalidate(const RECT* rect) = 0;
    virtual IGWindow* GetWindow() = 0;
    virtual HRESULT CopyFrame(IGBg* out) = 0;
    virtual HRESULT Present(bool run_frame) = 0;
    virtual KestRootJob* GetRootJob() = 0;
    virtual IGDrawTarget* GetDrawTarget() = 0;
    virtual IGSceneFader* GetSceneFader() = 0;
    virtual ~IGDisplay() = default;
};

struct DisplayModeRecord {
    int32_t width = 0;
    int32_t height = 0;
    int32_t bitsPerPixel = 0;
    bool fullScreen = false;
    int32_t x = 0;
    int32_t y = 0;
};

struct ScreenRecord {
    int32_t width = 0;
    int32_t height = 0;
    int32_t bits = 0;
    RECT rect{0, 0, 0, 0};
    bool operator==(const ScreenRecord& o) const {
        return width == o.width && height == o.height && bits == o.bits && rect.left == o.rect.left &&
               rect.top == o.rect.top && rect.right == o.rect.right && rect.bottom == o.rect.bottom;
    }
};

class KestDisplayDx9 : public kest_unknown<IGDisplay> {
public:
    KestDisplayDx9() = default;
    ~KestDisplayDx9() override;

    HRESULT Init(IGWindow* window, int width, int height, int bits_per_pixel, bool full_screen, int screen_width,
                 int screen_height, int screen_bits, int presenter) override;
    HRESULT Term() override;
    HRESULT SetMode(int width, int height, int bits_per_pixel, bool full_screen) override;
    HRESULT SetScreenSize(int width, int height, int bits) override;
    HRESULT SetViewRect(const RECT* rect) override;
    HRESULT GetViewRect(RECT* out) override;
    HRESULT GetMode(int* width, int* height, int* bits_per_pixel, bool* full_screen) override;
    HRESULT GetScreenSize(int* width, int* height, int* bits) override;
    HRESULT Invalidate(const RECT* rect) override;
    IGWindow* GetWindow() override { return window_.get(); }
    HRESULT CopyFrame(IGBg* out) override;
    HRESULT Present(bool run_frame) override;
    KestRootJob* GetRootJob() override { return root_job_.get(); }
    IGDrawTarget* GetDrawTarget() override;
    // Made again with every frame-size change.
    IGSceneFader* GetSceneFader() override;

    HRESULT ApplyMode(const DisplayModeRecord& to, const DisplayModeRecord& from);
    LRESULT OnWindowMessage(HWND hwnd, UINT message, WPARAM wparam, LPARAM lparam, KestWindowCallbackInfo& info);

    // The destination rectangle of the scaled path for a client area.
    static RECT FitRect(int client_w, int client_h, int frame_w, int frame_h);
    GD3D9* Presenter() { return presenter_.get(); }
    const DisplayModeRecord& Current() const { return current_; }

private:
    void Pump();
    void RemoveCallback();

    DisplayModeRecord current_;
    DisplayModeRecord requested_;
    bool mode_changing_ = false;
    ScreenRecord applied_screen_;
    ScreenRecord requested_screen_;
    RECT applied_view_{0, 0, 0, 0};
    RECT requested_view_{0, 0, 0, 0};
    ref_ptr<IGWindowCallback> callback_;
    ref_ptr<KestRootJob> root_job_;
    ref_ptr<IGSceneFader> scene_fader_;
    bool invalid_ = false;
    bool invalid_all_ = false;
    RECT invalid_rect_{0, 0, 0, 0};
    ref_ptr<IGWindow> window_;
    uint32_t saved_ex_style_ = 0;
    uint32_t saved_style_ = 0;
    ref_ptr<GD3D9> presenter_;
    bool keep_display_mode_ = false;
    // Full screen was entered and not left yet. The first mode set of a
    // window start comes "from" full screen without the screen ever having
    // been switched; it needs no leaving and no settling waits.
    bool screen_switched_ = false;
};
