/*
 * Wraps the platform's texture presenter as a device with a windowed and a full-screen mode. Init
 * starts the renderer and lists the display modes; a mode set must follow before CheckDevice and
 * Present succeed. The caller then draws through GetDC, gives it back with ReleaseDC and calls
 * Present to show the frame. Steps and failures of Init and the mode sets go to the device log.
 */
#include "display/d3d9_presenter.h"

#include <algorithm>

#include "core/diag.h"
#include "core/sjis.h"
#include "platform/window_system.h"

GD3D9::~GD3D9() { Term(); }

bool GD3D9::Init(HWND hwnd) {
    hwnd_ = hwnd;
    // Init may be called again, so the earlier renderer and device state are dropped first. With
    // mode_ at 0, ReapplyWindowMode does nothing until a window mode has been set.
    Term();
    mode_ = 0;
    if (!presenter_.Init(platform::GetNativeWindow(hwnd))) {
        WriteLog(DeviceLog(), "%s", SJIS("・Direct3D9の初期化...失敗(2)"));
        return false;
    }
    WriteLog(DeviceLog(), "%s", SJIS("・Direct3D9の初期化...完了"));
    WriteLog(DeviceLog(), "%s", SJIS("・Direct3D9の画面列挙"));
    EnumModes();
    int n = 0;
    for (const D3DModeEntry& m : modes_) {
        std::string line = KestFormat("  [%3d]%4d*%4d  %2dbpp  ", ++n, m.width, m.height, m.bitsPerPixel);
        for (int32_t rate : m.refreshRates) line += KestFormat("%3dhz ", rate);
        WriteLog(DeviceLog(), "%s", line.c_str());
    }
    return true;
}

void GD3D9::Term() {
    presenter_.Term();
    have_device_ = false;
}

std::vector<D3DModeEntry> GD3D9::SortModes(const std::vector<platform::DisplayMode>& modes, bool* has15, bool* has16,
                                           bool* has32) {
    std::vector<D3DModeEntry> list;
    *has15 = *has16 = *has32 = false;
    // Modes of other depths, 24 bits included, are left out. Entries with the same width, height
    // and depth merge into one that collects their refresh rates.
    for (int depth : {15, 16, 32}) {
        for (const platform::DisplayMode& m : modes) {
            if (m.bits_per_pixel != depth) continue;
            (depth == 15 ? *has15 : depth == 16 ? *has16 : *has32) = true;
            auto it = std::find_if(list.begin(), list.end(), [&](const D3DModeEntry& e) {
                return e.width == m.width && e.height == m.height && e.bitsPerPixel == depth;
            });
            if (it != list.end()) {
                it->refreshRates.push_back(m.refresh_rate);
            } else {
                list.push_back(D3DModeEntry{m.width, m.height, depth, {m.refresh_rate}});
            }
        }
    }
    // Ordered by depth, then by area, so 640x480 comes before 800x600. The stable sort keeps the
    // system's order for equal areas, and the 64-bit product cannot overflow.
    std::stable_sort(list.begin(), list.end(), [](const D3DModeEntry& a, const D3DModeEntry& b) {
        if (a.bitsPerPixel != b.bitsPerPixel) return a.bitsPerPixel < b.bitsPerPixel;
        return int64_t(a.width) * a.height < int64_t(b.width) * b.height;
    });
    return list;
}

void GD3D9::EnumModes() {
    modes_ = SortModes(platform::ListDisplayModes(), &has15_, &has16_, &has32_);
}

