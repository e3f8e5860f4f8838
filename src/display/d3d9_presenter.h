// The scaled presenter: shows the software-drawn frame as one linear-
// filtered texture scaled into the client area (the platform layer's
// renderer stands in for Direct3D 9), and writes the device log lines.
#pragma once
#include <vector>

#include "core/kest_object.h"
#include "platform/presenter.h"
#include "platform/win_types.h"

struct D3DModeEntry {
    int32_t width = 0;
    int32_t height = 0;
    int32_t bitsPerPixel = 0;
    std::vector<int32_t> refreshRates;
};

class GD3D9 : public KestObject {
public:
    GD3D9() = default;
    ~GD3D9() override;

    virtual bool Init(HWND hwnd);
    virtual void Term();
    virtual void GetModeList(std::vector<D3DModeEntry>& out) const { out = modes_; }
    virtual bool SetFullScreenMode(int width, int height, int bits_per_pixel, int refresh_rate);
    virtual bool SetWindowMode(int width, int height, int bits);
    virtual void ReapplyWindowMode();
    virtual bool Present(int flags, const RECT* destination);
    virtual bool CheckDevice();
    virtual platform::HDC GetDC();
    virtual void ReleaseDC();
    virtual bool IsAvailable() const { return true; }

    int Mode() const { return mode_; }
    int TextureWidth() const { return presenter_.TextureWidth(); }
    int TextureHeight() const { return presenter_.TextureHeight(); }
    int TexturesMade() const { return presenter_.TexturesMade(); }
    bool VSync() const { return presenter_.VSync(); }
    // The display wants full screen over the unchanged desktop mode.
    void SetKeepDesktopMode(bool keep) { keep_desktop_ = keep; }

    // Builds the sorted mode list from the system's modes (exposed for tests).
    static std::vector<D3DModeEntry> SortModes(const std::vector<platform::DisplayMode>& modes, bool* has15,
                                               bool* has16, bool* has32);

private:
    void EnumModes();

    int mode_ = 0;
    bool has15_ = false, has16_ = false, has32_ = false;
    HWND hwnd_ = nullptr;
    int width_ = 0, height_ = 0;
    bool keep_desktop_ = false;
    platform::TexturePresenter presenter_;
    bool have_device_ = false;
    std::vector<D3DModeEntry> modes_;
};
