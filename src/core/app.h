// The windowed engine application: builds and publishes every service in a
// fixed order, runs paced frames, and carries the window position and the
// screen mode across runs through the settings file.
#pragma once
#include <cstdint>

#include "core/app_base.h"
#include "core/app_info.h"
#include "core/app_window.h"
#include "core/counter.h"
#include "core/window.h"
#include "platform/window_system.h"

class IGDisplay;
class IGInput;
class IGMouse;
class IGMusicMng;
class IGPcmDevice;
class IGSeMng;
class KestRootJob;

// Holder of one accelerator table.
class WINHAccel {
public:
    WINHAccel() = default;
    virtual ~WINHAccel();
    WINHAccel(const WINHAccel&) = delete;
    WINHAccel& operator=(const WINHAccel&) = delete;
    // Remakes the table with the old entries followed by entry.
    bool Add(const ACCEL& entry);
    void Destroy();
    HACCEL Handle() const { return table_; }

private:
    HACCEL table_ = nullptr;
};

class KestApp : public KestAppBase {
public:
    KestApp();
    ~KestApp() override;

    bool IsActive() override;
    void Yield() override;
    int Init() override;
    int Term() override;
    int Main() override { return 0; }

    virtual int ProcessMessage(MSG* msg);
    virtual LRESULT OnWindowMessage(HWND hwnd, UINT message, WPARAM wparam, LPARAM lparam,
                                    KestWindowCallbackInfo& info);

    int LoadConfig(const char* path);
    int SaveConfig(const char* path);
    // Copies the record and/or the six window-state values (x, y, client
    // width, client height, full screen 0/1, colour depth).
    int SetAppInfo(const KestAppInfo* info, const int32_t* window_state);

    const KestAppInfo& AppInfo() const { return app_info_; }
    void GetWindowState(int32_t out[6]) const;

    // Frame periods in milliseconds while active and inactive; 0 is no pacing.
    int active_period = 5;
    int inactive_period = 20;

protected:
    void DrainMessages();
    void SetUpWindowHandler();

    KestAppWindowHandler window_handler_;
    ref_ptr<IGDisplay> display_;
    ref_ptr<KestRootJob> root_job_;
    ref_ptr<IGCounter> clock_;
    ref_ptr<IGWindow> window_;
    // Services of subsystems whose classes are not registered yet are held
    // untyped: their creation fails and Init takes the absent path.
    ref_ptr<IUnknown> bg_mng_;
    ref_ptr<IGInput> input_;
    ref_ptr<IGMouse> mouse_;
    ref_ptr<IGPcmDevice> pcm_device_;
    ref_ptr<IGMusicMng> music_mng_;
    ref_ptr<IGSeMng> se_mng_;
    ref_ptr<IUnknown> font_maker_;
    WINHAccel accel_;
    KestAppInfo app_info_;
    int32_t window_x_ = 0;
    int32_t window_y_ = 0;
    int32_t client_width_ = 800;
    int32_t client_height_ = 600;
    bool full_screen_ = false;
    int32_t color_depth_ = 32;
    ref_ptr<KestTimeCounter> activity_;
    ref_ptr<IGWindowCallback> window_callback_;
    platform::HANDLE frame_event_ = nullptr;
    unsigned timer_resolution_ = 1;
};