bool GD3D9::SetWindowMode(int width, int height, int /*bits*/) {
    width_ = width;
    height_ = height;
    // The texture is not dropped here: CreateTexture keeps one of this size,
    // so a resize or the second mode set of start-up makes none again.
    WriteLog(DeviceLog(), "%s", SJIS("・Windowモードへ変更"));
    if (!presenter_.HasRenderer()) {
        WriteLog(DeviceLog(), SJIS("×デバイス作成失敗(0)(%08X)"), static_cast<unsigned>(E_FAIL));
        return false;
    }
    // Only a device that has already had a mode set can be in full screen, so the first call skips
    // this.
    if (have_device_) presenter_.SetFullscreen(false, false, width, height, 0);
    have_device_ = true;
    if (!presenter_.CreateTexture(width, height)) {
        WriteLog(DeviceLog(), SJIS("×バックバッファ作成失敗(0)[%d,%d](%08X)"), width, height,
                 static_cast<unsigned>(E_FAIL));
        // When the exact size fails, each side is rounded up to a power of two: 640x480 becomes
        // 1024x512. The texture can then be larger than the frame.
        int pw = 1, ph = 1;
        while (pw < width) pw <<= 1;
        while (ph < height) ph <<= 1;
        if (!presenter_.CreateTexture(pw, ph)) {
            WriteLog(DeviceLog(), SJIS("×バックバッファ作成失敗(1)[%d,%d](%08X)"), pw, ph, static_cast<unsigned>(E_FAIL));
            return false;
        }
    }
    WriteLog(DeviceLog(), SJIS("○バックバッファ作成完了)[%d,%d]"), presenter_.TextureWidth(), presenter_.TextureHeight());
    WriteLog(DeviceLog(), "%s", SJIS("・Windowモードへ変更完了"));
    // Set only on success; this is what lets ReapplyWindowMode act on later resizes.
    mode_ = 1;
    return true;
}

bool GD3D9::SetFullScreenMode(int width, int height, int bits_per_pixel, int refresh_rate) {
    width_ = width;
    height_ = height;
    presenter_.DropTexture();
    WriteLog(DeviceLog(), SJIS("・フルスクリーンモードへ変更(%d,%d %dbpp %dHz)"), width, height, bits_per_pixel,
             refresh_rate);
    // The depth must be one the display lists; otherwise another is tried.
    switch (bits_per_pixel) {
        // The replacement depth is one whose flag is set, so the recursion goes one level deep at
        // most. The order is 16 then 32 for 15 bits, 15 then 32 for 16 bits, and 15 then 16 for 24
        // or 32.
        case 15:
            if (!has15_) {
                if (has16_) return SetFullScreenMode(width, height, 16, refresh_rate);
                if (has32_) return SetFullScreenMode(width, height, 32, refresh_rate);
                return false;
            }
            break;
        case 16:
            if (!has16_) {
                if (has15_) return SetFullScreenMode(width, height, 15, refresh_rate);
                if (has32_) return SetFullScreenMode(width, height, 32, refresh_rate);
                return false;
            }
            break;
        // 24 bits share the 32-bit test, because SortModes records no 24-bit modes.
        case 24:
        case 32:
            if (!has32_) {
                if (has15_) return SetFullScreenMode(width, height, 15, refresh_rate);
                if (has16_) return SetFullScreenMode(width, height, 16, refresh_rate);
                return false;
            }
            break;
        default:
            return false;
    }
    if (!presenter_.HasRenderer()) {
        WriteLog(DeviceLog(), SJIS("×デバイス作成失敗(%08X)"), static_cast<unsigned>(E_FAIL));
        return false;
    }
    if (!presenter_.SetFullscreen(true, keep_desktop_, width, height, refresh_rate)) {
        WriteLog(DeviceLog(), SJIS("×デバイス再構成失敗(%08X)"), static_cast<unsigned>(E_FAIL));
        return false;
    }
    have_device_ = true;
    // Our stand-in keeps drawing through the frame texture in full screen.
    if (!presenter_.CreateTexture(width, height)) {
        WriteLog(DeviceLog(), SJIS("×デバイス再構成失敗(%08X)"), static_cast<unsigned>(E_FAIL));
        return false;
    }
    mode_ = 2;
    WriteLog(DeviceLog(), "%s", SJIS("・フルスクリーンモードへ変更完了"));
    return true;
}

void GD3D9::ReapplyWindowMode() {
    // Full screen keeps its own set-up when the window's size changes. The depth passed is ignored
    // by SetWindowMode.
    if (mode_ == 1) SetWindowMode(width_, height_, 32);
}

// have_device_ is set by a mode set and cleared by Term, so a running renderer alone is not
// enough.
bool GD3D9::CheckDevice() { return have_device_ && presenter_.HasRenderer(); }

bool GD3D9::Present(int /*flags*/, const RECT* destination) {
    if (!CheckDevice()) return false;
    RECT whole{0, 0, width_, height_};
    // The frame's size is passed rather than the texture's, which may have been rounded up. No
    // destination means a rectangle of the frame's own size.
    return presenter_.Present(destination ? destination : &whole, width_, height_);
}

platform::HDC GD3D9::GetDC() { return presenter_.GetDC(); }

void GD3D9::ReleaseDC() { presenter_.ReleaseDC(); }
